/*
 * Exercises the device I/O in three set-ups. The first has no ports: a test passes bytes straight
 * to OnSysExData, the ring reassembles them, and complete messages go to a Collector while events
 * go to AppEvents. The second connects scripted ports, whose replies mostly arrive inside the send
 * that asked for them, so discovery can be followed without hardware. The last opens loopback
 * ports by name. Start has to come before System Exclusive input, because it allocates the ring
 * the messages are assembled in.
 */
#include "midi/TvMIDIDeviceIO.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "midi/DeviceIOTestPorts.h"
#include "midi/TvMIDISys.h"
#include "midi/loopback/TvMIDISys_Loopback.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects every message routed to it, copied out of the ring as a callback must.
struct Collector {
    struct Message {
        std::uint32_t identity;
        std::uint32_t sub;
        Bytes bytes;
    };
    std::vector<Message> messages;
    // What OnSysEx returns to the dispatcher; false stands for a callback that did not handle the
    // message.
    bool result = true;

    static bool OnSysEx(TvMIDIDeviceIO* io, void* context, std::uint32_t identity,
                        std::uint32_t sub, std::uint32_t start, std::uint32_t length) {
        auto* self = static_cast<Collector*>(context);
        Bytes bytes(length);
        // The buffer shrinks to the count ReadSysEx really copied, so a short read shows up as a
        // shorter message in the comparison instead of as trailing zeros.
        bytes.resize(io->ReadSysEx(start, bytes.data(), length));
        self->messages.push_back({identity, sub, bytes});
        return self->result;
    }
};

// Keeps the event type and the integer arguments a, b, c and h, which the tests compare; the float
// and string arguments are dropped.
struct AppEvents {
    struct Event {
        std::uint32_t type;
        std::int32_t a, b, c, h;
    };
    std::vector<Event> events;

    static void OnEvent(void* context, std::uint32_t type, std::int32_t a, std::int32_t b,
                        std::int32_t c, float, float, float, std::int32_t, const char*, const char*,
                        const char*, std::int32_t h) {
        static_cast<AppEvents*>(context)->events.push_back({type, a, b, c, h});
    }
};

// A device I/O with its ring allocated but no ports: input is fed by hand.
class RingFixture : public ::testing::Test {
protected:
    // 0x20000 is 131072 bytes, so the short messages of most tests stay far from the ring's end.
    // SmallRing passes 32 instead to make wrapping and overflow easy to reach.
    explicit RingFixture(std::uint32_t ringSize = 0x20000) : m_io(ringSize) {}
    void SetUp() override {
        // Without ports Start reports the missing port but still allocates the ring.
        EXPECT_EQ(m_io.Start(), kTvMIDIErrNoDevice);
        // Registered for any identity and any sub, so m_collector sees each message that is routed
        // at all. An empty collector therefore proves that a message was dropped, not that it went
        // to some other registration.
        m_io.AddSysExCallback(kTvMIDIAny, kTvMIDIAny, &Collector::OnSysEx, &m_collector);
        m_io.AddAppEventCallback(&AppEvents::OnEvent, &m_events);
    }
    // One call stands for one driver buffer, so where a test splits its bytes between calls
    // decides where the message is cut. The port argument is null because this fixture has none.
    TvStatus Feed(const Bytes& chunk) {
        return m_io.OnSysExData(nullptr, chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    }
    std::vector<Bytes> Received() const {
        std::vector<Bytes> all;
        for (const auto& m : m_collector.messages)
            all.push_back(m.bytes);
        return all;
    }

    TvMIDIDeviceIO m_io;
    Collector m_collector;
    AppEvents m_events;
};

// Byte 4 is the family and byte 5 the member, which together give the identity: 0x11 and 0x02 make
// 0x00110002. Byte 6, here 0, is the sub. The message is eight bytes long, the literal length
// several tests below pass along with its data.
const Bytes kRequest = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x00, 0xF7};
// Differs from kRequest in member, sub and length (identity 0x00110001, sub 7, nine bytes), so the
// two cannot be confused when a test checks order or which one survived.
const Bytes kStatus = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x01, 0x07, 0x00, 0xF7};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One row of the reassembly table. countAfterChunk needs one entry for each chunk, because the
// loop indexes both with the same counter.
struct ReassemblyCase {
    const char* name;
    std::vector<Bytes> chunks;
    // Messages dispatched after each chunk, counted from the start.
    std::vector<std::size_t> countAfterChunk;
    std::vector<Bytes> expected;
};

// clang-format off
const ReassemblyCase kReassemblyCases[] = {
    {"split over two buffers is dispatched once, at its F7",
     {{0xF0, 0x00, 0x01, 0x0C, 0x11}, {0x02, 0x00, 0xF7}}, {0, 1}, {kRequest}},
    {"two messages in one buffer, in order",
     {Concat({kRequest, kStatus})}, {2}, {kRequest, kStatus}},
    {"F0 inside an unfinished message starts a new one",
     {{0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x05}, Concat({kStatus})}, {0, 1}, {kStatus}},
    {"F0 in the same buffer as the unfinished part",
     {Concat({{0xF0, 0x00, 0x01, 0x0C}, kRequest})}, {1}, {kRequest}},
    {"a real-time status byte ends the message; its tail is not a message",
     {{0xF0, 0x00, 0x01, 0x0C, 0xF8, 0x11, 0x02, 0x00, 0xF7}, kStatus}, {0, 1}, {kStatus}},
    {"a status message whose F0 was lost is not dispatched",
     {{0x05, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x07, 0x01, 0xF7}, kRequest}, {0, 1}, {kRequest}},
    {"messages shorter than six bytes are dropped",
     {{0xF0, 0x00, 0x01, 0x0C, 0xF7}, kRequest}, {0, 1}, {kRequest}},
    {"one byte per buffer",
     {{0xF0}, {0x00}, {0x01}, {0x0C}, {0x11}, {0x02}, {0x00}, {0xF7}}, {0, 0, 0, 0, 0, 0, 0, 1},
     {kRequest}},
};
// clang-format on

class Reassembly : public RingFixture {};

