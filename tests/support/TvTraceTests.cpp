// qst:tsan
// The trace: sinks, the console, the hex dump's line format, and dumps from several threads.
#include "support/TvTrace.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "support/TvAssertion.h"
#include "support/TvTraceSinkStream.h"

namespace {

// Keeps a text and its level at the same index, added under one lock because several threads may
// write. Writes and Levels return copies, so a test can go through them without holding the lock.
class RecordingSink : public TvTraceSink {
public:
    void Write(const char* text, int level) override {
        std::lock_guard lock(m_mutex);
        m_writes.emplace_back(text);
        m_levels.push_back(level);
    }
    std::vector<std::string> Writes() {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }
    std::vector<int> Levels() {
        std::lock_guard lock(m_mutex);
        return m_levels;
    }
    std::string All() {
        std::string all;
        for (const auto& w : Writes())
            all += w;
        return all;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_writes;
    std::vector<int> m_levels;
};

class TraceTest : public ::testing::Test {
protected:
    // The trace is given the sink's address, so TearDown has to take it out before the fixture is
    // destroyed.
    void SetUp() override { TvTraceAddSink(&m_sink); }
    void TearDown() override { TvTraceRemoveSink(&m_sink); }
    RecordingSink m_sink;
};

// Sixteen upper-case hex digits with leading zeros: 0x7F00AB12 gives (000000007F00AB12) and a
// space.
std::string AddressLine(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "(%016" PRIXPTR ") ", reinterpret_cast<std::uintptr_t>(p));
    return text;
}

// A missing byte takes three spaces, the width of two hex digits and the space after them.
std::string Fillers(int n) {
    return std::string(static_cast<std::size_t>(3 * n), ' ');
}

std::vector<std::uint8_t> Letters(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
    return bytes;
}

const std::string kSixteenGroups = "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ";

} // namespace

// A hex line holds the offset, the byte groups, fillers, a space and the text, with a dot for
// bytes such as 00 and FF. A line of n bytes has 16 - n fillers, so 4 bytes need 12. Length 0 is
// the exception: it has 15, not 16.
TEST_F(TraceTest, HexDumpLines) {
    const std::vector<std::uint8_t> example = {0x48, 0x69, 0x00, 0xFF};
    const std::vector<std::uint8_t> sixteen = Letters(16), seventeen = Letters(17);
    // A title of 254 bytes is still printed, while 255 bytes are already too long and give the
    // default title, as does a null title.
    const std::string longTitle(300, 't'), title254(254, 'u'), title255(255, 'v');
    struct Case {
        const char* name;
        const char* title;
        const std::vector<std::uint8_t>* data;
        std::size_t length;
        std::vector<std::string> writes; // after the address line
    };
    // clang-format off
    const Case kCases[] = {
        {"16 bytes: one line, no padding",
         "sixteen", &sixteen, 16, {"sixteen\n", "0000: " + kSixteenGroups + " ABCDEFGHIJKLMNOP\n"}},
        {"17 bytes: a second line at 0010 with one group and 15 fillers",
         "seventeen", &seventeen, 17,
         {"seventeen\n", "0000: " + kSixteenGroups + " ABCDEFGHIJKLMNOP\n",
          "0010: 51 " + Fillers(15) + " Q\n"}},
        {"length 0: one line of 15 fillers",
         "empty", &sixteen, 0, {"empty\n", "0000: " + Fillers(15) + " \n"}},
        {"a 300-byte title",
         longTitle.c_str(), &example, 4,
         {"Buffer dump:\n", "0000: 48 69 00 FF " + Fillers(12) + " Hi..\n"}},
        {"a 255-byte title",
         title255.c_str(), &example, 0, {"Buffer dump:\n", "0000: " + Fillers(15) + " \n"}},
        {"a 254-byte title is kept",
         title254.c_str(), &example, 0, {title254 + "\n", "0000: " + Fillers(15) + " \n"}},
        {"no title",
         nullptr, &example, 4, {"Buffer dump:\n", "0000: 48 69 00 FF " + Fillers(12) + " Hi..\n"}},
        {"no data", "nothing", nullptr, 4, {"nothing\n", "<null>\n"}},
    };
    // clang-format on
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The fixture's sink is taken out so that it does not record the cases too. Later rounds
        // and TearDown repeat the call, so removing a sink that is not registered must do no harm.
        TvTraceRemoveSink(&m_sink);
        RecordingSink sink;
        TvTraceAddSink(&sink);
        const void* data = c.data ? c.data->data() : nullptr;
        TraceHexDump(c.title, data, c.length);
        TvTraceRemoveSink(&sink);
        std::vector<std::string> writes = sink.Writes();
        ASSERT_FALSE(writes.empty());
        // The address changes from run to run, so this line is checked apart from the table and
        // then dropped.
        EXPECT_EQ(writes.front(), AddressLine(data));
        writes.erase(writes.begin());
        EXPECT_EQ(writes, c.writes);
        for (int level : sink.Levels())
            EXPECT_EQ(level, kTvTraceNormal);
    }
}

