// The hand-over socket: a block from the same user arrives byte for byte and is answered; a
// peer of another user, a short, oversized or malformed block and texts that are not UTF-8 are
// refused; a socket left by a copy that was killed does not block the next listener.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "common/PrivateRuntimeFolder.h"
#include "common/TempFolder.h"
#include "common/UnprivilegedChild.h"
#include "support/TvAppEventBlock.h"
#include "support/TvHandOverSocket.h"

namespace {

// The editor's open-file event; the support layer knows no event numbers of the program's.
constexpr std::uint32_t kOpenFileEvent = 4;

using Block = std::vector<std::uint8_t>;

// True when poll reports the descriptor, which includes a peer that has hung up; a timeout and a
// poll error both give false. The limit lets a test fail instead of hanging when nothing arrives.
bool WaitReadable(int fd, int timeoutMs = 5000) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

Block OpenFileBlock(const std::string& path) {
    // The braces matter: with parentheses around path this line would declare a function named
    // text. The event is given a pointer to text, which therefore has to live until Build returns.
    const TvStringEx text(std::string_view{path});
    return TvAppEventBlock::Build(TvAppEvent(kOpenFileEvent, 0, 0, 0, 0, 0, 0, 0, &text));
}

// The runtime folder is a member, so it exists before SetUp asks for the socket path that lies in
// it. The listener is declared last and is destroyed first, while the folder is still there.
class HandOverSocketTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TvSucceeded(TvHandOver::SocketPath("QSTUTILITY", &m_path)));
        ASSERT_TRUE(TvSucceeded(m_listener.Listen(m_path)));
    }

    // Sends block from another thread and lets the listener receive it; returns what Receive
    // said, with the received bytes in *received and the sender's view in *taken.
    TvStatus Exchange(const Block& block, bool answer, Block* received, bool* taken) {
        // Send waits for the listener's answer, so it cannot run on the thread that accepts and
        // answers; it would wait until its timeout.
        auto sender = std::async(std::launch::async, [&] {
            bool t = false;
            const TvStatus status = TvHandOver::Send(m_path, block, 5000, &t);
            return std::make_pair(status, t);
        });
        // Stays in place when any step of the chain below fails, so a test sees a timeout rather
        // than a status from an unrelated call.
        TvStatus status = kTvErrTimeout;
        TvHandOverConnection connection;
        if (WaitReadable(m_listener.GetDescriptor()) &&
            TvSucceeded(m_listener.Accept(&connection)) && WaitReadable(connection.GetDescriptor()))
            status = connection.Receive(received);
        // Answers after a refusal too, so the sender need not wait out its timeout. A block that
        // Receive rejected is answered with false whatever the test asked for.
        connection.Answer(answer && TvSucceeded(status));
        const auto [sendStatus, t] = sender.get();
        // The send status says that the exchange worked, not that the block was accepted. It is
        // kTvOK for refused blocks as well; the verdict is in taken.
        EXPECT_EQ(sendStatus, kTvOK);
        *taken = t;
        return status;
    }

    PrivateRuntimeFolder m_runtime;
    std::string m_path;
    TvHandOverListener m_listener;
};