TEST_F(Reassembly, Cases) {
    for (const auto& c : kReassemblyCases) {
        SCOPED_TRACE(c.name);
        // Only the collector is cleared; m_io keeps its assembly state from case to case. That
        // works because each case ends with a complete message, so the next one starts with
        // nothing in progress. A new case has to end the same way, or its leftovers would leak
        // into the row after it.
        m_collector.messages.clear();
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(Feed(c.chunks[i]), kTvOK);
            // Checking after each chunk pins down the moment of dispatch, not just the final
            // result. For the message split over two buffers the count must be 0 after the first
            // five bytes and 1 once the second buffer brings the F7.
            EXPECT_EQ(m_collector.messages.size(), c.countAfterChunk[i]) << "after chunk " << i;
        }
        EXPECT_EQ(Received(), c.expected);
    }
}

TEST_F(Reassembly, LostInputEndsTheMessageInProgress) {
    // The start of a message, then the port lost input (its middle), then the rest of another
    // message with its F7: the two are never joined into one.
    EXPECT_EQ(Feed({0xF0, 0x00, 0x01, 0x0C, 0x11}), kTvOK);
    m_io.OnInputLost(nullptr);
    // Joined to the five bytes fed before the loss, these four would give exactly kStatus, a
    // well-formed message. Were the start kept, the collector would receive it and the check below
    // would fail.
    EXPECT_EQ(Feed({0x01, 0x07, 0x00, 0xF7}), kTvOK);
    EXPECT_TRUE(m_collector.messages.empty());
    ASSERT_EQ(m_events.events.size(), 1u);
    EXPECT_EQ(m_events.events[0].type, kTvMIDIEventInputLost);
    EXPECT_EQ(Feed(kStatus), kTvOK);
    EXPECT_EQ(Received(), std::vector<Bytes>{kStatus});
}

// A null pointer with a length and a valid pointer with length 0 both count as no input: they
// succeed and dispatch nothing.
TEST_F(Reassembly, IgnoresEmptyInput) {
    EXPECT_EQ(m_io.OnSysExData(nullptr, nullptr, 5), kTvOK);
    EXPECT_EQ(m_io.OnSysExData(nullptr, kRequest.data(), 0), kTvOK);
    EXPECT_TRUE(m_collector.messages.empty());
}

// Start is never called here, so there is no ring yet. Input must be accepted and discarded, and a
// read must return 0 bytes.
TEST(ReassemblyWithoutRing, InputBeforeStartIsIgnored) {
    TvMIDIDeviceIO io(64);
    Collector collector;
    io.AddSysExCallback(kTvMIDIAny, kTvMIDIAny, &Collector::OnSysEx, &collector);
    EXPECT_EQ(io.OnSysExData(nullptr, kRequest.data(), 8), kTvOK);
    EXPECT_TRUE(collector.messages.empty());
    std::uint8_t buffer[8];
    EXPECT_EQ(io.ReadSysEx(0, buffer, sizeof buffer), 0u);
}

// A small ring makes messages wrap around its end.
class SmallRing : public RingFixture {
protected:
    SmallRing() : RingFixture(32) {}
};

// Each message has 11 bytes, so the third cannot fit before position 32 and has to continue at the
// start of the ring. Twenty of them go round more than six times, which moves the wrap to
// different places inside the message.
TEST_F(SmallRing, MessagesWrapAroundTheEnd) {
    for (int i = 0; i < 20; ++i) {
        Bytes message = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x06, static_cast<std::uint8_t>(i),
                         0x11, 0x22, 0xF7};
        // Cut each message at a different place.
        const std::size_t cut = 1 + static_cast<std::size_t>(i) % (message.size() - 1);
        EXPECT_EQ(Feed(Bytes(message.begin(), message.begin() + cut)), kTvOK);
        EXPECT_EQ(Feed(Bytes(message.begin() + cut, message.end())), kTvOK);
        ASSERT_EQ(m_collector.messages.size(), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(m_collector.messages.back().bytes, message) << "message " << i;
    }
}

TEST_F(SmallRing, FullRingEndsTheBufferAndRecovers) {
    Bytes tooLong = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x01};
    // 40 bytes without an F7 cannot fit in a ring of 32, so the overflow happens in the middle of
    // the buffer, with a complete kRequest still to come behind it.
    tooLong.resize(40, 0x05);
    const Bytes rest = {0x05, 0x05, 0xF7};
    EXPECT_EQ(Feed(Concat({tooLong, kRequest})), kTvMIDIErrRingFull);
    ASSERT_EQ(m_events.events.size(), 1u);
    EXPECT_EQ(m_events.events[0].type, kTvMIDIEventRingFull);
    EXPECT_TRUE(m_collector.messages.empty()) << "the bytes after the overflow are dropped";
    // The rest of the oversized message and the next one arrive in later buffers.
    EXPECT_EQ(Feed(rest), kTvOK);
    EXPECT_EQ(Feed(kStatus), kTvOK);
    EXPECT_EQ(Received(), std::vector<Bytes>{kStatus});
}

// The longest message a ring of 32 accepts has 31 bytes. The fill is resized to 31 and its last
// byte then replaced by the F7, so the total stays at the limit.
TEST_F(SmallRing, MessageOfRingSizeMinusOneFits) {
    Bytes message = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x01};
    message.resize(31, 0x01);
    message.back() = 0xF7;
    EXPECT_EQ(Feed(message), kTvOK);
    EXPECT_EQ(Received(), std::vector<Bytes>{message});
}

