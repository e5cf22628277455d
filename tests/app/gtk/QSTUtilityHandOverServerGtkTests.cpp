// The running copy's hand-over server in GLib's main loop: a block from a copy of the user's
// own becomes the open-file event; a peer of another user, a malformed block and a connection
// that never sends are refused or dropped and post nothing.
#include "app/gtk/QSTUtilityHandOverServerGtk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>

#include "app/IQSTUtilityCommands.h"
#include "app/QSTUtilityAppShell.h"
#include "app/support/MockCommands.h"
#include "common/PrivateRuntimeFolder.h"
#include "common/TempFolder.h"
#include "common/UnprivilegedChild.h"
#include "common/WaitUntil.h"
#include "support/TvAppEventBlock.h"

namespace {

using testing::Return;

MATCHER_P(TextIs, text, "") {
    return std::string(arg.CStr()) == text;
}

// Builds the bytes a second copy would send to have a file opened. The event only takes a pointer
// to the text, so the string is a named local that lives until Build has returned the block.
std::vector<std::uint8_t> OpenFileBlock(const char* path) {
    const TvStringEx text(path);
    return TvAppEventBlock::Build(TvAppEvent(4, 0, 0, 0, 0, 0, 0, 0, &text));
}

// Runs the main loop until the work on the other thread is done.
template <class T> T Serve(std::future<T>& other) {
    // The server answers from the main loop of this very thread, so waiting on the future directly
    // would leave the client without an answer. Each round polls the future with a zero timeout
    // and then turns the loop once without blocking.
    WaitUntil(
        [&] { return other.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
        kTestPatience, [] { g_main_context_iteration(nullptr, FALSE); });
    return other.get();
}

class HandOverServerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_server.Start(), kTvOK);
        m_shell.SetCommands(&m_commands);
    }
    // The mock is declared after the shell and so destroyed before it; clearing the pointer here
    // keeps the shell from holding a dead object.
    void TearDown() override { m_shell.SetCommands(nullptr); }

    bool SendFromHere(const std::vector<std::uint8_t>& block) {
        // Send waits up to 5000 ms for the server's reply, so it runs on a second thread while
        // Serve turns the loop here. True needs both a successful exchange and a block the server
        // took.
        auto sent = std::async(std::launch::async, [&] {
            bool taken = false;
            return TvSucceeded(TvHandOver::Send(m_server.GetPath(), block, 5000, &taken)) && taken;
        });
        return Serve(sent);
    }

    PrivateRuntimeFolder m_runtime;
    QSTUtilityAppShell m_shell;
    testing::StrictMock<MockCommands> m_commands;
    // Declared last, so it is destroyed first, while the shell it refers to still exists.
    QSTUtilityHandOverServerGtk m_server{m_shell};
};

TEST_F(HandOverServerTest, ABlockOfTheUsersOwnBecomesTheOpenFileEvent) {
    EXPECT_EQ(m_server.GetPath(), m_runtime.Path() + "/QSTUTILITY.socket");
    EXPECT_TRUE(SendFromHere(OpenFileBlock("/home/u/handed over.qst")));
    // The event only waits in the shell at this point. The strict mock has no expectation yet, so
    // a command called before DrainEvents would fail the test.
    ASSERT_EQ(m_shell.GetWaitingEventCount(), 1u);
    EXPECT_CALL(m_commands, OpenFileEvent(TextIs("/home/u/handed over.qst")))
        .WillOnce(Return(true));
    m_shell.DrainEvents();
}

TEST_F(HandOverServerTest, MalformedBlocksAreRefusedAndPostNothing) {
    std::vector<std::uint8_t> shortBlock = OpenFileBlock("/x.qst");
    shortBlock.pop_back();
    std::vector<std::uint8_t> latin1 = OpenFileBlock("/tmp/caf\xC3\xA9.qst");
    // "/tmp/caf" fills offsets 0 to 7 of the text, so 8 and 9 are the two bytes of the UTF-8
    // accented letter. The lone 0xE9 followed by a dot is no valid UTF-8, while the block keeps
    // its length, so only the encoding is wrong.
    latin1[TvAppEventBlock::kTextOffset + 8] = '\xE9';
    latin1[TvAppEventBlock::kTextOffset + 9] = '.';
    EXPECT_FALSE(SendFromHere(shortBlock));
    EXPECT_FALSE(SendFromHere(latin1));
    EXPECT_FALSE(SendFromHere(std::vector<std::uint8_t>(TvHandOver::kMaxBlockSize + 1, 0)));
    EXPECT_EQ(m_shell.GetWaitingEventCount(), 0u);
    // The server still serves the next copy.
    EXPECT_TRUE(SendFromHere(OpenFileBlock("/x.qst")));
    EXPECT_EQ(m_shell.GetWaitingEventCount(), 1u);
    EXPECT_CALL(m_commands, OpenFileEvent(TextIs("/x.qst"))).WillOnce(Return(true));
    m_shell.DrainEvents();
}

TEST_F(HandOverServerTest, AConnectionThatSendsNothingIsDropped) {
    auto silent = std::async(std::launch::async, [&] {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_server.GetPath().c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return -2;
        // Bounds the wait for an answer: if none comes within 5 seconds, recv fails and the result
        // is -1, whereas -2 means the connection itself failed.
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // Filled with nines so that a 0 in the first byte can only have come from the server.
        std::uint8_t answer[4] = {9, 9, 9, 9};
        const ssize_t n = recv(fd, answer, sizeof answer, 0);
        close(fd);
        return n == 4 ? static_cast<int>(answer[0]) : -1;
    });
    EXPECT_EQ(Serve(silent), 0) << "told it was refused once its time was up";
    EXPECT_EQ(m_shell.GetWaitingEventCount(), 0u);
}

TEST(HandOverServer, APeerOfAnotherUserIsRefusedAndPostsNothing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run a client as another user";
    const TempFolder temp("qst-handover-open");
    const std::string& folder = temp.Path();
    chmod(folder.c_str(), 0755);
    QSTUtilityAppShell shell;
    QSTUtilityHandOverServerGtk server(shell);
    ASSERT_EQ(server.Start(folder + "/QSTUTILITY.socket"), kTvOK);
    // With the folder open to traversal and the socket writable by everyone, file permissions no
    // longer stop the other user, so the refusal has to come from the server itself.
    chmod(server.GetPath().c_str(), 0666);
    const std::vector<std::uint8_t> block = OpenFileBlock("/tmp/x.qst");
    auto other = std::async(std::launch::async, [&] {
        return RunUnprivileged([&] {
            // Starts as true so that the child exits with 0 only if Send cleared it.
            bool taken = true;
            const TvStatus status = TvHandOver::Send(server.GetPath(), block, 5000, &taken);
            return status == kTvOK && !taken ? 0 : 1;
        });
    });
    EXPECT_EQ(Serve(other), 0);
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u);
    server.Stop();
}

} // namespace
