#include "midi/TvMIDIByteStream.h"

#include "midi/TvMIDIMessage.h"

void TvMIDIByteStream::Take(const std::uint8_t* bytes, std::size_t length, Sink& sink) {
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t byte = bytes[i];
        if (byte >= 0xF8) {
            // Real-time bytes interrupt nothing; the undefined F9 and FD are dropped.
            if (TvMIDIShortMessageLength(byte) == 1) {
                const std::uint8_t packed[4] = {byte, 0, 0, 0};
                sink.OnShort(packed);
            }
        } else if (byte & 0x80) {
            TakeStatus(byte, sink);
        } else {
            TakeData(byte, sink);
        }
    }
}

void TvMIDIByteStream::Reset() {
    m_sysEx.clear();
    m_inSysEx = false;
    m_needed = 0;
    m_have = 0;
}

void TvMIDIByteStream::TakeStatus(std::uint8_t status, Sink& sink) {
    if (m_inSysEx) {
        m_inSysEx = false;
        if (status == kTvMIDISysExEnd) {
            m_sysEx.push_back(status);
            sink.OnSysEx(m_sysEx.data(), static_cast<std::uint32_t>(m_sysEx.size()));
            m_sysEx.clear();
            return;
        }
        m_sysEx.clear();
        sink.OnSysExBroken();
    }
    m_have = 0;
    m_needed = 0;
    if (status == kTvMIDISysExStart) {
        m_inSysEx = true;
        m_sysEx.assign(1, status);
        return;
    }
    // A lone F7 and what listeners take no short message for (F4, F5, F6) are dropped.
    m_needed = TvMIDIShortMessageLength(status);
    if (m_needed == 0)
        return;
    m_message[0] = status;
    m_have = 1;
}

void TvMIDIByteStream::TakeData(std::uint8_t data, Sink& sink) {
    if (m_inSysEx) {
        m_sysEx.push_back(data);
        if (m_sysEx.size() == kSysExPiece) {
            sink.OnSysEx(m_sysEx.data(), kSysExPiece);
            m_sysEx.clear();
        }
        return;
    }
    if (m_needed == 0)
        return; // no status to go with it
    if (m_have == 0)
        m_have = 1; // running status: the last channel status byte counts again
    m_message[m_have++] = data;
    if (m_have < m_needed)
        return;
    const std::uint8_t last = m_needed == 3 ? m_message[2] : std::uint8_t{0};
    const std::uint8_t packed[4] = {m_message[0], m_message[1], last, 0};
    sink.OnShort(packed);
    m_have = 0;
    if (m_message[0] >= 0xF0)
        m_needed = 0; // only channel messages have a running status
}