// The fixture is fresh, so the dump starts at ring position 0 and has 7 + 20 + 1 = 28 bytes. Reads
// with room for 10 and for 64 bytes must return 10 and 28. A null buffer, a capacity of 0 or a
// start beyond the ring gives 0.
TEST_F(Reassembly, ReadSysExStopsAtCapacityAndAtWritePosition) {
    const Bytes dump =
        Concat({{0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x01}, Bytes(20, 0x33), {0xF7}});
    EXPECT_EQ(Feed(dump), kTvOK);
    std::uint8_t buffer[64];
    EXPECT_EQ(m_io.ReadSysEx(0, buffer, 10), 10u);
    EXPECT_EQ(m_io.ReadSysEx(0, buffer, sizeof buffer), dump.size());
    EXPECT_EQ(m_io.ReadSysEx(0, nullptr, sizeof buffer), 0u);
    EXPECT_EQ(m_io.ReadSysEx(0, buffer, 0), 0u);
    EXPECT_EQ(m_io.ReadSysEx(0x7FFFFFFF, buffer, sizeof buffer), 0u);
    // An unfinished message reads up to the write position.
    EXPECT_EQ(Feed({0xF0, 0x00, 0x01}), kTvOK);
    // The next message starts one position past the end of the previous one, at 28 + 1 = 29. Its
    // three bytes fill 29 to 31, so a read from 32, the write position, returns nothing.
    const std::uint32_t next = static_cast<std::uint32_t>(dump.size()) + 1;
    EXPECT_EQ(m_io.ReadSysEx(next, buffer, sizeof buffer), 3u);
    EXPECT_EQ(m_io.ReadSysEx(next + 3, buffer, sizeof buffer), 0u);
}

TEST_F(Reassembly, MalformedFloodNeverCrashes) {
    // The fixed seed makes the random bytes repeat from run to run, so a failure can be
    // reproduced.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> byte(0, 255), size(1, 700);
    std::uniform_int_distribution<int> pick(0, 9);
    // 3000 chunks of about 350 bytes come to roughly one megabyte, some eight times the ring, so
    // the flood also crosses the ring's end many times.
    for (int chunk = 0; chunk < 3000; ++chunk) {
        Bytes data(static_cast<std::size_t>(size(random)));
        for (auto& b : data) {
            // Bias toward the bytes that steer reassembly and routing.
            const int p = pick(random);
            // Out of ten draws, one gives F0, one F7, two a data byte below 0x80, two the value
            // 0x01 and four any byte. Evenly spread bytes would start and end messages so rarely
            // that little besides the discard path would run.
            b = p == 0   ? 0xF0
                : p == 1 ? 0xF7
                : p < 4  ? static_cast<std::uint8_t>(byte(random) & 0x7F)
                : p < 6  ? std::uint8_t{0x01}
                         : static_cast<std::uint8_t>(byte(random));
        }
        const TvStatus status = Feed(data);
        EXPECT_TRUE(status == kTvOK || status == kTvMIDIErrRingFull);
    }
    // Still assembling normally afterwards.
    m_collector.messages.clear();
    // The F0 of kRequest abandons whatever half message the flood left behind, so exactly one
    // message must arrive. The collector is cleared first because the flood may have dispatched
    // some of its own.
    EXPECT_EQ(Feed(kRequest), kTvOK);
    EXPECT_EQ(Received(), std::vector<Bytes>{kRequest});
}

// ---- Routing ---------------------------------------------------------------------------------

struct Registration {
    // kTvMIDIAny in either field matches everything; otherwise both fields have to match.
    std::uint32_t identity;
    std::uint32_t sub;
};

struct RouteCase {
    const char* name;
    Bytes message;
    // The identity the callback is told. For family 0x11 it is byte 4 and byte 5, with byte 6 as
    // the sub, so 11 02 07 gives 0x00110002 and sub 7. Family 3 swaps the last two: 03 0F 02 gives
    // 0x30002 and sub 0x0F.
    std::uint32_t key;
    std::uint32_t sub;
    // Which of kRegistrations receive the message.
    std::vector<bool> receivers;
};

// The order matters, since receivers in each route case is indexed by it. A member of 7F matches
// the whole family: 0x0011007F receives both 0x00110001 and 0x00110002, but not 0x0012007F, which
// belongs to another family.
const Registration kRegistrations[] = {
    {kTvMIDIAny, kTvMIDIAny}, {0x00110001, kTvMIDIAny}, {0x00110002, 0x07},
    {0x0011007F, kTvMIDIAny}, {kTvMIDIAny, 0x01},       {0x0003007F, kTvMIDIAny},
};

// clang-format off
const RouteCase kRouteCases[] = {
    {"Pellor dump",
     {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x01, 0x01, 0x00, 0xF7}, 0x00110001, 0x01,
     {true, true, false, true, true, false}},
    {"Dravik status",
     {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x07, 0x00, 0xF7}, 0x00110002, 0x07,
     {true, false, true, true, false, false}},
    {"family 1 uses key 0x100 and byte 5",
     {0xF0, 0x00, 0x01, 0x0C, 0x01, 0x01, 0x09, 0xF7}, 0x100, 0x01,
     {true, false, false, false, true, false}},
    {"family 3 keys on byte 6",
     {0xF0, 0x00, 0x01, 0x0C, 0x03, 0x0F, 0x02, 0xF7}, 0x30002, 0x0F,
     {true, false, false, false, false, true}},
    {"family 3 function 34 goes to 0x3007F",
     {0xF0, 0x00, 0x01, 0x0C, 0x03, 0x34, 0x02, 0xF7}, 0x3007F, 0x34,
     {true, false, false, false, false, true}},
    {"another family's member 7F is not ours",
     {0xF0, 0x00, 0x01, 0x0C, 0x12, 0x7F, 0x01, 0xF7}, 0x0012007F, 0x01,
     {true, false, false, false, true, false}},
    {"an MMC command is universal real-time, sub-ID 6",
     {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}, kTvMIDIUniversalRealTime, 0x06,
     {true, false, false, false, false, false}},
};
// clang-format on

class Routing : public RingFixture {};

