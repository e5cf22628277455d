#pragma once
// The hand-over channel between two copies of the program: a Unix socket of the user's, named
// after the main window's class, in the checked per-user runtime folder. One connection carries
// one event transfer block (TvAppEventBlock) as one message, byte for byte, and the listener
// answers with 4 bytes: 1 when it took the block, 0 when it refused it.
//
// The listener takes a block only from a peer of its own user id, and only when the block is
// exactly its fixed part and its data, ends in its four zero bytes, reads as an event and holds
// texts that are UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/TvAppEventBlock.h"
#include "support/TvStatus.h"

namespace TvHandOver {

// The fixed part and at most 64 KiB of data: no event of the program's comes near it.
constexpr std::size_t kMaxBlockSize = TvAppEventBlock::kFixedSize + 65536;
constexpr std::uint32_t kAnswerRefused = 0;
constexpr std::uint32_t kAnswerTaken = 1;

// "<runtime folder>/<window class>.socket"; bytes of the class other than letters, digits, '-'
// and '_' are escaped. kTvErrBadArgument when the path is too long for a socket address.
[[nodiscard]] TvStatus SocketPath(const std::string& windowClass, std::string* path);

// kTvOK for a block the listener takes; kTvErrBadArgument for one that is short, oversized or
// malformed, or whose texts are not UTF-8.
[[nodiscard]] TvStatus CheckBlock(const std::uint8_t* block, std::size_t size);

// Connects, sends the block and waits for the answer, all within timeoutMs. kTvErrNotFound when
// no one listens there; *taken tells whether the listener took the block.
[[nodiscard]] TvStatus Send(const std::string& path, const std::vector<std::uint8_t>& block,
                            std::uint32_t timeoutMs, bool* taken);

// Whether a listener answers on the socket (a connection closed without a block).
bool Probe(const std::string& path);

} // namespace TvHandOver

class TvHandOverConnection;

// The receiving end. Its descriptors never block: a main loop watches GetDescriptor().
class TvHandOverListener {
public:
    TvHandOverListener() = default;
    ~TvHandOverListener() { Close(); }
    TvHandOverListener(const TvHandOverListener&) = delete;
    TvHandOverListener& operator=(const TvHandOverListener&) = delete;

    // Only the holder of the single-instance semaphore listens, so a socket left at path by a
    // copy that died is removed first. Anything there that is not a socket is left alone and
    // kTvErrAccessDenied returned.
    [[nodiscard]] TvStatus Listen(const std::string& path);
    bool IsListening() const { return m_fd >= 0; }
    int GetDescriptor() const { return m_fd; }
    const std::string& GetPath() const { return m_path; }

    // A waiting connection; kTvErrTimeout when none waits.
    [[nodiscard]] TvStatus Accept(TvHandOverConnection* connection);
    // Stops listening and removes the socket, if it is still the one this listener made.
    void Close();

private:
    int m_fd = -1;
    std::string m_path;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};

class TvHandOverConnection {
public:
    TvHandOverConnection() = default;
    ~TvHandOverConnection() { Close(); }
    TvHandOverConnection(const TvHandOverConnection&) = delete;
    TvHandOverConnection& operator=(const TvHandOverConnection&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int GetDescriptor() const { return m_fd; }

    // The block the peer sent. kTvErrAccessDenied for a peer of another user id (nothing is
    // read); kTvErrBadArgument for a block CheckBlock refuses; kTvErrTimeout when nothing has
    // arrived yet; kTvErrCancelled when the peer closed without sending (a probe).
    [[nodiscard]] TvStatus Receive(std::vector<std::uint8_t>* block);
    // Sends the answer, never waiting, and closes the connection.
    void Answer(bool taken);
    void Close();

private:
    friend class TvHandOverListener;
    int m_fd = -1;
};
