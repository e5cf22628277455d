// TvFileSystem::WriteFileAtomically: the one write path of patch files, the settings file and the
// simulator's memory. A save changes the file's contents and nothing else about it:
// - a symbolic link is followed to the file it names (also when that file does not exist yet),
//   and the link stays;
// - the new contents are complete on disk in a temporary file beside the target before the
//   target changes, so a full disk or a failed write leaves the old file as it was;
// - the temporary file replaces the target only when it can take on everything that made the
//   target what it was (owner, group and mode); a target with other names (hard links) or
//   whose owner or group this process cannot give back is written in place instead, after
//   its new size is reserved, so the write cannot run out of room half way;
// - a temporary file of this code's own naming (".NAME.tmpPID_N") that a save killed half way
//   left behind is removed by the next save to its folder, once no process of that number runs.
#include "support/TvFileSystem.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/TvFileStatus.h"

namespace {

constexpr char kSeparator = '/';
// The kernel's own limit on links followed in one path.
constexpr int kMaxLinkHops = 40;
// Room for the temporary name's prefix and suffix inside one 255-byte name.
constexpr std::size_t kMaxTemporaryBaseBytes = 200;

std::string ParentFolder(const std::string& path) {
    const std::size_t slash = path.rfind(kSeparator);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind(kSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TvStatus WriteStatusFromErrno(int error) {
    return error == EIO ? kTvFileErrWriteFault : TvFileStatusFromErrno(error);
}

// The kernel's fs.protected_symlinks rule, kept for the links this code follows itself: in a
// sticky folder that everyone may write to, only links of the follower or of the folder's
// owner are followed.
bool KernelProtectsLinks() {
    static const bool on = [] {
        char value = '0';
        const int fd = open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            if (read(fd, &value, 1) != 1)
                value = '0';
            close(fd);
        }
        return value != '0';
    }();
    return on;
}

bool MayFollowLink(const std::string& link, const struct stat& linkInfo) {
    if (!KernelProtectsLinks() || linkInfo.st_uid == geteuid())
        return true;
    struct stat folder {};
    if (stat(ParentFolder(link).c_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || folder.st_uid == linkInfo.st_uid;
}

TvStatus ReadLinkText(const std::string& link, std::string& text) {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0)
        return TvFileStatusFromErrno(errno);
    if (static_cast<std::size_t>(length) >= buffer.size())
        return kTvFileErrBadName;
    text.assign(buffer.data(), static_cast<std::size_t>(length));
    return kTvOK;
}

// The file that a save to path changes: path itself, or the end of its chain of links, which
// need not exist yet (a dangling link gets its file).
TvStatus ResolveSaveTarget(const std::string& path, std::string& target) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return TvFileStatusFromErrno(errno);
            target = current; // a new file, or its folder is missing (the save reports that)
            return kTvOK;
        }
        if (!S_ISLNK(info.st_mode)) {
            target = current;
            return kTvOK;
        }
        if (!MayFollowLink(current, info))
            return kTvFileErrAccessDenied;
        std::string next;
        const TvStatus status = ReadLinkText(current, next);
        if (TvFailed(status))
            return status;
        if (next.empty())
            return kTvFileErrNotFound;
        current = next[0] == kSeparator ? next : ParentFolder(current) + kSeparator + next;
    }
    return TvFileStatusFromErrno(ELOOP);
}

// The process number of a name ".NAME.tmpPID_N" that TemporaryFile makes, or 0 for any other.
pid_t TemporaryOwner(const char* name) {
    const std::string text = name;
    const std::size_t mark = text.rfind(".tmp");
    const std::size_t underscore = text.rfind('_');
    if (text.size() < 2 || text[0] != '.' || mark == std::string::npos || mark < 2 ||
        underscore == std::string::npos || underscore < mark + 5 || underscore + 1 == text.size())
        return 0;
    const auto digits = [&](std::size_t from, std::size_t to) {
        return text.find_first_not_of("0123456789", from) >= to && to - from <= 10;
    };
    // The numbers as std::to_string writes them: no sign, no leading zero.
    const bool counterPadded = text[underscore + 1] == '0' && underscore + 2 != text.size();
    if (!digits(mark + 4, underscore) || !digits(underscore + 1, text.size()) ||
        text[mark + 4] == '0' || counterPadded)
        return 0;
    const unsigned long pid = std::strtoul(text.c_str() + mark + 4, nullptr, 10);
    return pid <= static_cast<unsigned long>(INT_MAX) ? static_cast<pid_t>(pid) : 0;
}