TEST_F(Routing, ByIdentityAndSub) {
    // Sized once and never resized, because the address of each element is registered below as a
    // callback context.
    std::vector<Collector> collectors(std::size(kRegistrations));
    for (std::size_t i = 0; i < collectors.size(); ++i)
        m_io.AddSysExCallback(kRegistrations[i].identity, kRegistrations[i].sub,
                              &Collector::OnSysEx, &collectors[i]);
    for (const auto& c : kRouteCases) {
        SCOPED_TRACE(c.name);
        for (auto& col : collectors)
            col.messages.clear();
        EXPECT_EQ(Feed(c.message), kTvOK);
        for (std::size_t i = 0; i < collectors.size(); ++i) {
            SCOPED_TRACE(i);
            // Also checks that nobody gets a message twice, and that registrations which should
            // not match stay empty.
            ASSERT_EQ(collectors[i].messages.size(), c.receivers[i] ? 1u : 0u);
            if (c.receivers[i]) {
                EXPECT_EQ(collectors[i].messages[0].identity, c.key);
                EXPECT_EQ(collectors[i].messages[0].sub, c.sub);
                EXPECT_EQ(collectors[i].messages[0].bytes, c.message);
            }
        }
    }
}

// A message with another maker's ID and a universal identity request both assemble completely, yet
// even the collector registered for everything must not see them. Universal real-time messages,
// such as the MMC command in the table above, are routed.
TEST_F(Routing, OtherMessagesReachNoCallback) {
    EXPECT_EQ(Feed({0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}), kTvOK);
    EXPECT_EQ(Feed({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}), kTvOK);
    EXPECT_TRUE(m_collector.messages.empty());
}

TEST_F(Routing, ResultIsTrueWhenAnyCallbackHandledIt) {
    Collector refuses;
    refuses.result = false;
    m_collector.result = false;
    m_io.AddSysExCallback(0x00110002, kTvMIDIAny, &Collector::OnSysEx, &refuses);
    // Besides checking the return value, this leaves kRequest at ring position 0, so the direct
    // DispatchSysEx calls below can dispatch it again from there. Input reports kTvOK even when no
    // callback handled the message.
    EXPECT_EQ(Feed(kRequest), kTvOK);
    EXPECT_FALSE(m_io.DispatchSysEx(0, static_cast<std::uint32_t>(kRequest.size())));
    m_collector.result = true;
    // One callback returning true is enough, although refuses still returns false. A length of 5
    // gives false whatever the callbacks return, as it is below the six-byte minimum.
    EXPECT_TRUE(m_io.DispatchSysEx(0, static_cast<std::uint32_t>(kRequest.size())));
    EXPECT_FALSE(m_io.DispatchSysEx(0, 5)) << "shorter than any message";
}

// Behaves like Collector::OnSysEx but has an address of its own, so a test can tell whether
// removal compares the function.
bool OtherCallback(TvMIDIDeviceIO* io, void* context, std::uint32_t identity, std::uint32_t sub,
                   std::uint32_t start, std::uint32_t length) {
    return Collector::OnSysEx(io, context, identity, sub, start, length);
}

TEST(CallbackLists, RemoveByFunctionIdentityAndSub) {
    TvMIDIDeviceIO io(256);
    (void)io.Start();
    Collector a, b, other;
    io.AddSysExCallback(0x00110001, kTvMIDIAny, &Collector::OnSysEx, &a);
    io.AddSysExCallback(0x00110002, kTvMIDIAny, &Collector::OnSysEx, &b);
    io.AddSysExCallback(0x00110002, kTvMIDIAny, &OtherCallback, &other);
    io.RemoveSysExCallback(&Collector::OnSysEx, 0x00110002, 0x07); // sub differs: nothing
    // Takes out only b. The record of other has the same identity and sub but another function,
    // and a has another identity.
    io.RemoveSysExCallback(&Collector::OnSysEx, 0x00110002, kTvMIDIAny);
    const Bytes pellor = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x01, 0x00, 0xF7};
    // kRequest carries identity 0x00110002, so only other may receive it now that b is gone; the
    // pellor message goes to a alone.
    EXPECT_EQ(io.OnSysExData(nullptr, kRequest.data(), 8), kTvOK);
    EXPECT_EQ(io.OnSysExData(nullptr, pellor.data(), 8), kTvOK);
    EXPECT_EQ(a.messages.size(), 1u);
    EXPECT_EQ(b.messages.size(), 0u);
    EXPECT_EQ(other.messages.size(), 1u);
    // The record of a was added with kTvMIDIAny as its sub, not 0, yet it goes: with any identity
    // given, the sub is not compared. The count of a staying at 1 shows this.
    io.RemoveSysExCallback(&Collector::OnSysEx, kTvMIDIAny, 0); // every record of the function
    EXPECT_EQ(io.OnSysExData(nullptr, pellor.data(), 8), kTvOK);
    EXPECT_EQ(a.messages.size(), 1u);
}

struct ShortLog {
    std::vector<Bytes> messages;
    static void OnShort(void* context, const std::uint8_t* bytes) {
        static_cast<ShortLog*>(context)->messages.push_back(Bytes(bytes, bytes + 4));
    }
    // A second function is needed because RemoveShortCallback takes only the function; with one
    // function under two registrations the test could not remove just one.
    static void OnShortToo(void* context, const std::uint8_t* bytes) { OnShort(context, bytes); }
};

// No Start is needed, as short messages do not pass through the ring. The first message is logged
// by both callbacks, making 2, and after one is removed the second message adds a single entry,
// making 3.
TEST(CallbackLists, ShortMessagesGoToEveryShortCallbackInOrder) {
    TvMIDIDeviceIO io(256);
    ShortLog log;
    io.AddShortCallback(&ShortLog::OnShort, &log);
    io.AddShortCallback(&ShortLog::OnShortToo, &log);
    const std::uint8_t noteOn[4] = {0x90, 0x40, 0x7F, 0x00};
    EXPECT_EQ(io.OnShortMessage(nullptr, noteOn), kTvOK);
    EXPECT_EQ(log.messages.size(), 2u);
    io.RemoveShortCallback(&ShortLog::OnShort);
    EXPECT_EQ(io.OnShortMessage(nullptr, noteOn), kTvOK);
    EXPECT_EQ(log.messages.size(), 3u);
}

// ---- Identity replies ------------------------------------------------------------------------

struct IdentityCase {
    const char* name;
    Bytes reply; // bytes 0 to 15
    std::uint32_t identity;
    // The major number is in the top byte, the two minor digits are the nibbles of the next byte,
    // and the lower-case letter is in the lowest byte: 1.23b is 0x01230062.
    std::uint32_t version;
    std::uint8_t flag;
};

