#pragma once
// Input port of a loopback pair. Its listener runs on the loopback system's input thread.
#include <atomic>
#include <memory>
#include <string>

#include "midi/ITvMIDIInPort.h"
#include "midi/TvMIDIIdentityWatch.h"

class TvMIDILoopbackCore;
struct TvMIDILoopbackPair;

class TvMIDIInPortLoopback : public ITvMIDIInPort {
public:
    TvMIDIInPortLoopback(std::shared_ptr<TvMIDILoopbackCore> core, std::string name);
    ~TvMIDIInPortLoopback() override;

    void GetName(TvStringEx& name) const override;
    bool IsOpen() const override;
    TvStatus Open(ITvMIDIInputCallback* listener) override;
    TvStatus Close() override;
    TvStatus Start() override;
    TvStatus Stop() override;
    std::uint32_t GetFlags() const override;

    // Called by the input thread with the delivery lock held.
    void DeliverSysEx(const std::uint8_t* bytes, std::uint32_t length);
    void DeliverShort(const std::uint8_t* bytes);

private:
    std::shared_ptr<TvMIDILoopbackCore> m_core;
    std::string m_name;
    std::shared_ptr<TvMIDILoopbackPair> m_pair; // set while open
    ITvMIDIInputCallback* m_listener = nullptr;
    std::atomic<bool> m_stopped{true};
    TvMIDIIdentityWatch::Tracker m_identityTracker; // input thread only
};
