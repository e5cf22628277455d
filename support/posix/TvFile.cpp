/*
 * Reads and writes a file, or a window of it, through positions the object keeps itself. Open sets
 * the handle and the start offset; positions are stored as physical file offsets, and Seek and
 * Tell translate them to and from offsets relative to Base. Read and Write cut their counts to the
 * window, advance the position by what was really moved and leave the outcome in lastStatus.
 */
#include "support/TvFile.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TvFileStatus.h"

namespace {

// Stops at the largest value instead of wrapping, so a huge offset or length cannot turn into a
// small one.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return (a > std::numeric_limits<std::uint64_t>::max() - b)
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// O_NONBLOCK keeps the open itself from waiting on a pipe or a device; it is cleared again
// once the file is known to be regular.
int OpenRegular(const char* path, int flags, bool regularOnly, TvStatus& status) {
    // The descriptor is not inherited across exec, and a terminal opened here does not become the
    // controlling one.
    int fd = open(path, flags | O_CLOEXEC | O_NOCTTY | (regularOnly ? O_NONBLOCK : 0), 0666);
    if (fd < 0) {
        status = TvFileStatusFromErrno(errno);
        return -1;
    }
    if (!regularOnly)
        return fd;
    struct stat info {};
    // Checks the opened descriptor rather than the path, so the answer holds for the very file in
    // use.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        status = kTvFileErrBadName;
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

TvFile::TvFile(const TvStringEx& path, std::uint64_t windowOffset, std::uint64_t windowLength)
    : m_path(path), m_windowOffset(windowOffset), m_windowLength(windowLength) {}

TvFile::~TvFile() {
    Close();
}

std::uint64_t TvFile::WindowEnd() const {
    return SaturatingAdd(m_windowOffset, m_windowLength);
}

// The physical offset that callers see as 0: a window at 100 opened with start offset 20 gives
// 120.
std::uint64_t TvFile::Base() const {
    return SaturatingAdd(m_windowOffset, m_state.startOffset);
}

TvStatus TvFile::Open(bool readOnly, std::uint64_t startOffset, bool create, bool truncate,
                      bool regularOnly) {
    Close();
    // Tested before the file is opened, so a refused offset creates nothing; the previous handle
    // is already closed by then.
    if (startOffset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return kTvFileErrSeek;
    int flags = readOnly ? O_RDONLY : (O_RDWR | (create ? O_CREAT : 0));
    TvStatus status = kTvOK;
    int fd = OpenRegular(m_path.GetString(), flags, regularOnly, status);
    if (fd < 0)
        return status;
    m_state.handle = fd;
    m_state.startOffset = startOffset;
    m_state.lastStatus = kTvOK;
    m_state.position = Base();
    // Cuts at Base, not at 0: with Base 120 a file of 500 bytes keeps its first 120, and one of 50
    // grows to 120. The limit to off_t is needed because Base can saturate.
    if (!readOnly && truncate &&
        ftruncate(fd, static_cast<off_t>(std::min<std::uint64_t>(
                          m_state.position, std::numeric_limits<off_t>::max()))) != 0) {
        // Taken before Close, which may overwrite errno.
        status = TvFileStatusFromErrno(errno);
        Close();
        return status;
    }
    return kTvOK;
}

TvStatus TvFile::Close() {
    if (m_state.handle >= 0)
        close(m_state.handle);
    m_state.handle = -1;
    m_state.position = 0;
    return kTvOK;
}

std::size_t TvFile::CutToWindow(std::size_t count) const {
    if (!HasWindow())
        return count;
    std::uint64_t end = WindowEnd();
    if (m_state.position >= end)
        return 0;
    // In a window from 100 to 150 with the position at 140, a count of 30 becomes 10.
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, end - m_state.position));
}

std::size_t TvFile::Read(void* buffer, std::size_t count) {
    if (m_state.handle < 0) {
        m_state.lastStatus = kTvFileErrInvalidHandle;
        return 0;
    }
    count = CutToWindow(count);
    std::size_t done = 0;
    m_state.lastStatus = kTvOK;
    while (done < count) {
        // pread may return less than asked, so the loop goes on until the count is met, the file
        // ends or an error occurs. The end of the file leaves lastStatus at kTvOK; after an error
        // the bytes already read still count.
        ssize_t got = pread(m_state.handle, static_cast<char*>(buffer) + done, count - done,
                            static_cast<off_t>(m_state.position + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            m_state.lastStatus = TvFileStatusFromErrno(errno);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    m_state.position += done;
    return done;
}

std::size_t TvFile::Write(const void* buffer, std::size_t count) {
    if (m_state.handle < 0) {
        m_state.lastStatus = kTvFileErrInvalidHandle;
        return 0;
    }
    // A write cut by the window returns a short count with kTvOK, so callers must compare the
    // count as well.
    count = CutToWindow(count);
    std::size_t done = 0;
    m_state.lastStatus = kTvOK;
    while (done < count) {
        ssize_t put = pwrite(m_state.handle, static_cast<const char*>(buffer) + done, count - done,
                             static_cast<off_t>(m_state.position + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A write that moves nothing sets no errno, so it is reported as a full disk instead
            // of looping forever.
            int error = put < 0 ? errno : ENOSPC;
            m_state.lastStatus = error == EIO ? kTvFileErrWriteFault : TvFileStatusFromErrno(error);
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    m_state.position += done;
    return done;
}

// The size of the whole file, regardless of window and start offset.
TvStatus TvFile::PhysicalSize(std::uint64_t& size) const {
    struct stat info {};
    if (m_state.handle < 0)
        return kTvFileErrInvalidHandle;
    if (fstat(m_state.handle, &info) != 0)
        return TvFileStatusFromErrno(errno);
    size = static_cast<std::uint64_t>(info.st_size);
    return kTvOK;
}

TvStatus TvFile::Seek(std::int64_t offset, int origin) {
    std::uint64_t fileEnd = 0;
    TvStatus status = PhysicalSize(fileEnd);
    if (TvFailed(status))
        return status;
    std::uint64_t lowest = Base();
    // The end of the file limits seeking as well as the window: with Base 120, a window end of 150
    // and a file of 500 bytes, targets from 120 to 150 are accepted. A failed seek leaves the
    // position unchanged.
    std::uint64_t highest = HasWindow() ? std::min(fileEnd, WindowEnd()) : fileEnd;
    std::uint64_t from = 0;
    switch (origin) {
    case kTvSeekBegin:
        from = lowest;
        break;
    case kTvSeekCurrent:
        from = m_state.position;
        break;
    case kTvSeekEnd:
        from = highest;
        break;
    default:
        return kTvErrBadArgument;
    }
    // Unsigned wrap-around is well defined; a wrapped target falls outside [lowest, highest].
    std::uint64_t target = from + static_cast<std::uint64_t>(offset);
    // From 120 an offset of -200 wraps to a huge number; being larger than 120 after a negative
    // offset gives it away.
    bool wrapped = offset < 0 ? target > from : target < from;
    if (wrapped || target < lowest || target > highest)
        return kTvFileErrSeek;
    m_state.position = target;
    return kTvOK;
}

TvStatus TvFile::Tell(std::uint64_t& position) {
    if (m_state.handle < 0)
        return kTvFileErrInvalidHandle;
    // The smaller of the two is subtracted so the result cannot go below 0, even if the position
    // lies before Base.
    position = m_state.position - std::min(m_state.position, Base());
    return kTvOK;
}

TvStatus TvFile::GetSize(std::uint64_t& size) {
    std::uint64_t fileEnd = 0;
    TvStatus status = PhysicalSize(fileEnd);
    if (TvFailed(status))
        return status;
    // A file that ends before Base has size 0 instead of wrapping.
    size = fileEnd - std::min(fileEnd, Base());
    if (HasWindow())
        size = std::min(size, m_windowLength);
    return kTvOK;
}

TvStatus TvFile::Truncate() {
    if (m_state.handle < 0)
        return kTvFileErrInvalidHandle;
    if (m_state.position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return kTvFileErrSeek;
    // The position is already physical, so it is the new length as it stands, and it stays where
    // it was.
    if (ftruncate(m_state.handle, static_cast<off_t>(m_state.position)) != 0)
        return TvFileStatusFromErrno(errno);
    return kTvOK;
}

// The offset counts from this window's start, not from the start offset: in a window at 100 of
// length 50, offset 30 and length 40 give a window at 130 of length 20. The new object has its own
// handle and position and must be opened by the caller.
std::unique_ptr<ITvFile> TvFile::OpenWindow(std::uint64_t offset, std::uint64_t length) const {
    std::uint64_t windowLength = length;
    if (m_windowLength != 0) {
        std::uint64_t room = m_windowLength - std::min(offset, m_windowLength);
        windowLength = length <= room ? length : room;
    }
    return std::make_unique<TvFile>(m_path, SaturatingAdd(m_windowOffset, offset), windowLength);
}

bool TvFile::GetPath(TvStringEx& path) const {
    // Assigned even when empty; the result tells whether there is a path.
    path = m_path;
    return !m_path.View().empty();
}