// Builds the first 16 bytes, without the closing F7. b8 holds the family and b10 the member; b11
// is the member's high byte for family 0 (0x34, 0x12 gives 0x1234), while for family 0x11 its bit
// 6 is the flag. Version bytes may be plain numbers or ASCII digits.
Bytes Reply(std::uint8_t b8, std::uint8_t b9, std::uint8_t b10, std::uint8_t b11,
            std::uint8_t letter, std::uint8_t major, std::uint8_t tens, std::uint8_t units) {
    return {0xF0, 0x7E, 0x00, 0x06, 0x02,   0x00,  0x01, 0x0C,
            b8,   b9,   b10,  b11,  letter, major, tens, units};
}

// For family 3 the flag follows the version, not bit 6, and the limit depends on the member:
// member 2 is flagged at 1.00 but not at 1.01, member 6 up to 0.29, member 3 only below 1.00.
// Version 0 is never flagged. The pairs on either side of each limit guard the comparisons.
const IdentityCase kIdentityCases[] = {
    {"Dravik, version bytes as numbers", Reply(0x11, 0, 0x02, 0, 0, 1, 0, 0), 0x00110002,
     0x01000000, 0},
    {"Pellor, version as digits with letter", Reply(0x11, 0, 0x01, 0, 'b', '1', '2', '3'),
     0x00110001, 0x01230062, 0},
    {"upper-case letter folds", Reply(0x11, 0, 0x01, 0, 'C', '2', '0', '5'), 0x00110001, 0x02050063,
     0},
    {"letter byte 2 as number is b", Reply(0x11, 0, 0x02, 0, 2, 1, 1, 2), 0x00110002, 0x01120062,
     0},
    {"non-letter dropped", Reply(0x11, 0, 0x02, 0, 0x05, '1', '0', '0'), 0x00110002, 0x01000000, 0},
    {"bit 6 of byte 11 is the flag", Reply(0x11, 0, 0x02, 0x40, 0, 1, 0, 0), 0x00110002, 0x01000000,
     1},
    {"family 0, 16-bit member", Reply(0, 0x40, 0x34, 0x12, 0, 1, 0, 0), 0x1234, 0x01000000, 0},
    {"family 3 old firmware flagged", Reply(3, 0, 0x02, 0, 0, 1, 0, 0), 0x30002, 0x01000000, 1},
    {"family 3 newer firmware not flagged", Reply(3, 0, 0x02, 0, 0, 1, 0, 1), 0x30002, 0x01010000,
     0},
    {"family 3 version zero not flagged", Reply(3, 0, 0x05, 0x40, 0, 0, 0, 0), 0x30005, 0, 0},
    {"family 3 member 6 up to 0.29", Reply(3, 0, 0x06, 0, 0, 0, 2, 9), 0x30006, 0x290000, 1},
    {"family 3 member 6 above 0.29", Reply(3, 0, 0x06, 0, 0, 0, 3, 0), 0x30006, 0x300000, 0},
    {"family 3 member 3 strictly below 1.0", Reply(3, 0, 0x03, 0, 0, 1, 0, 0), 0x30003, 0x01000000,
     0},
    {"family 3 member 3 at 0.99", Reply(3, 0, 0x03, 0, 0, 0, 9, 9), 0x30003, 0x990000, 1},
    {"family 7 member 1 as 1.12b becomes member 2", Reply(7, 0, 0x01, 0x40, 2, 1, 1, 2), 0x70002,
     0x01120062, 1},
    {"family 7 member 1 as 1.14b becomes member 6", Reply(7, 0, 0x01, 0x40, 2, 1, 1, 4), 0x70006,
     0x01140062, 1},
    {"family 7 without bit 6 keeps member 1", Reply(7, 0, 0x01, 0, 2, 1, 1, 2), 0x70001, 0x01120062,
     0},
};

TEST(IdentityReply, Decoding) {
    for (const auto& c : kIdentityCases) {
        SCOPED_TRACE(c.name);
        const _TvMIDI_DEVICE d = TvMIDIDeviceIO::DecodeIdentityReply(c.reply.data());
        EXPECT_EQ(d.kind, kTvMIDIDeviceKindIdentity);
        EXPECT_EQ(d.identity, c.identity);
        EXPECT_EQ(d.version, c.version);
        EXPECT_EQ(d.flag, c.flag);
    }
}

class IdentityInput : public RingFixture {};

// The collector is registered for everything, so its staying empty shows that identity replies are
// taken out before routing and reach the application only as an event.
TEST_F(IdentityInput, ReplyIsAnnouncedAndNotRouted) {
    const Bytes reply = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x01, 0x0C, 0x11,
                         0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0xF7};
    EXPECT_EQ(Feed(reply), kTvOK);
    EXPECT_TRUE(m_collector.messages.empty());
    ASSERT_EQ(m_events.events.size(), 1u);
    const auto& e = m_events.events[0];
    EXPECT_EQ(e.type, kTvMIDIEventDeviceIdentified);
    // 268 is 0x010C, the value of the reply's bytes 6 and 7 (1 * 256 + 12).
    EXPECT_EQ(e.a, 268);
    EXPECT_EQ(e.b, 0x00110002);
    EXPECT_EQ(e.c, 0x01000000);
    EXPECT_EQ(e.h, 1);
    // A reply of another maker, or a cut one, is not an identity reply of ours.
    EXPECT_EQ(Feed({0xF0, 0x7E, 0x00, 0x06, 0x02, 0x43, 0x01, 0x0C, 0x11, 0x00, 0x02, 0x00, 0x00,
                    0x01, 0x00, 0x00, 0xF7}),
              kTvOK);
    // This one carries the right maker bytes but ends after 12 bytes, before any version, so it
    // must be ignored instead of decoded.
    EXPECT_EQ(Feed({0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x01, 0x0C, 0x11, 0x00, 0x02, 0xF7}),
              kTvOK);
    EXPECT_EQ(m_events.events.size(), 1u);
}

} // namespace