bool ProcessIsGone(pid_t pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// Only regular files of the user's own, of the exact naming and of a process that is gone: a
// save of another user, of another thread here or of a running program is never touched.
void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const pid_t pid = TemporaryOwner(entry->d_name);
        if (pid <= 0 || pid == getpid() || !ProcessIsGone(pid))
            continue;
        struct stat info {};
        if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == geteuid())
            unlinkat(fd, entry->d_name, 0);
    }
    closedir(dir);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    void Reset(int fd) {
        Close();
        m_fd = fd;
    }
    // The status of the final close, which may report a delayed write failure.
    TvStatus Close() {
        if (m_fd < 0)
            return kTvOK;
        const int result = close(m_fd);
        m_fd = -1;
        return result == 0 ? kTvOK : WriteStatusFromErrno(errno);
    }

private:
    int m_fd;
};

// A new file beside the target, removed again unless it was renamed into place.
class TemporaryFile {
public:
    // Readable by the owner only until it takes on the target's mode, so the contents of a
    // private file are never open to others; a new file's mode comes from the umask.
    TvStatus Create(const std::string& target, bool replacesAFile) {
        static std::atomic<unsigned> counter{0};
        const std::string folder = ParentFolder(target);
        const std::string base = BaseName(target).substr(0, kMaxTemporaryBaseBytes);
        const mode_t mode = replacesAFile ? 0600 : 0666;
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_path = folder + kSeparator + "." + base + ".tmp" + std::to_string(getpid()) + "_" +
                     std::to_string(counter.fetch_add(1));
            const int fd =
                open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
            if (fd >= 0) {
                m_fd.Reset(fd);
                return kTvOK;
            }
            if (errno != EEXIST)
                break;
        }
        const int error = errno;
        m_path.clear();
        return TvFileStatusFromErrno(error);
    }
    ~TemporaryFile() { Remove(); }

    int Fd() const { return m_fd.Get(); }
    const std::string& Path() const { return m_path; }
    TvStatus CloseFile() { return m_fd.Close(); }
    // Closed as well, since an open file keeps its room on the disk.
    void Remove() {
        (void)m_fd.Close();
        if (!m_path.empty())
            unlink(m_path.c_str());
        m_path.clear();
    }
    void Committed() { m_path.clear(); }

private:
    std::string m_path;
    FileDescriptor m_fd;
};

TvStatus WriteAllAt(int fd, const char* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t put = pwrite(fd, data, size, offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return WriteStatusFromErrno(errno);
        if (put == 0)
            return kTvFileErrWriteFault;
        data += put;
        size -= static_cast<std::size_t>(put);
        offset += put;
    }
    return kTvOK;
}

TvStatus SyncFile(int fd) {
    return fsync(fd) == 0 ? kTvOK : WriteStatusFromErrno(errno);
}

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

TvStatus ReadAllAt(int fd, std::vector<char>& bytes, std::size_t size) {
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? TvFileStatusFromErrno(errno) : kTvFileErrReadFault;
        done += static_cast<std::size_t>(got);
    }
    return kTvOK;
}

// The existing target, opened for writing: a target that may not be written is refused here,
// even where renaming over it would be allowed.
struct ExistingTarget {
    FileDescriptor fd;
    struct stat info {};
};

TvStatus OpenExisting(const std::string& target, ExistingTarget& existing, bool& exists) {
    struct stat info {};
    exists = lstat(target.c_str(), &info) == 0;
    if (!exists)
        return errno == ENOENT ? kTvOK : TvFileStatusFromErrno(errno);
    if (S_ISDIR(info.st_mode))
        return kTvFileErrIsFolder;
    if (!S_ISREG(info.st_mode))
        return kTvFileErrBadName;
    const int fd = open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return TvFileStatusFromErrno(errno);
    existing.fd.Reset(fd);
    if (fstat(fd, &existing.info) != 0 || !S_ISREG(existing.info.st_mode) ||
        existing.info.st_ino != info.st_ino || existing.info.st_dev != info.st_dev)
        return kTvFileErrBadName; // replaced under us
    return kTvOK;
}

