#pragma once
// Cuts a byte stream into whole System Exclusive messages for the controller simulator, which
// takes one complete message at a time. Other MIDI bytes are dropped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class QSTUtilitySysExAssembler {
public:
    using Message = std::vector<std::uint8_t>;
    // The longest message the controller takes is a 181-byte write; anything far longer is
    // junk and is dropped rather than buffered.
    static constexpr std::size_t kMaxMessage = 4096;

    // Calls onMessage for each message completed by these bytes, in order.
    void Take(const std::uint8_t* bytes, std::size_t length,
              const std::function<void(const Message&)>& onMessage);
    void Clear() { m_pending.clear(); }

private:
    Message m_pending; // from its F0; empty when no message is open
};