// ---- Sending and discovery over scripted ports -----------------------------------------------

namespace {

const Bytes kIdentityRequest = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

// A complete 17-byte reply as a device sends it, with the high bytes and the version letter at 0.
Bytes IdentityReplyMessage(std::uint8_t family, std::uint8_t member, std::uint8_t major,
                           std::uint8_t minorTens, std::uint8_t minorUnits) {
    Bytes reply = Reply(family, 0, member, 0, 0, major, minorTens, minorUnits);
    reply.push_back(0xF7);
    return reply;
}

const Bytes kDravikReply = IdentityReplyMessage(0x11, 0x02, 1, 0, 0);

// A family 3 message with its function in byte 5 and a value of 1 for on or 0 for off.
Bytes Forwarding(std::uint8_t function, std::uint8_t value) {
    return {0xF0, 0x00, 0x01, 0x0C, 0x03, function, value, 0xF7};
}

class ScriptedPorts : public ::testing::Test {
protected:
    ScriptedPorts() : m_io(0x20000) {}
    void SetUp() override {
        (void)m_io.SetPorts(&m_out, &m_in);
        m_io.AddAppEventCallback(&AppEvents::OnEvent, &m_events);
        m_io.SetSendTimeout(50);
    }
    // Answers the n-th identity request (counting from 0) with the given replies.
    void AnswerIdentityRequests(std::vector<std::vector<Bytes>> answers) {
        // Runs inside SendLong, so the replies have arrived before the send returns. The answers
        // and the counter live in the lambda, so calling this function again starts over at the
        // first answer.
        m_out.m_respond = [this, answers, n = std::size_t{0}](const Bytes& sent) mutable {
            // Other messages, such as the forwarding switches, return here without using up an
            // answer. Requests beyond the list get no reply, which a test sees as a silent device.
            if (sent != kIdentityRequest || n >= answers.size())
                return;
            for (const auto& reply : answers[n])
                m_in.Deliver(reply);
            ++n;
        };
    }
    // Lists the identities in the order of the device list, so comparisons with it also check the
    // order in which devices were recorded.
    std::vector<std::uint32_t> Identities() const {
        std::vector<std::uint32_t> ids;
        _TvMIDI_DEVICE record;
        for (std::uint32_t i = 0; i < m_io.GetDeviceCount(); ++i)
            ids.push_back(m_io.GetDeviceRecord(record, i).identity);
        return ids;
    }

    // The ports are declared before m_io, so they are destroyed after it and the pointers given to
    // SetPorts stay valid for its whole life.
    ScriptedOutPort m_out;
    ScriptedInPort m_in;
    TvMIDIDeviceIO m_io;
    AppEvents m_events;
};

TEST_F(ScriptedPorts, SendSysExRetriesABusyPortUntilTheTimeout) {
    ASSERT_EQ(m_io.Start(), kTvOK);
    m_out.m_busy = true;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(m_io.SendSysEx(kRequest.data(), 8, 60), kTvMIDIErrTimeout);
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(elapsed, std::chrono::milliseconds(55));
    // With a limit of 60 ms and a step of 10 ms, sends happen at about 0, 10, 20, 30, 40 and 50
    // ms, which makes six. Start sent nothing for an empty device list, so all of them belong to
    // SendSysEx.
    EXPECT_EQ(m_out.m_sendCalls, 6) << "one send per 10 ms step";
    EXPECT_TRUE(m_out.m_sent.empty());
}

TEST_F(ScriptedPorts, SendSysExResults) {
    // SetPorts alone does not open the ports; that is left to Start.
    EXPECT_EQ(m_io.SendSysEx(kRequest.data(), 8, 50), kTvMIDIErrNotOpen) << "not started";
    ASSERT_EQ(m_io.Start(), kTvOK);
    // Three refusals and then success: the fourth attempt is the one recorded, so m_sent holds the
    // message once and not once per attempt.
    m_out.m_busyCalls = 3;
    EXPECT_EQ(m_io.SendSysEx(kRequest.data(), 8, 0), kTvOK) << "timeout 0 waits for the port";
    EXPECT_EQ(m_out.m_sent, std::vector<Bytes>{kRequest});
    m_out.m_result = kTvMIDIErrNoDevice;
    EXPECT_EQ(m_io.SendSysEx(kRequest.data(), 8, 50), kTvMIDIErrNoDevice);
    TvMIDIDeviceIO noPorts(64);
    EXPECT_EQ(noPorts.SendSysEx(kRequest.data(), 8, 50), kTvMIDIErrNotOpen);
    const std::uint8_t programChange[4] = {0xC5, 0x01, 0, 0};
    EXPECT_EQ(noPorts.SendShort(programChange), kTvMIDIErrNotOpen);
}

TEST_F(ScriptedPorts, DiscoverFindsTheController) {
    ASSERT_EQ(m_io.Start(), kTvOK);
    AnswerIdentityRequests({{kDravikReply}});
    EXPECT_EQ(m_io.Discover(20), kTvOK);
    ASSERT_EQ(m_io.GetDeviceCount(), 1u);
    _TvMIDI_DEVICE record;
    m_io.GetSelectedRecord(record);
    EXPECT_EQ(record.kind, kTvMIDIDeviceKindIdentity);
    EXPECT_EQ(record.identity, 0x00110002u);
    EXPECT_EQ(record.version, 0x01000000u);
    EXPECT_EQ(m_out.m_sent, std::vector<Bytes>{kIdentityRequest}) << "no family 3 or 7 messages";
    ASSERT_EQ(m_events.events.size(), 2u);
    EXPECT_EQ(m_events.events[0].type, kTvMIDIEventDiscoveryStarted);
    EXPECT_EQ(m_events.events[1].type, kTvMIDIEventDeviceIdentified);
    // A restart sends the controller nothing either.
    ASSERT_EQ(m_io.Start(), kTvOK);
    EXPECT_EQ(m_out.m_sent.size(), 1u);
    // Index 1 is past the only device. The record still holds the device read above, so the call
    // has to reset it to kind 0 and identity kTvMIDIAny.
    EXPECT_EQ(m_io.GetDeviceRecord(record, 1).identity, kTvMIDIAny);
    EXPECT_EQ(record.kind, 0u);
}

TEST_F(ScriptedPorts, DiscoverFailures) {
    EXPECT_EQ(m_io.Discover(20), kTvMIDIErrNotOpen) << "ports not open";
    ASSERT_EQ(m_io.Start(), kTvOK);
    EXPECT_EQ(m_io.Discover(20), kTvMIDIErrTimeout) << "nobody answers";
    EXPECT_EQ(m_io.GetDeviceCount(), 0u);
    // The result is the same as when nobody answers, although here the request never left the
    // port. A failure other than busy, tested next, is passed on as it is.
    m_out.m_busy = true;
    EXPECT_EQ(m_io.Discover(20), kTvMIDIErrTimeout) << "the request cannot be sent";
    m_out.m_busy = false;
    m_out.m_result = kTvMIDIErrNoDevice;
    EXPECT_EQ(m_io.Discover(20), kTvMIDIErrNoDevice);
}

TEST_F(ScriptedPorts, DiscoverEndsEarlyOnThePortsOfTheMakersOtherDevices) {
    ASSERT_EQ(m_io.Start(), kTvOK);
    // With this flag the first reply ends the wait. The allowed wait is 20 s and the check below
    // demands less than 10 s, leaving a wide margin for a slow machine.
    m_out.m_flags = 0x2;
    AnswerIdentityRequests({{kDravikReply}});
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(m_io.Discover(20000), kTvOK);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
}

TEST_F(ScriptedPorts, DiscoverEndsSoonAfterTheControllerAnswered) {
    ASSERT_EQ(m_io.Start(), kTvOK);
    AnswerIdentityRequests({{kDravikReply}});
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(m_io.Discover(20000), kTvOK);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10))
        << "the quiet period, not the whole wait";
    EXPECT_EQ(Identities(), std::vector<std::uint32_t>{0x00110002});
}

