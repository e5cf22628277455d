/*
 * Picks identity replies out of raw System Exclusive input and counts them, waking threads that
 * wait for the count to grow. Parsing state lives in the caller's Tracker and needs no lock; the
 * mutex guards the shared total. A waiter takes Count first, causes the replies, then passes that
 * number to WaitForMoreThan.
 */
#include "midi/TvMIDIIdentityWatch.h"

#include "midi/TvMIDIMessage.h"

namespace {

// F0 7E <device> 06 02: a universal non-real-time identity reply.
bool IsIdentityReplyHead(const std::uint8_t* head) {
    return head[0] == kTvMIDISysExStart && head[1] == 0x7E && head[3] == 0x06 && head[4] == 0x02;
}

} // namespace

void TvMIDIIdentityWatch::Note(Tracker& tracker, const std::uint8_t* bytes, std::uint32_t length) {
    constexpr std::uint8_t kHeadBytes = sizeof tracker.head;
    std::uint64_t replies = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= 0xF8)
            continue; // real-time bytes may come between the bytes of a message
        // A new F0 restarts the head even mid-message, so a message cut off before its F7 cannot
        // spoil the next.
        if (b == kTvMIDISysExStart) {
            tracker.head[0] = b;
            tracker.seen = 1;
            continue;
        }
        if (b >= 0x80 || tracker.seen == 0 || tracker.seen == kHeadBytes) {
            if (b >= 0x80)
                tracker.seen = 0; // any other status byte ends the message
            continue;
        }
        tracker.head[tracker.seen++] = b;
        if (tracker.seen == kHeadBytes && IsIdentityReplyHead(tracker.head))
            ++replies;
    }
    if (replies == 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_count += replies;
    }
    m_arrived.notify_all();
}

std::uint64_t TvMIDIIdentityWatch::Count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

bool TvMIDIIdentityWatch::WaitForMoreThan(std::uint64_t count,
                                          std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // The predicate is tested before sleeping, so a reply that came since Count returns true at
    // once.
    return m_arrived.wait_for(lock, timeout, [&] { return m_count > count; });
}
