/*
 * Hands one block of bytes from one process to another over a Unix socket in the runtime folder
 * and returns a four-byte answer. The sender gets the name from SocketPath and calls Send, which
 * connects, sends and waits for the answer. The receiver calls Listen, Accept, Receive and Answer
 * in that order; Accept and Receive do not wait but return kTvErrTimeout when nothing has arrived.
 * The sockets keep message boundaries, so one send matches one recv and no framing is needed.
 */
#include "support/TvHandOverSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/TvRuntimeFolder.h"
#include "support/TvTrace.h"
#include "support/TvUtf8.h"

namespace {

constexpr int kBacklog = 8;

// Reads the low byte first: 01 02 00 00 is 513. The casts come before the shifts because a byte of
// 0x80 or more, promoted to int, would not fit after a shift by 24.
std::uint32_t GetU32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

bool IsPlainNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// "a/b" becomes "a%2Fb". The percent sign is itself escaped, as "%25", so different names stay
// different, and no slash can lead out of the runtime folder.
std::string EscapeName(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (IsPlainNameByte(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        }
    }
    return out;
}

bool MakeAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The >= leaves room for the terminating zero that memset has put there. A long path is
    // refused, since a shortened one would name another socket.
    if (path.empty() || path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

void SetTimeouts(int fd, std::uint32_t timeoutMs) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeoutMs / 1000);
    // 1500 ms becomes 1 s and 500000 us. A timeout of 0 gives a zero timeval, which these options
    // take as no limit.
    tv.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    // Connecting to a full backlog waits for the send timeout too.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// A connected client socket, or -1 with errno set.
int Connect(const std::string& path, std::uint32_t timeoutMs) {
    sockaddr_un address;
    if (!MakeAddress(path, &address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    SetTimeouts(fd, timeoutMs);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, which Send needs to tell a missing listener from other
        // failures.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool TextFieldsAreUtf8(const std::uint8_t* block) {
    for (std::size_t slot = 0; slot < 3; ++slot) {
        const char* field = reinterpret_cast<const char*>(block + TvAppEventBlock::kTextOffset +
                                                          TvAppEventBlock::kTextField * slot);
        // strnlen keeps the scan inside the field when the text fills it without a terminating
        // zero. Bytes after the first zero are not looked at.
        if (!Utf8IsValid(field, strnlen(field, TvAppEventBlock::kTextField)))
            return false;
    }
    return true;
}

} // namespace

namespace TvHandOver {

TvStatus SocketPath(const std::string& windowClass, std::string* path) {
    if (path == nullptr || windowClass.empty())
        return kTvErrBadArgument;
    std::string folder;
    const TvStatus status = TvGetRuntimeFolder(&folder);
    if (TvFailed(status))
        return status;
    std::string candidate = folder + "/" + EscapeName(windowClass) + ".socket";
    sockaddr_un address;
    // Checking the length here makes an overlong name a bad argument at once, instead of a
    // connection error later; *path stays untouched on failure.
    if (!MakeAddress(candidate, &address))
        return kTvErrBadArgument;
    *path = std::move(candidate);
    return kTvOK;
}

TvStatus CheckBlock(const std::uint8_t* block, std::size_t size) {
    using namespace TvAppEventBlock;
    if (block == nullptr || size < kFixedSize || size > kMaxBlockSize)
        return kTvErrBadArgument;
    // The stored data size must match the bytes received exactly, and the last four bytes must be
    // zero. The size test above keeps the subtraction from wrapping.
    if (GetU32(block + kDataSizeOffset) != size - kFixedSize || GetU32(block + size - 4) != 0)
        return kTvErrBadArgument;
    TvAppEvent event;
    if (!Parse(block, size, &event) || !TextFieldsAreUtf8(block))
        return kTvErrBadArgument;
    return kTvOK;
}

// kTvOK says the exchange ended without an error, not that the block was accepted; only taken
// tells that. A peer that closes without answering gives kTvOK with taken false.
TvStatus Send(const std::string& path, const std::vector<std::uint8_t>& block,
              std::uint32_t timeoutMs, bool* taken) {
    if (taken != nullptr)
        *taken = false;
    const int fd = Connect(path, timeoutMs);
    // No socket file, or one nobody listens on, both mean there is no receiver. Other failures, a
    // connect that timed out among them, become kTvErrAccessDenied.
    if (fd < 0)
        return (errno == ENOENT || errno == ECONNREFUSED) ? kTvErrNotFound : kTvErrAccessDenied;
    TvStatus status = kTvOK;
    if (send(fd, block.data(), block.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(block.size()) &&
        errno != EPIPE && errno != ECONNRESET)
        status = errno == EAGAIN ? kTvErrTimeout : kTvErrGeneral;
    // A listener that refuses a peer answers and closes before reading: its answer is still
    // there to read when the send found the connection closed.
    std::uint8_t answer[4] = {};
    const ssize_t n = status == kTvOK ? recv(fd, answer, sizeof answer, 0) : -1;
    if (status == kTvOK && n < 0)
        status = errno == EAGAIN ? kTvErrTimeout : kTvErrGeneral;
    if (taken != nullptr)
        *taken = n == 4 && GetU32(answer) == kAnswerTaken;
    close(fd);
    return status;
}

// Connects and closes without sending; the listener's Receive sees this as kTvErrCancelled.
bool Probe(const std::string& path) {
    const int fd = Connect(path, 1000);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace TvHandOver

TvStatus TvHandOverListener::Listen(const std::string& path) {
    Close();
    sockaddr_un address;
    if (!MakeAddress(path, &address))
        return kTvErrBadArgument;
    struct stat st {};
    // lstat does not follow links, so a symbolic link at this path is refused like any other
    // non-socket.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            TraceFormat(kTvTraceError, "hand-over: %s is not a socket; leaving it alone\n",
                        path.c_str());
            return kTvErrAccessDenied;
        }
        // bind fails while the name exists, so an old socket must go first. Whether someone still
        // listens on it is not asked here; that is what Probe can tell beforehand.
        unlink(path.c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return kTvErrGeneral;
    // The mode is narrowed before listen, and until listen no connection succeeds, so no peer gets
    // in under wider permissions. The lstat records the identity that Close compares later.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0600) != 0 || lstat(path.c_str(), &st) != 0 ||
        listen(fd, kBacklog) != 0) {
        const int error = errno;
        close(fd);
        TraceFormat(kTvTraceError, "hand-over: cannot listen on %s: %s\n", path.c_str(),
                    std::strerror(error));
        return error == EADDRINUSE ? kTvErrAccessDenied : kTvErrGeneral;
    }
    // Set only after every step has succeeded, so m_fd >= 0 implies that the path, device and
    // inode belong to this socket.
    m_fd = fd;
    m_path = path;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return kTvOK;
}

TvStatus TvHandOverListener::Accept(TvHandOverConnection* connection) {
    if (connection == nullptr || m_fd < 0)
        return kTvErrBadArgument;
    connection->Close();
    const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // An interrupted call is treated like an empty queue: the caller simply tries again later.
    if (fd < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kTvErrTimeout
                                                                           : kTvErrGeneral;
    connection->m_fd = fd;
    return kTvOK;
}

void TvHandOverListener::Close() {
    if (m_fd < 0)
        return;
    close(m_fd);
    m_fd = -1;
    struct stat st {};
    // Another copy may own the name by now: remove only the socket made here.
    if (lstat(m_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == m_device &&
        st.st_ino == m_inode)
        unlink(m_path.c_str());
    m_path.clear();
}

TvStatus TvHandOverConnection::Receive(std::vector<std::uint8_t>* block) {
    if (block == nullptr || m_fd < 0)
        return kTvErrBadArgument;
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies these credentials, so the peer cannot choose them. They are checked
    // before any of its data is used.
    if (getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer ||
        peer.uid != geteuid()) {
        TraceFormat(kTvTraceError, "hand-over: refused a connection of user %u\n",
                    static_cast<unsigned>(peer.uid));
        // Its message is dropped unseen: closing with it unread would reset the connection
        // before the peer could read its answer.
        std::uint8_t ignored = 0;
        (void)recv(m_fd, &ignored, 1, MSG_DONTWAIT | MSG_TRUNC);
        return kTvErrAccessDenied;
    }
    block->resize(TvHandOver::kMaxBlockSize + 1);
    // MSG_TRUNC gives the message's whole length, so an oversized one is seen as such.
    const ssize_t n = recv(m_fd, block->data(), block->size(), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0) {
        block->clear();
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kTvErrTimeout
                                                                           : kTvErrGeneral;
    }
    // The peer closed without sending, as Probe does.
    if (n == 0) {
        block->clear();
        return kTvErrCancelled;
    }
    const auto size = static_cast<std::size_t>(n);
    // With MSG_TRUNC the length can exceed the buffer, so it is compared with the limit before the
    // contents are examined.
    if (size > TvHandOver::kMaxBlockSize || TvFailed(TvHandOver::CheckBlock(block->data(), size))) {
        TraceFormat(kTvTraceError, "hand-over: refused a block of %zu bytes\n", size);
        block->clear();
        return kTvErrBadArgument;
    }
    block->resize(size);
    return kTvOK;
}

void TvHandOverConnection::Answer(bool taken) {
    if (m_fd < 0)
        return;
    const std::uint32_t value = taken ? TvHandOver::kAnswerTaken : TvHandOver::kAnswerRefused;
    // Only the low byte is sent, in the order GetU32 reads, so the answer constants must stay
    // below 256.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), 0, 0, 0};
    (void)send(m_fd, bytes, sizeof bytes, MSG_DONTWAIT | MSG_NOSIGNAL);
    // Each connection carries one answer; a later call finds m_fd at -1 and returns.
    Close();
}

void TvHandOverConnection::Close() {
    if (m_fd >= 0)
        close(m_fd);
    // Resetting the descriptor stops a second Close from closing an unrelated file that has since
    // been given the same number.
    m_fd = -1;
}
