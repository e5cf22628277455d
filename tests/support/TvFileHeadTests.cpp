// qst:tsan
// The first bytes of a file within a deadline: regular files only, and a file system that never
// answers (a FUSE mount of the test's own) costs the deadline and holds nothing of the caller's,
// so a program whose read is stuck there still ends on SIGTERM.
#include "support/TvFileHead.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "common/StuckFileSystem.h"
#include "common/TempFolder.h"
#include "common/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kDeadlineMs = 300;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(TvFileHead, ReadsTheStartOfRegularFilesAndNothingElse) {
    const TempFolder temp("qst-head");
    const std::string& folder = temp.Path();
    std::ofstream(folder + "/patch.qst", std::ios::binary) << "QSTP and the rest";
    std::ofstream(folder + "/short.qst", std::ios::binary) << "QS";
    std::ofstream(folder + "/empty.qst", std::ios::binary);
    ASSERT_EQ(mkfifo((folder + "/fifo.qst").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        TvStatus status;
        std::string bytes;
    };
    const Case cases[] = {
        {"a patch", folder + "/patch.qst", kTvOK, "QSTP"},
        {"shorter than asked", folder + "/short.qst", kTvOK, "QS"},
        {"empty", folder + "/empty.qst", kTvOK, ""},
        {"missing", folder + "/gone.qst", kTvErrNotFound, ""},
        {"below a file", folder + "/patch.qst/x", kTvErrNotFound, ""},
        {"a folder", folder, kTvErrBadArgument, ""},
        {"a FIFO without a writer", folder + "/fifo.qst", kTvErrBadArgument, ""},
        {"a device", "/dev/zero", kTvErrBadArgument, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char bytes[4] = {'-', '-', '-', '-'};
        std::size_t got = 99;
        EXPECT_EQ(TvReadFileHead(TvStringEx(c.path.c_str()), bytes, sizeof bytes, 20000, &got),
                  c.status);
        EXPECT_EQ(std::string(bytes, got), c.bytes);
    }
}

class StuckReadTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!m_stuck.Start(&why))
            GTEST_SKIP() << "no FUSE mount here (" << why << ")";
    }
    TvStatus ReadStuck(std::uint32_t timeoutMs) {
        char bytes[4];
        std::size_t got = 0;
        return TvReadFileHead(TvStringEx(m_stuck.FilePath().c_str()), bytes, sizeof bytes,
                              timeoutMs, &got);
    }
    StuckFileSystem m_stuck;
};

TEST_F(StuckReadTest, AFileThatNeverAnswersCostsTheDeadlineOnce) {
    const auto start = Clock::now();
    EXPECT_EQ(ReadStuck(kDeadlineMs), kTvErrTimeout);
    EXPECT_GE(MsSince(start), kDeadlineMs);
    // Loose bound: it must not wait for the file system; the deadline is the point.
    EXPECT_LT(MsSince(start), 5000);
    EXPECT_TRUE(WaitUntil([&] { return m_stuck.UnansweredRequests() == 1; }));

    // While the helper waits there, the same file is not tried again: no second helper, and
    // no second wait, however long the caller would wait.
    const auto again = Clock::now();
    EXPECT_EQ(ReadStuck(20000), kTvErrTimeout);
    EXPECT_LT(MsSince(again), 5000);
    EXPECT_EQ(m_stuck.UnansweredRequests(), 1);

    // Once the file system is gone the helper ends, and the path is looked at afresh.
    const std::string path = m_stuck.FilePath();
    m_stuck.Stop();
    char bytes[4];
    std::size_t got = 0;
    EXPECT_TRUE(WaitUntil([&] {
        return TvReadFileHead(TvStringEx(path.c_str()), bytes, sizeof bytes, 20000, &got) ==
               kTvErrNotFound;
    }));
}

// The process that asked ends on SIGTERM although its helper stays stuck, and the helper holds
// none of its descriptors: the pipe that was its standard output closes with it.
TEST_F(StuckReadTest, TheProgramEndsOnSigtermWhileTheReadStaysStuck) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t program = fork();
    if (program == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        const bool timedOut = ReadStuck(kDeadlineMs) == kTvErrTimeout;
        (void)!write(1, timedOut ? "t" : "f", 1);
        for (;;)
            pause();
    }
    close(out[1]);
    char said = 0;
    pollfd p{out[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    ASSERT_EQ(read(out[0], &said, 1), 1);
    EXPECT_EQ(said, 't');
    ASSERT_EQ(m_stuck.UnansweredRequests(), 1) << "the helper is stuck in the file system";

    kill(program, SIGTERM);
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] { return waitpid(program, &status, WNOHANG) == program; }))
        << "the program did not end";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    EXPECT_EQ(read(out[0], &said, 1), 0) << "its output closed with it";
    close(out[0]);
}

} // namespace