TEST_F(TraceTest, OffsetsOfLaterLinesAreLowerCaseHex) {
    // The vector holds 0xB5 = 181 bytes of value 0x7F. That is 11 full lines and one of 5 bytes,
    // 12 in all, and the last starts at 11 * 16 = 176 = 0xb0. Offsets use lower-case digits, bytes
    // upper-case ones.
    const std::vector<std::uint8_t> bytes(0xB5, 0x7F);
    TraceHexLines(bytes.data(), bytes.size());
    const auto writes = m_sink.Writes();
    ASSERT_EQ(writes.size(), 12u);
    EXPECT_EQ(writes[10].substr(0, 6), "00a0: ");
    EXPECT_EQ(writes[11], "00b0: 7F 7F 7F 7F 7F " + Fillers(11) + " .....\n");
}

TEST_F(TraceTest, SinksGetEveryTextWithItsLevelUntilRemoved) {
    RecordingSink second;
    TvTraceAddSink(&second);
    // The second add must have no effect, or this sink would record each text twice.
    TvTraceAddSink(&second); // once only
    EXPECT_TRUE(TvTraceIsOn());
    Trace("good\n", kTvTraceGood);
    TraceFormat(kTvTraceError, "%s %d\n", "bad", 7);
    TvTraceRemoveSink(&second);
    Trace("after\n");
    EXPECT_EQ(second.Writes(), (std::vector<std::string>{"good\n", "bad 7\n"}));
    EXPECT_EQ(second.Levels(), (std::vector<int>{kTvTraceGood, kTvTraceError}));
    EXPECT_EQ(m_sink.Writes(), (std::vector<std::string>{"good\n", "bad 7\n", "after\n"}));

    TvTraceRemoveSink(&m_sink);
    // With no sink and no console the trace is off, and texts sent now are dropped, not kept for
    // later: after the sink is added again its count is still 3.
    EXPECT_FALSE(TvTraceIsOn());
    Trace("into nothing\n");
    TraceHexDump("nothing", "abc", 3);
    TvTraceAddSink(&m_sink);
    EXPECT_EQ(m_sink.Writes().size(), 3u);
}

TEST(Trace, ConsoleShowsTheLevelAsAColour) {
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    TvTraceSetConsole(console);
    Trace("plain ", kTvTraceNormal);
    Trace("green ", kTvTraceGood);
    Trace("red", kTvTraceError);
    // The console is unset before the file is closed, so the trace does not keep a closed stream.
    TvTraceSetConsole(nullptr);
    EXPECT_FALSE(TvTraceIsOn());
    std::rewind(console);
    char text[256] = {};
    const std::size_t read = std::fread(text, 1, sizeof text - 1, console);
    std::fclose(console);
    EXPECT_EQ(std::string(text, read),
              "\033[37mplain \033[0m\033[32mgreen \033[0m\033[31mred\033[0m");
}

TEST(Trace, StreamSinkWritesPlainText) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    TvTraceSinkStream sink(stream);
    TvTraceAddSink(&sink);
    Trace("one ", kTvTraceError);
    // The first text has no newline, so the dump follows on the same line. The sink ignores the
    // level, and no colour codes appear even for an error.
    TraceHexLines("QST", 3);
    TvTraceRemoveSink(&sink);
    std::rewind(stream);
    char text[256] = {};
    const std::size_t read = std::fread(text, 1, sizeof text - 1, stream);
    std::fclose(stream);
    EXPECT_EQ(std::string(text, read), "one 0000: 51 53 54 " + Fillers(13) + " QST\n");
}

// A range that cannot be read is reported, not read: with a mode that lets the program go on,
// the dump stops after its title.
TEST_F(TraceTest, UnreadableDumpIsReportedAndNotRead) {
    const long page = sysconf(_SC_PAGESIZE);
    // The page has no access rights, so reading a single byte of it would raise a signal and end
    // the test program.
    void* guard = mmap(nullptr, static_cast<std::size_t>(page), PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(guard, MAP_FAILED);
    TvSetAssertionMode(2);
    TraceHexDump("guarded", guard, 16);
    // The mode is not tied to this test, so it is set back for those that run later.
    TvSetAssertionMode(kTvAssertShowAndExit);
    munmap(guard, static_cast<std::size_t>(page));
    EXPECT_EQ(m_sink.Writes(), (std::vector<std::string>{AddressLine(guard), "guarded\n"}));
}

// Dumps from several threads reach a sink whole, never line by line interleaved.
TEST_F(TraceTest, DumpsFromSeveralThreadsStayTogether) {
    // 40 bytes make three hex lines of 16, 16 and 8. With the address and the title a dump is 5
    // writes, so 4 * 25 * 5 = 500 are expected.
    constexpr int kThreads = 4, kDumps = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::vector<std::uint8_t> bytes(40, static_cast<std::uint8_t>('a' + t));
            for (int i = 0; i < kDumps; ++i)
                TraceHexDump("dump", bytes.data(), bytes.size());
        });
    }
    for (auto& thread : threads)
        thread.join();
    const auto writes = m_sink.Writes();
    ASSERT_EQ(writes.size(), static_cast<std::size_t>(kThreads * kDumps * 5));
    for (std::size_t i = 0; i < writes.size(); i += 5) {
        EXPECT_EQ(writes[i + 1], "dump\n");
        // The character before the newline is the last one of the text column, here the thread's
        // own letter. The three hex lines of a block must agree on it, or another thread's line
        // got in between. A line without a newline gives 0, which matches no letter.
        const char letter =
            writes[i + 2].back() == '\n' ? writes[i + 2][writes[i + 2].size() - 2] : 0;
        for (std::size_t k = 2; k < 5; ++k)
            EXPECT_EQ(writes[i + k][writes[i + k].size() - 2], letter) << i + k;
    }
}