// Whether the temporary file can become the target without the target changing what it is:
// a single name, and the owner and group it had.
bool TakesOnIdentity(int tempFd, const struct stat& old) {
    if (old.st_nlink > 1)
        return false;
    struct stat mine {};
    if (fstat(tempFd, &mine) != 0)
        return false;
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
        fchown(tempFd, old.st_uid, old.st_gid) != 0)
        return false;
    // After the owner: a change of owner clears the set-id bits.
    return fchmod(tempFd, old.st_mode & 07777) == 0;
}

// Makes room for the new size first, so the write itself cannot fail for want of space.
TvStatus ReserveSize(int fd, std::size_t size, off_t oldSize) {
    if (static_cast<off_t>(size) <= oldSize)
        return kTvOK;
    const int result = fallocate(fd, 0, oldSize, static_cast<off_t>(size) - oldSize);
    if (result == 0 || errno == EOPNOTSUPP)
        return kTvOK; // no reservation on this file system: the temporary copy showed it fits
    const TvStatus status = WriteStatusFromErrno(errno);
    (void)!ftruncate(fd, oldSize);
    return status;
}

// Writes over the file's own bytes. The old bytes are kept, so a write that fails half way
// can put them back.
TvStatus WriteInPlace(ExistingTarget& existing, TemporaryFile& copy, const char* data,
                      std::size_t size) {
    const int fd = existing.fd.Get();
    const off_t oldSize = existing.info.st_size;
    std::vector<char> old;
    TvStatus status = ReadAllAt(fd, old, static_cast<std::size_t>(oldSize));
    if (TvFailed(status))
        return status;
    status = ReserveSize(fd, size, oldSize);
    if (status == kTvFileErrDiskFull) {
        copy.Remove(); // the copy itself may hold the room the file needs
        status = ReserveSize(fd, size, oldSize);
    }
    if (TvFailed(status))
        return status;
    status = WriteAllAt(fd, data, size, 0);
    if (TvSucceeded(status) && ftruncate(fd, static_cast<off_t>(size)) != 0)
        status = WriteStatusFromErrno(errno);
    if (TvSucceeded(status))
        status = SyncFile(fd);
    if (TvFailed(status)) {
        (void)WriteAllAt(fd, old.data(), old.size(), 0);
        (void)!ftruncate(fd, oldSize);
        (void)SyncFile(fd);
        return status;
    }
    return existing.fd.Close();
}

TvStatus WriteCopy(TemporaryFile& temp, const void* data, std::size_t size) {
    TvStatus status = WriteAllAt(temp.Fd(), static_cast<const char*>(data), size, 0);
    if (TvSucceeded(status))
        status = SyncFile(temp.Fd());
    return status;
}

TvStatus ReplaceWith(TemporaryFile& temp, const std::string& target) {
    TvStatus status = temp.CloseFile();
    if (TvSucceeded(status) && rename(temp.Path().c_str(), target.c_str()) != 0)
        status = TvFileStatusFromErrno(errno);
    if (TvFailed(status))
        return status;
    temp.Committed();
    SyncFolder(ParentFolder(target));
    return kTvOK;
}

} // namespace

TvStatus TvFileSystem::WriteFileAtomically(const TvStringEx& path, const void* data,
                                           std::size_t size) const {
    std::string target;
    TvStatus status = ResolveSaveTarget(std::string(path.View()), target);
    if (TvFailed(status))
        return status;
    ExistingTarget existing;
    bool exists = false;
    status = OpenExisting(target, existing, exists);
    if (TvFailed(status))
        return status;
    RemoveStaleTemporaries(ParentFolder(target));
    TemporaryFile temp;
    status = temp.Create(target, exists);
    if (TvSucceeded(status))
        status = WriteCopy(temp, data, size);
    if (TvFailed(status))
        return status;
    if (!exists || TakesOnIdentity(temp.Fd(), existing.info))
        return ReplaceWith(temp, target);
    return WriteInPlace(existing, temp, static_cast<const char*>(data), size);
}
