/*
 * Implements a counting semaphore in two forms. Without a name, the count is a number guarded by a
 * mutex, and waiters block on a condition variable. With a name, each unit of the count is a lock
 * file in the runtime folder, and taking a unit means holding an flock on its file, so processes
 * that use the same name compete for the same units. Until Create has succeeded, Wait and Release
 * just return false.
 */
#include "support/TvSemaphore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "support/TvRuntimeFolder.h"
#include "support/TvSleep.h"

namespace {

constexpr std::size_t kMaxNameBytes = 248;
constexpr std::size_t kMaxFileNameBytes = 255;
// Each named count is an open file, so a named semaphore keeps its count small.
constexpr std::int32_t kMaxNamedCount = 64;
// Advisory locks cannot be waited on with a timeout: a named wait retries at this interval.
constexpr std::uint32_t kNamedPollMs = 5;

// The ranges are spelled out because isalnum depends on the locale, and processes with different
// locales must still arrive at the same file name.
bool IsPlainNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// The result becomes part of a file name shared between processes, so it must be the same in each
// of them; std::hash does not promise that.
std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Fills from the right, four bits at a time, and keeps leading zeros: Hex(0x5C, 2) gives "5C" and
// Hex(7, 2) gives "07".
std::string Hex(std::uint64_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return out;
}

// Escapes every byte but letters, digits, '-' and '_' as %XX, so no separator, dot or
// control byte reaches the file system and the mapping stays one to one.
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (IsPlainNameByte(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += Hex(c, 2);
        }
    }
    return out;
}

} // namespace

struct TvSemaphoreCell {
    std::mutex mutex;
    // Unnamed: the count itself.
    std::condition_variable available;
    std::int32_t count = 0;
    std::int32_t maximum = 0;
    // Named: one lock file per count; held marks the ones this object has taken.
    bool named = false;
    std::vector<int> files;
    std::vector<bool> held;

    // Closing a descriptor also drops its flock, so units still held go back to the other users of
    // the name, as they do when a process dies.
    ~TvSemaphoreCell() {
        for (int fd : files)
            if (fd >= 0)
                close(fd);
    }

    bool TryTakeNamed() {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < files.size(); ++i) {
            // The held test has to come first: flock succeeds again on a descriptor that already
            // has the lock, so one unit would be handed out twice.
            if (!held[i] && flock(files[i], LOCK_EX | LOCK_NB) == 0) {
                held[i] = true;
                return true;
            }
        }
        return false;
    }
};

// Names that differ only after their first 248 bytes end up as the same semaphore.
std::string TvSemaphore::SystemName(const std::string& name) {
    return "Global\\" + name.substr(0, kMaxNameBytes);
}

// For the name "x", slot 0 gives "Global%5Cx.lock" and slot 3 gives "Global%5Cx.3.lock". Dots in
// the name are escaped, so a name cannot imitate a slot number.
std::string TvSemaphore::LockFileName(const std::string& systemName, std::int32_t slot) {
    std::string suffix;
    if (slot != 0) {
        suffix += '.';
        suffix += std::to_string(slot);
    }
    suffix += ".lock";
    std::string base = Escape(systemName);
    // The 17 bytes are '~' and 16 hash digits. With the suffix ".lock", 255 - 5 - 17 leaves 233
    // bytes of the escaped name, or one or two fewer when the cut would split an escape. The hash
    // is taken over the whole system name, to tell apart long names that begin alike.
    if (base.size() + suffix.size() > kMaxFileNameBytes) {
        // '~' is always escaped, so a shortened name never equals a full one.
        std::size_t keep = kMaxFileNameBytes - suffix.size() - 17;
        // Never cut an escape in two.
        if (base[keep - 1] == '%')
            keep -= 1;
        else if (base[keep - 2] == '%')
            keep -= 2;
        base = base.substr(0, keep) + "~" + Hex(Fnv1a(systemName), 16);
    }
    return base + suffix;
}

TvSemaphore::~TvSemaphore() {
    Close();
}

// The cell is deleted without taking its mutex, so no other thread may be inside Wait or Release
// at this point.
void TvSemaphore::Close() {
    delete m_cell;
    m_cell = nullptr;
}

bool TvSemaphore::Create(std::int32_t count, const char* name) {
    Close();
    if (count < 1)
        return false;
    auto* cell = new TvSemaphoreCell;
    if (name == nullptr || name[0] == '\0') {
        // The semaphore starts full: the first count waits succeed at once.
        cell->count = cell->maximum = count;
        m_cell = cell;
        return true;
    }
    std::string folder;
    if (count > kMaxNamedCount || TvFailed(TvGetRuntimeFolder(&folder))) {
        delete cell;
        return false;
    }
    cell->named = true;
    const std::string systemName = SystemName(name);
    for (std::int32_t slot = 0; slot < count; ++slot) {
        const std::string path = folder + "/" + LockFileName(systemName, slot);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            delete cell;
            return false;
        }
        cell->files.push_back(fd);
        cell->held.push_back(false);
    }
    m_cell = cell;
    return true;
}

bool TvSemaphore::Release() {
    if (m_cell == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_cell->mutex);
    if (!m_cell->named) {
        if (m_cell->count >= m_cell->maximum)
            return false;
        ++m_cell->count;
        m_cell->available.notify_one();
        return true;
    }
    // Gives back the first unit this object holds. Units taken through other objects are not
    // affected, and holding none yields false.
    for (std::size_t i = 0; i < m_cell->files.size(); ++i) {
        if (m_cell->held[i] && flock(m_cell->files[i], LOCK_UN) == 0) {
            m_cell->held[i] = false;
            return true;
        }
    }
    return false;
}

bool TvSemaphore::Wait(std::uint32_t timeoutMs) {
    if (m_cell == nullptr)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!m_cell->named) {
        std::unique_lock<std::mutex> lock(m_cell->mutex);
        const auto ready = [this] { return m_cell->count > 0; };
        if (timeoutMs == kTvWaitInfinite)
            m_cell->available.wait(lock, ready);
        else if (!m_cell->available.wait_until(lock, deadline, ready))
            return false;
        --m_cell->count;
        return true;
    }
    // The attempt comes before the deadline check, so a timeout of 0 still tries once. With 12 ms
    // and a unit that stays taken, the tries come at about 0, 5, 10 and 12 ms. The mutex is free
    // during the sleep, so another thread can call Release on this object.
    for (;;) {
        if (m_cell->TryTakeNamed())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (timeoutMs != kTvWaitInfinite && left.count() <= 0)
            return false;
        const auto step =
            timeoutMs == kTvWaitInfinite
                ? kNamedPollMs
                : std::min<std::uint32_t>(kNamedPollMs, static_cast<std::uint32_t>(left.count()));
        Sleep(std::max<std::uint32_t>(step, 1));
    }
}
