// qst:tsan
#include "midi/TvMIDIIdentityWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Seventeen bytes, and the port test below relies on that length: it splits the reply as 3 + 14
// and as 2 + 15. A longer or shorter reply here needs new split counts there.
const Bytes kReply = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x01, 0x0C, 0x11,
                      0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0xF7};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Case {
    const char* name;
    std::vector<Bytes> buffers; // of one input port, in order
    // The total expected once all the buffers are in, not a count per buffer.
    std::uint64_t replies;
};

TEST(TvMIDIIdentityWatch, CountsIdentityRepliesHoweverTheyArrive) {
    const Case cases[] = {
        {"one reply", {kReply}, 1},
        {"cut after two bytes", {{0xF0, 0x7E}, Bytes(kReply.begin() + 2, kReply.end())}, 1},
        {"one byte at a time",
         [] {
             // Gives one single-byte buffer for each byte of the reply, so the message spans 17
             // calls of Note.
             std::vector<Bytes> bytes;
             for (std::uint8_t b : kReply)
                 bytes.push_back({b});
             return bytes;
         }(),
         1},
        {"two in one buffer", {Cat({kReply, kReply})}, 2},
        {"a clock byte inside", {{0xF0, 0x7E, 0xF8, 0x00, 0x06, 0x02, 0x00, 0xF7}}, 1},
        {"the request is no reply", {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}, 0},
        {"a dump is no reply", {{0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x01, 0xF7}}, 0},
        {"an F0 restarts the message", {{0xF0, 0x7E, 0x00, 0x06}, kReply}, 1},
        {"a note ends the message", {{0xF0, 0x7E, 0x90, 0x06, 0x02}}, 0},
        {"the rest of a message", {Bytes(kReply.begin() + 1, kReply.end())}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new watch and tracker, since some cases end in the middle of a message.
        // Within a case one tracker serves all buffers, which is how a reply cut in two still
        // counts as one.
        TvMIDIIdentityWatch watch;
        TvMIDIIdentityWatch::Tracker tracker;
        for (const Bytes& b : c.buffers)
            watch.Note(tracker, b.data(), static_cast<std::uint32_t>(b.size()));
        EXPECT_EQ(watch.Count(), c.replies);
    }
}

TEST(TvMIDIIdentityWatch, EachPortKeepsItsOwnPlace) {
    TvMIDIIdentityWatch watch;
    TvMIDIIdentityWatch::Tracker a, b;
    // Both ports are left inside a reply, a after 3 bytes and b after 2. The tracker holds the
    // place and the watch holds the total, so finishing a gives 1 and finishing b gives 2.
    watch.Note(a, kReply.data(), 3);
    watch.Note(b, kReply.data(), 2);
    watch.Note(a, kReply.data() + 3, 14);
    EXPECT_EQ(watch.Count(), 1u);
    watch.Note(b, kReply.data() + 2, 15);
    EXPECT_EQ(watch.Count(), 2u);
}

TEST(TvMIDIIdentityWatch, AWaiterWakesWhenAReplyComesAfterWhatItHadSeen) {
    TvMIDIIdentityWatch watch;
    TvMIDIIdentityWatch::Tracker tracker;
    EXPECT_FALSE(watch.WaitForMoreThan(0, std::chrono::milliseconds(20)));
    watch.Note(tracker, kReply.data(), static_cast<std::uint32_t>(kReply.size()));
    // The count is already 1, which is more than 0, so even a wait of no length succeeds. A caller
    // that takes the count before sending its request cannot miss a quick reply.
    EXPECT_TRUE(watch.WaitForMoreThan(0, std::chrono::milliseconds(0))) << "came before the wait";
    EXPECT_FALSE(watch.WaitForMoreThan(1, std::chrono::milliseconds(20)));
    std::thread input(
        [&] { watch.Note(tracker, kReply.data(), static_cast<std::uint32_t>(kReply.size())); });
    // The reply may be noted before or after this wait begins; either way the count reaches 2 and
    // the wait ends. The 30 seconds are only an upper limit.
    EXPECT_TRUE(watch.WaitForMoreThan(1, std::chrono::seconds(30)));
    input.join();
}

} // namespace
