#pragma once
// Output port of a loopback pair: what is sent goes to the pair's peer, or back into the
// pair's input when it has none. Sends do not wait: there is no wire to pace.
#include <memory>
#include <mutex>
#include <string>

#include "midi/ITvMIDIOutPort.h"

class TvMIDILoopbackCore;
struct TvMIDILoopbackPair;

class TvMIDIOutPortLoopback : public ITvMIDIOutPort {
public:
    TvMIDIOutPortLoopback(std::shared_ptr<TvMIDILoopbackCore> core, std::string name);
    ~TvMIDIOutPortLoopback() override;

    void GetName(TvStringEx& name) const override;
    bool IsOpen() const override;
    TvStatus Open() override;
    TvStatus Close() override;
    TvStatus SendLong(const std::uint8_t* bytes, std::uint32_t length) override;
    TvStatus SendShort(const std::uint8_t* bytes) override;
    std::uint32_t GetFlags() const override;

private:
    std::shared_ptr<TvMIDILoopbackPair> OpenPair() const;

    std::shared_ptr<TvMIDILoopbackCore> m_core;
    std::string m_name;
    mutable std::mutex m_mutex;
    std::shared_ptr<TvMIDILoopbackPair> m_pair; // set while open
};