TEST_F(HandOverSocketTest, TheSocketIsTheUsersOwnInTheRuntimeFolder) {
    EXPECT_EQ(m_path, m_runtime.Path() + "/QSTUTILITY.socket");
    struct stat st {};
    ASSERT_EQ(lstat(m_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string odd;
    // Dots, slashes and spaces become % and two hex digits, so "../a b" stays a single file name
    // and cannot lead out of the runtime folder.
    ASSERT_TRUE(TvSucceeded(TvHandOver::SocketPath("../a b", &odd)));
    EXPECT_EQ(odd, m_runtime.Path() + "/%2E%2E%2Fa%20b.socket");
    // A Unix socket address on Linux holds 108 bytes of path, so a name of 200 characters cannot
    // fit and is refused instead of being cut.
    EXPECT_EQ(TvHandOver::SocketPath(std::string(200, 'x'), &odd), kTvErrBadArgument);
}

TEST_F(HandOverSocketTest, ABlockOfTheSameUserArrivesByteForByteAndIsAnswered) {
    // The space and the two-byte character would show up any quoting or re-encoding on the way.
    const Block sent = OpenFileBlock("/home/user/My Patch \xC3\xA9.qst");
    Block received;
    bool taken = false;
    EXPECT_EQ(Exchange(sent, true, &received, &taken), kTvOK);
    EXPECT_EQ(received, sent);
    EXPECT_TRUE(taken);

    // The listener may refuse a well-formed block too; the sender learns it.
    EXPECT_EQ(Exchange(sent, false, &received, &taken), kTvOK);
    EXPECT_FALSE(taken);
}

// A name for the trace and a function that damages a well-formed block in place.
struct RefusedCase {
    const char* name;
    std::function<void(Block&)> spoil;
};

TEST_F(HandOverSocketTest, ShortOversizedAndMalformedBlocksAreRefused) {
    // The path row copies 14 bytes, 13 of text and the closing zero. Its 0xE9 announces a
    // three-byte UTF-8 sequence, but a dot follows.
    const RefusedCase kCases[] = {
        {"short by one byte", [](Block& b) { b.pop_back(); }},
        {"only the fixed part's first bytes", [](Block& b) { b.resize(24); }},
        {"oversized",
         [](Block& b) {
             // One more data byte than fits: the block is kMaxBlockSize + 1 bytes long. The size
             // field is set to match, so the length is at fault and not a disagreement between the
             // two.
             const std::uint32_t n = TvHandOver::kMaxBlockSize - TvAppEventBlock::kFixedSize + 1;
             b.assign(TvAppEventBlock::kFixedSize + n, 0);
             std::memcpy(&b[TvAppEventBlock::kDataSizeOffset], &n, 4);
         }},
        {"data size past the end", [](Block& b) { b[TvAppEventBlock::kDataSizeOffset] = 9; }},
        {"trailing bytes beyond the data", [](Block& b) { b.insert(b.end() - 4, 7, 0); }},
        {"no closing zero", [](Block& b) { b.back() = 1; }},
        {"text without terminator",
         [](Block& b) {
             // Fills the whole text field, leaving no zero within it to end the text.
             std::memset(&b[TvAppEventBlock::kTextOffset], 'a', TvAppEventBlock::kTextField);
         }},
        {"path that is not UTF-8",
         [](Block& b) { std::memcpy(&b[TvAppEventBlock::kTextOffset], "/tmp/caf\xE9.qst", 14); }},
        {"second text not UTF-8",
         [](Block& b) {
             // The second text field lies directly behind the first. C0 AF is an overlong form of
             // the slash, which UTF-8 forbids.
             b[TvAppEventBlock::kTextOffset + TvAppEventBlock::kTextField] = '\xC0';
             b[TvAppEventBlock::kTextOffset + TvAppEventBlock::kTextField + 1] = '\xAF';
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Block block = OpenFileBlock("/tmp/x.qst");
        c.spoil(block);
        // Checks the block directly, then through the socket. Send passes it on as it is, so the
        // refusal in the exchange has to come from the receiving side.
        EXPECT_EQ(TvHandOver::CheckBlock(block.data(), block.size()), kTvErrBadArgument);
        Block received;
        bool taken = true;
        EXPECT_EQ(Exchange(block, true, &received, &taken), kTvErrBadArgument);
        EXPECT_TRUE(received.empty());
        EXPECT_FALSE(taken);
    }
}

TEST_F(HandOverSocketTest, BlocksWithDataAreTakenUpToTheLimit) {
    TvAppEvent event(kOpenFileEvent);
    // Fills the block to exactly kMaxBlockSize, the largest size accepted; the oversized case
    // above is one byte longer.
    const std::vector<std::uint8_t> data(TvHandOver::kMaxBlockSize - TvAppEventBlock::kFixedSize,
                                         0x5A);
    event.SetData(data.data(), static_cast<std::uint32_t>(data.size()));
    const Block sent = TvAppEventBlock::Build(event);
    ASSERT_EQ(sent.size(), TvHandOver::kMaxBlockSize);
    Block received;
    bool taken = false;
    EXPECT_EQ(Exchange(sent, true, &received, &taken), kTvOK);
    EXPECT_EQ(received, sent);
}

TEST_F(HandOverSocketTest, APeerOfAnotherUserIsRefusedAndItsBlockDroppedUnseen) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run a client as another user";
    // The runtime folder is the user's alone; this socket lies where the other user can reach
    // it, so that only the peer check stands in the way.
    const TempFolder temp("qst-handover-open");
    const std::string& folder = temp.Path();
    // Lets other users pass through the folder. The socket needs its own chmod after Listen has
    // created it, since connecting to a Unix socket on Linux takes write permission on it.
    chmod(folder.c_str(), 0755);
    const std::string path = folder + "/QSTUTILITY.socket";
    TvHandOverListener open;
    ASSERT_TRUE(TvSucceeded(open.Listen(path)));
    chmod(path.c_str(), 0666);

    const Block block = OpenFileBlock("/tmp/x.qst");
    auto child = std::async(std::launch::async, [&] {
        // The client reports through its exit code: 0 means that the exchange went through and it
        // was told its block was not taken.
        return RunUnprivileged([&] {
            bool taken = true;
            const TvStatus status = TvHandOver::Send(path, block, 5000, &taken);
            return status == kTvOK && !taken ? 0 : 1;
        });
    });
    TvHandOverConnection connection;
    ASSERT_TRUE(WaitReadable(open.GetDescriptor()));
    ASSERT_TRUE(TvSucceeded(open.Accept(&connection)));
    ASSERT_TRUE(WaitReadable(connection.GetDescriptor()));
    Block received;
    EXPECT_EQ(connection.Receive(&received), kTvErrAccessDenied);
    EXPECT_TRUE(received.empty());
    connection.Answer(false);
    EXPECT_EQ(child.get(), 0) << "the other user's client was not told it was refused";
    open.Close();
}

TEST_F(HandOverSocketTest, AProbeIsAConnectionWithoutBlock) {
    auto probe = std::async(std::launch::async, [&] { return TvHandOver::Probe(m_path); });
    TvHandOverConnection connection;
    ASSERT_TRUE(WaitReadable(m_listener.GetDescriptor()));
    ASSERT_TRUE(TvSucceeded(m_listener.Accept(&connection)));
    // The probe succeeds by connecting alone; nothing has been received or answered at this point.
    EXPECT_TRUE(probe.get());
    // The connection turns readable because the peer closed it. Receive then finds the end without
    // a single byte and reports cancelled, which sets a probe apart from a malformed block.
    ASSERT_TRUE(WaitReadable(connection.GetDescriptor()));
    Block received;
    EXPECT_EQ(connection.Receive(&received), kTvErrCancelled);
    // Nothing waits once it is dealt with.
    EXPECT_EQ(m_listener.Accept(&connection), kTvErrTimeout);
}

TEST_F(HandOverSocketTest, NoListenerMeansNotFound) {
    m_listener.Close();
    struct stat st {};
    EXPECT_NE(lstat(m_path.c_str(), &st), 0) << "closing removes the socket";
    bool taken = true;
    // Without a listener Send fails at once with not found and still writes taken, which was
    // preset to true to show it.
    EXPECT_EQ(TvHandOver::Send(m_path, OpenFileBlock("/x.qst"), 1000, &taken), kTvErrNotFound);
    EXPECT_FALSE(taken);
    EXPECT_FALSE(TvHandOver::Probe(m_path));
}

TEST_F(HandOverSocketTest, ASocketLeftByAKilledCopyDoesNotBlockTheNextListener) {
    m_listener.Close();
    // Carries one byte from the child once it listens, so the kill cannot come before the socket
    // exists.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TvHandOverListener dying;
        const char ok = TvSucceeded(dying.Listen(m_path)) ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        // Keeps the child listening until SIGKILL, which cannot be caught, so no destructor runs
        // and the socket file stays behind.
        pause();
        // _exit skips destructors and exit handlers, so the child could not clean up the fixture's
        // folder that the parent still uses.
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    kill(pid, SIGKILL);
    // Waits until the process is gone and its listening descriptor closed; before that a probe
    // might still connect.
    waitpid(pid, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    struct stat st {};
    ASSERT_EQ(lstat(m_path.c_str(), &st), 0) << "the killed copy left its socket";
    // The file is there but nobody listens, and that is how a stale socket is told from one in
    // use.
    EXPECT_FALSE(TvHandOver::Probe(m_path));

    ASSERT_TRUE(TvSucceeded(m_listener.Listen(m_path)));
    Block received;
    bool taken = false;
    EXPECT_EQ(Exchange(OpenFileBlock("/x.qst"), true, &received, &taken), kTvOK);
    EXPECT_TRUE(taken);
}

TEST_F(HandOverSocketTest, AnythingButASocketAtThePathIsLeftAlone) {
    m_listener.Close();
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // Listen looks at the path.
    std::ofstream(m_path) << "not a socket";
    // Unlike the stale socket above, a regular file is not replaced: Listen fails and the contents
    // stay.
    EXPECT_EQ(m_listener.Listen(m_path), kTvErrAccessDenied);
    std::ifstream in(m_path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "not a socket");
}

} // namespace
