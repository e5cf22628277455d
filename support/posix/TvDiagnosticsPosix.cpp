#include "support/TvDiagnosticsOS.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr int kProbeBatch = 64;

// One byte at each address, read through the kernel, which reports a fault as EFAULT instead
// of raising a signal.
bool ReadThroughKernel(const std::uintptr_t* addresses, int count) {
    char scratch[kProbeBatch];
    iovec local{scratch, static_cast<std::size_t>(count)};
    iovec remote[kProbeBatch];
    for (int i = 0; i < count; ++i)
        remote[i] = iovec{reinterpret_cast<void*>(addresses[i]), 1};
    const ssize_t read =
        process_vm_readv(getpid(), &local, 1, remote, static_cast<unsigned long>(count), 0);
    // A kernel (or sandbox) that will not tell leaves the range unjudged, as readable.
    if (read < 0 && (errno == ENOSYS || errno == EPERM))
        return true;
    return read == count;
}

} // namespace

// Readability is a property of pages: one byte of each page of the range tells.
bool TvIsReadableMemory(const void* pointer, std::size_t length) {
    if (length == 0)
        return true;
    const auto first = reinterpret_cast<std::uintptr_t>(pointer);
    const std::uintptr_t last = first + (length - 1);
    if (pointer == nullptr || last < first)
        return false;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    std::uintptr_t batch[kProbeBatch];
    int count = 0;
    for (std::uintptr_t at = first;;) {
        batch[count++] = at;
        const std::uintptr_t next = (at / page + 1) * page; // 0 past the top of memory
        const bool done = next == 0 || next > last;
        if (count == kProbeBatch || done) {
            if (!ReadThroughKernel(batch, count))
                return false;
            count = 0;
        }
        if (done)
            return true;
        at = next;
    }
}

__attribute__((noinline)) int TvCaptureStack(std::uintptr_t* addresses, int count, int skip) {
    if (count <= 0 || skip < 0)
        return 0;
    std::vector<void*> frames(static_cast<std::size_t>(count + skip + 1));
    const int got = backtrace(frames.data(), static_cast<int>(frames.size()));
    int stored = 0;
    for (int i = skip + 1; i < got && stored < count; ++i)
        addresses[stored++] = reinterpret_cast<std::uintptr_t>(frames[static_cast<std::size_t>(i)]);
    return stored;
}

bool TvFindModule(std::uintptr_t address, std::string& file, std::uintptr_t& base) {
    Dl_info info{};
    if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0 ||
        info.dli_fname == nullptr)
        return false;
    file = info.dli_fname;
    base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    return true;
}

std::string TvSystemErrorText(int error) {
    char text[256] = {};
    // The GNU strerror_r returns its text, which need not be the buffer.
    const char* found = strerror_r(error, text, sizeof text);
    return found != nullptr ? found : "";
}

std::string TvProgramFileName() {
    char path[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}
