/*
 * Checks how the kind of MIDI system is picked from a command-line option, a stored setting and a
 * simulate flag. One test runs a table of cases through the overload that takes the setting as
 * text. The other hands over a settings store, so the lookup of the stored value is tried as well.
 * Simulate comes first, then the option, then the setting, and ALSA when none of them decides.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "app/QSTUtilityMIDIChoice.h"
#include "app/TvPrefStorage.h"
#include "common/TempFolder.h"
#include "midi/TvMIDISys.h"
#include "support/TvStringEx.h"

namespace {

struct ChoiceCase {
    const char* name;
    const char* midiOption;
    const char* setting;
    bool simulate;
    int kind;
};

const ChoiceCase kChoices[] = {
    {"nothing said: ALSA", "", "", false, kTvMIDISysALSA},
    {"setting JACK", "", "JACK", false, kTvMIDISysJACK},
    {"setting compared without case", "", "jack", false, kTvMIDISysJACK},
    {"other setting values mean ALSA", "", "PipeWire", false, kTvMIDISysALSA},
    {"command line beats the setting", "alsa", "JACK", false, kTvMIDISysALSA},
    {"command line jack", "jack", "", false, kTvMIDISysJACK},
    {"simulate beats everything", "jack", "JACK", true, kTvMIDISysLoopback},
};

TEST(QSTUtilityMIDIChoice, CommandLineThenSettingThenALSA) {
    for (const ChoiceCase& c : kChoices) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseMIDISystemKind(c.midiOption, c.setting, c.simulate), c.kind);
    }
}

TEST(QSTUtilityMIDIChoice, ReadsTheDeviceSectionOfTheSettingsFile) {
    const TempFolder folder("qst-midichoice");
    const std::string path = folder / "QST Control.ini";
    TvPrefStorage settings{TvStringEx(path.c_str())};
    // Nothing has been written to the store yet, so a missing value has to count as no setting.
    EXPECT_EQ(ChooseMIDISystemKind("", settings, false), kTvMIDISysALSA);
    ASSERT_TRUE(
        settings.WriteString(TvStringEx("Device"), TvStringEx("MIDISystem"), TvStringEx("JACK")));
    EXPECT_EQ(ChooseMIDISystemKind("", settings, false), kTvMIDISysJACK);
    EXPECT_EQ(ChooseMIDISystemKind("alsa", settings, false), kTvMIDISysALSA);
}

} // namespace
