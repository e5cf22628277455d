/*
 * Collects bytes from F0 to F7 and hands each finished message to the callback, keeping an
 * unfinished one for the next call.
 */
#include "device/sim/QSTUtilitySysExAssembler.h"
#include "midi/TvMIDIMessage.h"

void QSTUtilitySysExAssembler::Take(const std::uint8_t* bytes, std::size_t length,
                                    const std::function<void(const Message&)>& onMessage) {
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = bytes[i];
        if (b == kTvMIDISysExStart) {
            // An F0 inside an open message discards what was collected and starts over.
            m_pending.assign(1, b);
            continue;
        }
        if (m_pending.empty())
            continue;
        // Any other status byte ends the open message unfinished.
        if (b >= 0x80 && b != kTvMIDISysExEnd) {
            m_pending.clear();
            continue;
        }
        m_pending.push_back(b);
        if (b == kTvMIDISysExEnd) {
            const Message message = std::move(m_pending);
            m_pending.clear();
            onMessage(message);
        } else if (m_pending.size() > kMaxMessage) {
            // The 4097th byte drops the message unless it is the closing F7; the remainder is then
            // skipped until the next F0.
            m_pending.clear();
        }
    }
}