// A second device on the same ports answers from its own thread, after the first: within the
// quiet period it is found, later it is not; the whole wait stays the bound for a device that
// keeps answering late.
TEST_F(ScriptedPorts, DiscoverWaitsTheQuietPeriodForASecondDevice) {
    struct Case {
        const char* name;
        // secondAfter counts from the first reply. With a quiet period of 1 s a second reply after
        // 20 ms is found; with the two swapped it comes too late. In the last case the quiet
        // period would allow it, but the 100 ms bound ends the wait first.
        std::chrono::milliseconds quiet, secondAfter;
        std::uint32_t timeoutMs;
        std::vector<std::uint32_t> identities;
    };
    const Bytes pellorReply = IdentityReplyMessage(0x11, 0x01, 1, 0, 0);
    const Case cases[] = {
        {"within the quiet period",
         std::chrono::seconds(1),
         std::chrono::milliseconds(20),
         20000,
         {0x00110002, 0x00110001}},
        {"after it", std::chrono::milliseconds(20), std::chrono::seconds(1), 20000, {0x00110002}},
        {"after the whole wait",
         std::chrono::seconds(30),
         std::chrono::seconds(1),
         100,
         {0x00110002}},
    };
    ASSERT_EQ(m_io.Start(), kTvOK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_io.SetDiscoveryQuiet(c.quiet);
        std::thread second;
        m_out.m_respond = [&](const Bytes& sent) {
            if (sent != kIdentityRequest)
                return;
            m_in.Deliver(kDravikReply);
            // Assigned only once per case, because family 0x11 replies lead to no second identity
            // request. Assigning to a thread that is still joinable would end the program.
            second = std::thread([&] {
                std::this_thread::sleep_for(c.secondAfter);
                m_in.Deliver(pellorReply);
            });
        };
        EXPECT_EQ(m_io.Discover(c.timeoutMs), kTvOK);
        EXPECT_EQ(Identities(), c.identities);
        // Waits until the late reply has been delivered, so it cannot land in the next case's
        // discovery. The thread also refers to c, which has to outlive it.
        second.join();
        // The responder refers to second and c, which go out of scope at the end of this pass.
        m_out.m_respond = nullptr;
    }
}

// answers holds the replies to the first, second and later identity requests, and sent the full
// traffic in order. In the first case the family 3 device reports 2.04, so forwarding is turned on
// (0F, then 10), a second request finds family 7, and forwarding is turned off in reverse order.
// With 2.03 discovery stops after one request.
struct SecondStageCase {
    const char* name;
    std::vector<std::vector<Bytes>> answers;
    std::vector<std::uint32_t> identities;
    std::vector<Bytes> sent;
};

// clang-format off
const SecondStageCase kSecondStageCases[] = {
    {"family 3 with new firmware asks for family 7 through forwarding",
     {{IdentityReplyMessage(3, 0x00, 2, 0, 4)}, {IdentityReplyMessage(7, 0x03, 1, 0, 0)}},
     {0x30000, 0x70003},
     {kIdentityRequest, Forwarding(0x0F, 1), Forwarding(0x10, 1),
      kIdentityRequest, Forwarding(0x10, 0), Forwarding(0x0F, 0)}},
    {"family 3 with old firmware asks nothing more",
     {{IdentityReplyMessage(3, 0x08, 2, 0, 3)}}, {0x30008}, {kIdentityRequest}},
    {"family 3 member 0 without version becomes member 3",
     {{IdentityReplyMessage(3, 0x00, 0, 0, 0)}}, {0x30003}, {kIdentityRequest}},
    {"family 7 asks for family 3 with forwarding off, then turns it on",
     {{IdentityReplyMessage(7, 0x01, 1, 0, 0)}, {IdentityReplyMessage(3, 0x09, 2, 1, 0)}},
     {0x70001, 0x30009},
     {kIdentityRequest, Forwarding(0x10, 0), Forwarding(0x0F, 0),
      kIdentityRequest, Forwarding(0x0F, 1), Forwarding(0x10, 1)}},
    {"family 7 alone leaves forwarding off",
     {{IdentityReplyMessage(7, 0x01, 1, 0, 0)}}, {0x70001},
     {kIdentityRequest, Forwarding(0x10, 0), Forwarding(0x0F, 0), kIdentityRequest}},
    {"both families found: nothing more",
     {{IdentityReplyMessage(3, 0x00, 2, 0, 4), IdentityReplyMessage(7, 0x01, 1, 0, 0)}},
     {0x30000, 0x70001}, {kIdentityRequest}},
};
// clang-format on

