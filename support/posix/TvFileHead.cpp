// TvReadFileHead: a forked helper opens and reads the file, and writes what it read (after the
// errno of its attempt) into a pipe that the caller polls up to the deadline. Before it touches
// the file the helper closes every descriptor but the pipe's, so a helper stuck for good holds
// no window connection, no lock and no output of the program's. Between fork and _exit it calls
// only async-signal-safe functions: the program has other threads.
#include "support/TvFileHead.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxHeadBytes = 4096;
// Helpers left waiting on file systems that do not answer; past this none is started.
constexpr std::size_t kMaxWaitingHelpers = 8;
constexpr std::size_t kHeaderBytes = sizeof(std::int32_t);

struct WaitingHelper {
    pid_t pid;
    std::string path;
};

std::mutex g_lock;
std::vector<WaitingHelper> g_waiting;

// Forgets the helpers that have ended (and reaps them).
void ReapEnded() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_waiting.erase(std::remove_if(g_waiting.begin(), g_waiting.end(),
                                   [](const WaitingHelper& helper) {
                                       return waitpid(helper.pid, nullptr, WNOHANG) != 0;
                                   }),
                    g_waiting.end());
}

bool MayStartHelperFor(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_waiting.size() < kMaxWaitingHelpers &&
           std::none_of(g_waiting.begin(), g_waiting.end(),
                        [&](const WaitingHelper& helper) { return helper.path == path; });
}

// A helper that has not ended yet is kept to be reaped later; path is the file it still waits
// on, empty for one that has answered.
void Leave(pid_t pid, const std::string& path) {
    if (waitpid(pid, nullptr, WNOHANG) != 0)
        return;
    std::lock_guard<std::mutex> lock(g_lock);
    g_waiting.push_back({pid, path});
}

void CloseAllBut(int keep) {
    const bool below = keep == 0 || close_range(0, static_cast<unsigned>(keep) - 1, 0) == 0;
    const bool above = close_range(static_cast<unsigned>(keep) + 1, ~0u, 0) == 0;
    if (below && above)
        return;
    for (int fd = 0; fd < 1024; ++fd)
        if (fd != keep)
            close(fd);
}

void WriteAll(int fd, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

[[noreturn]] void ReadInHelper(const char* path, std::size_t size, int out) {
    CloseAllBut(out);
    unsigned char answer[kHeaderBytes + kMaxHeadBytes];
    std::int32_t error = 0;
    std::size_t got = 0;
    // Not blocking: a FIFO opens at once instead of waiting for a writer, and is refused below.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    while (error == 0 && got < size) {
        const ssize_t n = read(fd, answer + kHeaderBytes + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    std::memcpy(answer, &error, kHeaderBytes);
    WriteAll(out, answer, kHeaderBytes + got);
    _exit(0);
}

std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Everything the helper writes, up to its end; false when the deadline came first.
bool ReadAnswer(int fd, std::uint32_t timeoutMs, std::vector<unsigned char>& answer) {
    const std::int64_t deadline = NowMs() + timeoutMs;
    unsigned char chunk[kHeaderBytes + kMaxHeadBytes];
    for (;;) {
        const std::int64_t left = deadline - NowMs();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        answer.insert(answer.end(), chunk, chunk + n);
    }
}

TvStatus StatusOfErrno(std::int32_t error) {
    switch (error) {
    case 0:
        return kTvOK;
    case ENOENT:
    case ENOTDIR:
        return kTvErrNotFound;
    case EACCES:
    case EPERM:
        return kTvErrAccessDenied;
    case EINVAL:
        return kTvErrBadArgument;
    default:
        return kTvErrGeneral;
    }
}

} // namespace

TvStatus TvReadFileHead(const TvStringEx& path, void* buffer, std::size_t size,
                        std::uint32_t timeoutMs, std::size_t* got) {
    if (got != nullptr)
        *got = 0;
    const std::string file(path.View());
    if (file.empty() || size > kMaxHeadBytes || (buffer == nullptr && size != 0))
        return kTvErrBadArgument;
    ReapEnded();
    if (!MayStartHelperFor(file))
        return kTvErrTimeout;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return kTvErrGeneral;
    const pid_t pid = fork();
    if (pid == 0)
        ReadInHelper(file.c_str(), size, fds[1]);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return kTvErrGeneral;
    }
    std::vector<unsigned char> answer;
    const bool answered = ReadAnswer(fds[0], timeoutMs, answer);
    close(fds[0]);
    if (!answered)
        kill(pid, SIGKILL); // it ends when the file system lets it
    Leave(pid, answered ? std::string() : file);
    if (!answered)
        return kTvErrTimeout;
    if (answer.size() < kHeaderBytes)
        return kTvErrGeneral;
    std::int32_t error = 0;
    std::memcpy(&error, answer.data(), kHeaderBytes);
    const std::size_t read = std::min(answer.size() - kHeaderBytes, size);
    if (error == 0 && read != 0)
        std::memcpy(buffer, answer.data() + kHeaderBytes, read);
    if (got != nullptr && error == 0)
        *got = read;
    return StatusOfErrno(error);
}
