// The ALSA back end where this machine allows: the errno translation, and a clean failure
// without a sequencer (the port contract covers the rest where one exists).
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

#include "midi/TvMIDIStatus.h"
#include "midi/TvMIDISys.h"
#include "midi/alsa/TvMIDIAlsaStatus.h"
#include "midi/alsa/TvMIDISys_ALSA.h"

namespace {

TEST(TvMIDIAlsaStatus, TranslatesErrnoLikeTheMultimediaTable) {
    struct Case {
        const char* name;
        int result;
        TvStatus input, output;
    };
    const Case cases[] = {
        {"success", 0, kTvOK, kTvOK},
        {"positive count", 5, kTvOK, kTvOK},
        {"no such port", -ENOENT, kTvMIDIErrNoDevice, kTvMIDIErrNoDevice},
        {"no device", -ENODEV, kTvMIDIErrNoDevice, kTvMIDIErrNoDevice},
        {"invalid handle", -EBADFD, kTvMIDIErrNoDevice, kTvMIDIErrNoDevice},
        {"allocated", -EBUSY, kTvMIDIErrNotReady, kTvMIDIErrNotReady},
        {"not ready", -EAGAIN, kTvMIDIErrNotReady, kTvMIDIErrNotReady},
        {"no memory", -ENOMEM, kTvMIDIErrNoMemory, kTvMIDIErrNoMemory},
        {"invalid parameter", -EINVAL, kTvMIDIErrBadArgument, kTvMIDIErrBadArgument},
        {"no driver", -ENOSYS, kTvMIDIErrNoDevice, kTvMIDIErrGeneral},
        {"invalid flag", -EOPNOTSUPP, kTvMIDIErrBadArgument, kTvMIDIErrGeneral},
        {"still playing", -EINPROGRESS, kTvMIDIErrNotReady, kTvMIDIErrGeneral},
        {"anything else", -EPIPE, kTvMIDIErrGeneral, kTvMIDIErrGeneral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TvMIDIAlsaTranslate(c.result, TvMIDIAlsaDirection::kInput), c.input);
        EXPECT_EQ(TvMIDIAlsaTranslate(c.result, TvMIDIAlsaDirection::kOutput), c.output);
    }
}

TEST(TvMIDISysALSA, StartsOnlyWhereASequencerExists) {
    const bool sequencer = access("/dev/snd/seq", R_OK | W_OK) == 0;
    TvMIDISys_ALSA* system = nullptr;
    const TvStatus status = TvMIDISys_ALSA::Create(kTvMIDIAlsaClientName, &system);
    EXPECT_EQ(status, sequencer ? kTvOK : kTvMIDIErrGeneral);
    EXPECT_EQ(system != nullptr, sequencer);
    delete system;

    TvMIDISysInstallALSA();
    ITvMIDISys* shared = TvMIDISysAcquire(kTvMIDISysALSA);
    EXPECT_EQ(shared != nullptr, sequencer);
    TvMIDISysRelease(shared);
    TvMIDISysSetFactory(kTvMIDISysALSA, nullptr);
}

} // namespace