TEST_F(ScriptedPorts, DiscoverSecondStageForFamilies3And7) {
    for (const auto& c : kSecondStageCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_io.Start(), kTvOK);
        // Start may itself send a forwarding message when the previous case left a family 3 device
        // in the list, so the record is cleared after it and before Discover.
        m_out.m_sent.clear();
        AnswerIdentityRequests(c.answers);
        EXPECT_EQ(m_io.Discover(20), kTvOK);
        EXPECT_EQ(Identities(), c.identities);
        EXPECT_EQ(m_out.m_sent, c.sent);
    }
}

TEST_F(ScriptedPorts, StartTurnsForwardingOffForAFamily3Device) {
    ASSERT_EQ(m_io.Start(), kTvOK);
    AnswerIdentityRequests({{IdentityReplyMessage(3, 0x08, 2, 0, 3)}});
    EXPECT_EQ(m_io.Discover(20), kTvOK);
    // Drops what Discover sent, so the comparison below sees only the traffic of the second Start.
    m_out.m_sent.clear();
    ASSERT_EQ(m_io.Start(), kTvOK);
    EXPECT_EQ(m_out.m_sent, std::vector<Bytes>{Forwarding(0x0F, 0)});
}

TEST_F(ScriptedPorts, QueryIdentitiesAndCheckPresence) {
    ASSERT_EQ(m_io.Start(), kTvOK);
    TvArray<std::uint32_t> wanted;
    _TvMIDI_DEVICE record;
    // An empty list of wanted identities is a bad argument, refused without waiting for a reply.
    EXPECT_EQ(m_io.QueryIdentities(wanted, record, 20), kTvErrBadArgument);
    EXPECT_EQ(m_io.CheckPresence(20), kTvErrBadArgument) << "no device selected";

    // Discover uses the first answer, the first CheckPresence the second, and the empty third
    // entry leaves the last check without a reply.
    AnswerIdentityRequests({{kDravikReply}, {kDravikReply}, {}});
    ASSERT_EQ(m_io.Discover(20), kTvOK);
    EXPECT_EQ(m_io.CheckPresence(1000), kTvOK);
    EXPECT_EQ(m_io.CheckPresence(20), kTvMIDIErrTimeout) << "the controller went silent";

    // Wanted identities are tried in their order, whatever order the replies came in.
    AnswerIdentityRequests({{IdentityReplyMessage(0x11, 0x01, 1, 0, 0), kDravikReply}});
    wanted.Add(0x00110002);
    wanted.Add(0x00110001);
    EXPECT_EQ(m_io.QueryIdentities(wanted, record, 1000), kTvOK);
    // The Pellor reply came first, but 0x00110002 was added to wanted first and wins.
    EXPECT_EQ(record.identity, 0x00110002u);

    // On the maker's other ports any reply ends the wait, but only a wanted one is a match.
    m_out.m_flags = 0x2;
    AnswerIdentityRequests({{IdentityReplyMessage(0x11, 0x01, 1, 0, 0)}});
    wanted.RemoveAll();
    wanted.Add(0x00110002);
    // The reply ended the wait but was not the wanted one, so the result is no device, not a
    // timeout.
    EXPECT_EQ(m_io.QueryIdentities(wanted, record, 1000), kTvMIDIErrNoDevice);
}

} // namespace

// ---- Ports made by name ----------------------------------------------------------------------

namespace {

TEST(PortsByName, OwnedPortsComeFromThePreferredSystemAndGoBackToIt) {
    ASSERT_EQ(TvMIDISysStartup(), kTvOK);
    TvMIDISysSetPreferredKind(kTvMIDISysLoopback);
    ITvMIDISys* system = TvMIDISysAcquire(kTvMIDISysLoopback);
    ASSERT_NE(system, nullptr);
    TvMIDISys_Loopback* loopback = TvMIDISys_Loopback::FromSystem(system);
    ASSERT_EQ(loopback->AddPair("Dravik:Dravik MIDI 1"), kTvOK);
    {
        // The inner scope destroys the device I/O, and with it any ports it owns, before
        // TvMIDISysShutdown below.
        TvMIDIDeviceIO io(256);
        (void)io.OpenPortsByName("Dravik:Dravik MIDI 1", "Dravik:Dravik MIDI 1");
        ASSERT_TRUE(io.GetOutPort() && io.GetInPort());
        TvStringEx name;
        io.GetOutPort()->GetName(name);
        EXPECT_EQ(name, "Dravik:Dravik MIDI 1");
        EXPECT_EQ(io.Start(), kTvOK);
        // The system outlives our own reference while the device I/O owns ports of it.
        TvMIDISysRelease(system);
        const Bytes sent = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x00, 0xF7};
        // Our own reference is already gone, so this send works only if the owned ports keep the
        // loopback system alive. From here on loopback must not be used through our pointer.
        EXPECT_EQ(io.SendSysEx(sent.data(), 8, 100), kTvOK);

        (void)io.OpenPortsByName("Nobody:Nothing", "");
        // Names that match nothing still replace the ports opened before: both pointers become
        // null and Start reports a missing device instead of going on with the old ports.
        EXPECT_EQ(io.GetOutPort(), nullptr);
        EXPECT_EQ(io.GetInPort(), nullptr);
        EXPECT_EQ(io.Start(), kTvMIDIErrNoDevice);
        (void)io.ClosePorts();
    }
    // The preferred kind belongs to the process, not to this device I/O, so leaving it on loopback
    // would carry over into later tests.
    TvMIDISysSetPreferredKind(kTvMIDISysALSA);
    TvMIDISysShutdown();
}

} // namespace
