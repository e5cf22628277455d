// The single-instance rule between processes: a second start with a patch hands its absolute
// path to the running copy and asks it to the front; with no patch, a missing one, or a copy
// that does not answer, it says another copy runs. Each copy is a process of its own.
#include "app/QSTUtilitySingleInstance.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/QSTUtilityAppShell.h"
#include "common/PrivateRuntimeFolder.h"
#include "support/TvApp.h"
#include "support/TvAppEventBlock.h"
#include "support/TvExternalApp.h"
#include "support/TvHandOverSocket.h"

namespace {

namespace fs = std::filesystem;

// The running copy: holds the semaphore and, when it listens, writes "type path" for every
// block it takes, one line each, until it is killed.
pid_t StartRunningCopy(bool listens, int* lines) {
    // The pipe carries lines from the child to the test: the child keeps the write end, the parent
    // the read end.
    int up[2];
    if (pipe(up) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid != 0) {
        // With the parent's write end closed, the child holds the last one. If it dies early,
        // ReadLine sees the end of the pipe at once instead of waiting for its time limit.
        close(up[1]);
        *lines = up[0];
        return pid;
    }
    close(up[0]);
    TvApp app;
    const char* argv[] = {"qst-control"};
    // The child is a fork of the test runner, so it leaves through _exit, which skips the runner's
    // exit handlers and buffered output. No "ready" line is then sent, and Run fails.
    if (app.Init(1, argv, kTvQSTUtilityProgramId, nullptr, kTvQSTUtilitySemaphore, true) != kTvOK)
        _exit(1);
    std::string path;
    TvHandOverListener listener;
    // A copy that does not listen skips both socket calls but still reports ready, with the
    // semaphore already taken by Init.
    if (listens &&
        (TvFailed(TvHandOver::SocketPath("QSTUTILITY", &path)) || TvFailed(listener.Listen(path))))
        _exit(1);
    (void)!write(up[1], "ready\n", 6);
    for (;;) {
        pollfd p{listener.GetDescriptor(), POLLIN, 0};
        TvHandOverConnection connection;
        // The test on listens comes first, so a silent copy never polls or accepts. It sleeps in
        // pause and stays alive until it is killed.
        if (!listens || poll(&p, 1, -1) != 1 || TvFailed(listener.Accept(&connection))) {
            pause();
            continue;
        }
        pollfd q{connection.GetDescriptor(), POLLIN, 0};
        std::vector<std::uint8_t> block;
        TvAppEvent event;
        // A sender that connects but sends nothing within 5 seconds, or sends a block that does
        // not parse, is dropped without an answer, and the loop takes the next connection.
        if (poll(&q, 1, 5000) != 1 || TvFailed(connection.Receive(&block)) ||
            !TvAppEventBlock::Parse(block.data(), block.size(), &event))
            continue;
        // The answer goes out before the line is written, so the sender does not depend on the
        // test reading the pipe.
        connection.Answer(true);
        const std::string line =
            std::to_string(event.GetType()) + " " + event.GetS1()->CStr() + "\n";
        (void)!write(up[1], line.data(), line.size());
    }
}

// Reads one byte at a time, so text after the newline stays in the pipe for the next call. The 5
// second limit applies to each byte. On a timeout, an error or the end of the pipe it returns what
// it has, perhaps an empty string.
std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 5000) == 1 && read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// What a second start says, in a process of its own.
QSTUtilityInstance SecondStart(const std::vector<std::string>& paths) {
    const pid_t pid = fork();
    if (pid == 0) {
        QSTUtilityAppShell shell;
        // The result travels back as the exit status, which carries only 8 bits, so the enum
        // values must stay below 256.
        _exit(static_cast<int>(QSTUtilityClaimSingleInstance(shell, paths)));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status. It yields 99, a value that matches none of the
    // expected results.
    return static_cast<QSTUtilityInstance>(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
}

class SingleInstanceTest : public testing::Test {
protected:
    // Child processes inherit the current folder, so a second start can be given the relative name
    // "My Set.qst" and must make it absolute itself.
    void SetUp() override {
        m_folder = m_runtime.Path() + "/patches";
        fs::create_directories(m_folder);
        std::ofstream(m_folder + "/My Set.qst") << "QSTP";
        m_oldFolder = fs::current_path();
        fs::current_path(m_folder);
    }
    void TearDown() override {
        fs::current_path(m_oldFolder);
        // The guard matters: m_running is -1 when no copy was started, and kill with -1 would
        // signal every process the user may reach.
        if (m_running > 0) {
            kill(m_running, SIGKILL);
            waitpid(m_running, nullptr, 0);
            close(m_lines);
        }
    }
    // Waiting for "ready" ensures that the semaphore, and the socket if there is one, are in place
    // before a second start is tried.
    void Run(bool listens) {
        m_running = StartRunningCopy(listens, &m_lines);
        ASSERT_GT(m_running, 0);
        ASSERT_EQ(ReadLine(m_lines), "ready");
    }

    PrivateRuntimeFolder m_runtime;
    std::string m_folder;
    fs::path m_oldFolder;
    pid_t m_running = -1;
    int m_lines = -1;
};

TEST_F(SingleInstanceTest, TheFirstCopyRuns) {
    EXPECT_EQ(SecondStart({"My Set.qst"}), QSTUtilityInstance::kFirst);
}

TEST_F(SingleInstanceTest, ASecondStartHandsTheAbsolutePathOverAndAsksTheFirstToTheFront) {
    Run(true);
    // The missing file is skipped and the existing one still handed over, so one bad path does not
    // spoil the start.
    EXPECT_EQ(SecondStart({"missing.qst", "My Set.qst"}), QSTUtilityInstance::kHandedOver);
    // Two blocks arrive in a fixed order, the activation before the path. The activation has type
    // 0 and an empty text, which leaves the trailing space.
    EXPECT_EQ(ReadLine(m_lines), "0 ") << "the activation: a block of no event";
    EXPECT_EQ(ReadLine(m_lines), "4 " + m_folder + "/My Set.qst");
}

TEST_F(SingleInstanceTest, WithNothingToHandOverOrNoAnswerASecondStartSaysAnotherRuns) {
    Run(true);
    EXPECT_EQ(SecondStart({}), QSTUtilityInstance::kAnotherRuns);
    EXPECT_EQ(SecondStart({"missing.qst"}), QSTUtilityInstance::kAnotherRuns);
    TearDown();
    m_running = -1;
    Run(false); // up, but not listening (yet)
    EXPECT_EQ(SecondStart({"My Set.qst"}), QSTUtilityInstance::kAnotherRuns);
}

TEST(SingleInstanceMessage, TheParagraphsAndTheirLinuxWording) {
    const std::string another =
        QSTUtilitySingleInstanceMessage(QSTUtilityInstance::kAnotherRuns).CStr();
    EXPECT_EQ(another.find("Another instance of Tavrin QST Control is currently running.\n\n"), 0u);
    EXPECT_NE(another.find("another display or in another session"), std::string::npos);
    EXPECT_EQ(another.find("CTRL-ALT-DELETE"), std::string::npos);
    EXPECT_STREQ(QSTUtilitySingleInstanceMessage(QSTUtilityInstance::kFailed).CStr(),
                 "Tavrin QST Control failed to initialize.");
    // After a hand-over there is nothing to tell the user, so the text is empty.
    EXPECT_TRUE(QSTUtilitySingleInstanceMessage(QSTUtilityInstance::kHandedOver).IsEmpty());
}

} // namespace
