#pragma once
// Input port on a raw MIDI device of a sound card ("hw:1,0"), read directly rather than
// through the sequencer: what plays a USB device's firmware reads the gadget's side this way.
// A reader thread of the port's own is its MIDI input thread. The kernel lets one reader open
// a device at a time, so the sequencer's client of that card cannot read it meanwhile.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "midi/ITvMIDIInPort.h"
#include "midi/TvMIDIByteStream.h"
#include "midi/TvMIDIIdentityWatch.h"

typedef struct _snd_rawmidi snd_rawmidi_t;

class TvMIDIRawInPortALSA : public ITvMIDIInPort, private TvMIDIByteStream::Sink {
public:
    // Identity replies that arrive here are noted in `watch` (may be null), the watch of the
    // system whose wake-up pause they end, as on the sequencer's ports.
    explicit TvMIDIRawInPortALSA(std::string device, TvMIDIIdentityWatch* watch = nullptr);
    ~TvMIDIRawInPortALSA() override;
    TvMIDIRawInPortALSA(const TvMIDIRawInPortALSA&) = delete;
    TvMIDIRawInPortALSA& operator=(const TvMIDIRawInPortALSA&) = delete;

    void GetName(TvStringEx& name) const override;
    bool IsOpen() const override;
    // kTvMIDIErrNoDevice when there is no such device, kTvMIDIErrNotReady when another reader
    // has it open.
    TvStatus Open(ITvMIDIInputCallback* listener) override;
    TvStatus Close() override;
    TvStatus Start() override;
    TvStatus Stop() override;
    std::uint32_t GetFlags() const override { return 0; }

    // The device went away while open (its card was unplugged): nothing more comes.
    bool IsDeviceGone() const { return m_gone.load(); }

private:
    void Run();
    void OnSysEx(const std::uint8_t* bytes, std::uint32_t length) override;
    void OnShort(const std::uint8_t bytes[4]) override;
    void OnSysExBroken() override;

    const std::string m_device;
    mutable std::mutex m_mutex; // Open and Close
    snd_rawmidi_t* m_handle = nullptr;
    int m_wakeFd = -1;
    std::thread m_reader;
    ITvMIDIInputCallback* m_listener = nullptr; // set before the reader starts
    std::atomic<bool> m_stopped{true};
    std::atomic<bool> m_gone{false};
    TvMIDIByteStream m_stream; // reader thread
    TvMIDIIdentityWatch* const m_identityWatch;
    TvMIDIIdentityWatch::Tracker m_identityTracker; // reader thread
};
