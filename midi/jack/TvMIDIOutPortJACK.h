#pragma once
// Output port over JACK: on Open our client registers an output port and connects it to the
// peer's input. Sends go through a lock-free ring to the process callback.
//
// Busy: long messages are paced (TvMIDIOutputPacer); SendLong also answers kTvMIDIOutputBusy
// while the previous long message is still in the ring (the process callback has not taken it)
// and when the ring has no room.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "midi/ITvMIDIOutPort.h"
#include "midi/TvMIDIOutputPacer.h"

class TvMIDIJackClient;
struct TvMIDIJackPortRT;

class TvMIDIOutPortJACK : public ITvMIDIOutPort {
public:
    // Longer messages give kTvErrOutOfMemory: they cannot be buffered.
    static constexpr std::uint32_t kMaxLongMessage = 32 * 1024;

    // peer: the JACK port to write to; empty for a port of our own named ownName.
    TvMIDIOutPortJACK(std::shared_ptr<TvMIDIJackClient> client, std::string peer,
                      std::string ownName = {});
    ~TvMIDIOutPortJACK() override;

    void GetName(TvStringEx& name) const override;
    bool IsOpen() const override;
    TvStatus Open() override;
    TvStatus Close() override;
    TvStatus SendLong(const std::uint8_t* bytes, std::uint32_t length) override;
    TvStatus SendShort(const std::uint8_t* bytes) override;
    std::uint32_t GetFlags() const override;

private:
    std::string FullName() const;
    void CloseLocked();
    TvStatus CheckSendable() const;
    // Puts one long message in the ring for the process callback (port lock held).
    TvStatus QueueLong(const std::uint8_t* bytes, std::uint32_t length);

    std::shared_ptr<TvMIDIJackClient> m_client;
    std::string m_peer;
    std::string m_ownName;
    mutable std::mutex m_mutex;             // the ring's one writer
    std::unique_ptr<TvMIDIJackPortRT> m_rt; // set while open
    std::uint64_t m_sequence = 0;           // of the last long message queued
    TvMIDIOutputPacer m_pacer;
};
