#pragma once
// Output port on a raw MIDI device of a sound card ("hw:1,0"), written directly rather than
// through the sequencer. Long messages are paced as on the sequencer's ports; a send answers
// busy while the device's buffer has no room for the whole message, so a message never goes
// out in part.
#include <mutex>
#include <string>

#include "midi/ITvMIDIOutPort.h"
#include "midi/TvMIDIOutputPacer.h"

typedef struct _snd_rawmidi snd_rawmidi_t;

class TvMIDIRawOutPortALSA : public ITvMIDIOutPort {
public:
    explicit TvMIDIRawOutPortALSA(std::string device);
    ~TvMIDIRawOutPortALSA() override;
    TvMIDIRawOutPortALSA(const TvMIDIRawOutPortALSA&) = delete;
    TvMIDIRawOutPortALSA& operator=(const TvMIDIRawOutPortALSA&) = delete;

    void GetName(TvStringEx& name) const override;
    bool IsOpen() const override;
    // kTvMIDIErrNoDevice when there is no such device, kTvMIDIErrNotReady when another writer
    // has it open.
    TvStatus Open() override;
    TvStatus Close() override;
    // kTvMIDIErrNoDevice once the device went away.
    TvStatus SendLong(const std::uint8_t* bytes, std::uint32_t length) override;
    TvStatus SendShort(const std::uint8_t* bytes) override;
    std::uint32_t GetFlags() const override { return 0; }

private:
    TvStatus Write(const std::uint8_t* bytes, std::uint32_t length);

    const std::string m_device;
    mutable std::mutex m_mutex;
    snd_rawmidi_t* m_handle = nullptr;
    TvMIDIOutputPacer m_pacer;
};
