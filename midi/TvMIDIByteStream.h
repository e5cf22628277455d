#pragma once
// Cuts the byte stream of a raw MIDI device into what an input listener takes: System
// Exclusive messages (in pieces of at most kSysExPiece bytes, as a driver's buffers hand them
// over) and short messages, with running status and real-time bytes that may come anywhere,
// also inside a System Exclusive message.
#include <cstddef>
#include <cstdint>
#include <vector>

class TvMIDIByteStream {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void OnSysEx(const std::uint8_t* bytes, std::uint32_t length) = 0;
        // Status, up to two data bytes, zero padding.
        virtual void OnShort(const std::uint8_t bytes[4]) = 0;
        // A System Exclusive message was cut off by a status byte: the pieces handed over so
        // far belong to no message.
        virtual void OnSysExBroken() = 0;
    };

    static constexpr std::uint32_t kSysExPiece = 1024;

    void Take(const std::uint8_t* bytes, std::size_t length, Sink& sink);
    // Forgets a message in progress and the running status (the device was reopened).
    void Reset();

private:
    void TakeStatus(std::uint8_t status, Sink& sink);
    void TakeData(std::uint8_t data, Sink& sink);

    std::vector<std::uint8_t> m_sysEx; // a piece in progress, from F0 on for the first
    bool m_inSysEx = false;
    std::uint8_t m_message[3] = {0, 0, 0}; // running status and the data bytes so far
    std::uint32_t m_needed = 0;            // bytes of the running status's message, 0: none
    std::uint32_t m_have = 0;
};
