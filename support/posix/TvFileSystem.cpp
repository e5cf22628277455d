/*
 * Locates the user's and the shared folders from environment variables, the password database and
 * user-dirs.dirs, and offers path editing, folder creation, folder walks and bounded file reading.
 * The folder helpers return an empty string for "not found", and their callers pass that on
 * instead of joining names to it. GetSystemFolder chooses a helper by kind and scope and then runs
 * the result through CreateFolderPath, so except for the temporary folder a returned path exists.
 * The document folder lookup goes back through the singleton to ReadWholeFile. The override of the
 * shared data folder is read and written under m_lock.
 */
#include "support/TvFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/TvDataFolder.h"
#include "support/TvFileStatus.h"

namespace {

constexpr char kSeparator = '/';
constexpr std::size_t kReadChunk = 64 * 1024;

// Byte 0x7F counts as a separator here, so Join adds no slash after it. The searches with rfind
// look for kSeparator alone.
bool IsSeparator(char c) {
    return c == kSeparator || c == 0x7F;
}

std::string ToStd(const TvStringEx& text) {
    return std::string(text.View());
}

TvStringEx FromStd(std::string_view text) {
    return TvStringEx(text);
}

// An empty folder gives an absolute result: "" and "b" make "/b", just as "/" and "b" do. Callers
// that may hold an empty folder have to test for it first.
std::string Join(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || !IsSeparator(out.back()))
        out += kSeparator;
    out += name;
    return out;
}

// Unset, empty and relative values all come back empty, so callers fall through to their default
// and no result depends on the current directory.
std::string EnvPath(const char* name) {
    const char* value = std::getenv(name);
    return (value && value[0] == '/') ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = EnvPath("HOME");
    if (!home.empty())
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The call also returns 0 when the user has no entry, leaving found null, so both are tested.
    // pw_dir points into buffer; the return copies it before buffer is freed.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string DataHome() {
    std::string data = EnvPath("XDG_DATA_HOME");
    if (!data.empty())
        return data;
    std::string home = HomeFolder();
    // Joining to an empty home would yield "/.local/share", so the empty string is passed on as it
    // is.
    return home.empty() ? home : Join(Join(home, ".local"), "share");
}

std::string ConfigHome() {
    std::string config = EnvPath("XDG_CONFIG_HOME");
    if (!config.empty())
        return config;
    std::string home = HomeFolder();
    return home.empty() ? home : Join(home, ".config");
}

// One entry of user-dirs.dirs: XDG_<NAME>_DIR="$HOME/..." or an absolute path in quotes.
std::string UserDirEntry(std::string_view line, std::string_view key, const std::string& home) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line.substr(start, key.size()) != key)
        return {};
    // The next byte must be '=', which rejects longer keys that merely begin with this one.
    line.remove_prefix(start + key.size());
    if (line.size() < 3 || line[0] != '=' || line[1] != '"')
        return {};
    std::string value;
    for (std::size_t i = 2; i < line.size() && line[i] != '"'; ++i) {
        // A backslash is dropped and the byte after it taken as it stands, so an escaped quote
        // does not end the value.
        if (line[i] == '\\' && i + 1 < line.size())
            ++i;
        value += line[i];
    }
    // With home "/home/u", the value "$HOME/Docs" loses its first five bytes and becomes
    // "/home/u/Docs".
    if (value.rfind("$HOME", 0) == 0)
        return home + value.substr(5);
    return (!value.empty() && value[0] == '/') ? value : std::string();
}

// The first usable entry for the key wins. A file that is missing, unreadable or over 1 MiB, or
// that has no usable entry, leads to fallbackName under the home folder.
std::string UserDir(std::string_view key, std::string_view fallbackName) {
    std::string home = HomeFolder();
    if (home.empty())
        return {};
    std::string bytes;
    TvStatus status = TvFileSystem::Get().ReadWholeFile(
        FromStd(Join(ConfigHome(), "user-dirs.dirs")), bytes, 1 << 20);
    if (TvSucceeded(status)) {
        std::string_view text = bytes;
        while (!text.empty()) {
            // A last line without a newline makes find return npos. Clamping here and at
            // remove_prefix keeps both within the text and lets the loop end: for "ab", end is 2
            // and 2 bytes are removed, not 3.
            std::size_t end = std::min(text.find('\n'), text.size());
            std::string found = UserDirEntry(text.substr(0, end), key, home);
            if (!found.empty())
                return found;
            text.remove_prefix(std::min(end + 1, text.size()));
        }
    }
    return Join(home, fallbackName);
}

std::string ExecutablePath() {
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // readlink writes no terminating zero, so the string is built from the returned length.
    return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length))
                      : std::string();
}

std::string ExecutableFolder() {
    std::string exe = ExecutablePath();
    if (exe.empty())
        return {};
    std::size_t slash = exe.rfind(kSeparator);
    // "/opt/app/tv" gives "/opt/app". A program directly in the root has its slash at 0, where
    // substr would give an empty string, hence the explicit "/".
    return slash == std::string::npos || slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string InstalledDataFolder() {
    return TvDataFolderOfProgram(ExecutableFolder());
}

// Device and inode together identify a folder whatever path or link led to it, which comparing
// path strings would not.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

TvStatus Walk(const std::string& folder, bool recurse, TvFileSystem::WalkCallback callback,
              void* context, std::vector<FileId>& ancestors);

// Lists the visible entries of a folder, sorted by name.
TvStatus ListFolder(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return TvFolderStatusFromErrno(errno);
    // Skipping names with a leading dot hides hidden entries and also drops "." and "..", which a
    // recursive walk must not enter.
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    // readdir gives no useful order; sorting by bytes makes walks repeatable.
    std::sort(names.begin(), names.end());
    return kTvOK;
}

// Reports each entry before descending into it. The names are gathered and the directory closed
// first, so deep recursion holds no directory handles open. A callback returning false ends the
// whole walk with kTvErrCancelled, and a subfolder that cannot be listed ends it with that error.
TvStatus Walk(const std::string& folder, bool recurse, TvFileSystem::WalkCallback callback,
              void* context, std::vector<FileId>& ancestors) {
    std::vector<std::string> names;
    TvStatus status = ListFolder(folder, names);
    if (TvFailed(status))
        return status;
    TvStringEx folderText = FromStd(folder);
    TvStatus result = kTvOK;
    for (const std::string& name : names) {
        std::string path = Join(folder, name);
        struct stat info {};
        // stat follows links, so a link to a folder counts as a folder. A dangling link, or an
        // entry deleted since the listing, is still reported, as a non-directory.
        bool isDirectory = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (!callback(folderText, FromStd(name), isDirectory, context))
            return kTvErrCancelled;
        if (!recurse || !isDirectory)
            continue;
        FileId id{info.st_dev, info.st_ino};
        if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end())
            continue; // a link back into the walk
        // ancestors holds just the chain from the start down to the current folder. Because the
        // entry is popped afterwards, a folder reached through two sibling links is walked twice;
        // only a loop is cut.
        ancestors.push_back(id);
        result = Walk(path, recurse, callback, context, ancestors);
        ancestors.pop_back();
        if (TvFailed(result))
            return result;
    }
    return result;
}

} // namespace

TvFileSystem& TvFileSystem::Get() {
    static TvFileSystem instance;
    return instance;
}

void TvFileSystem::SetAllUsersDataFolder(const TvStringEx& folder) {
    std::lock_guard lock(m_lock);
    m_allUsersDataOverride = ToStd(folder);
}

// path is written only on success. A missing folder is created, so asking can change the disk.
TvStatus TvFileSystem::GetSystemFolder(int kind, int scope, TvStringEx& path) {
    std::string folder;
    if (kind == kTemporaryFolder) {
        if (scope != kCurrentUser && scope != kAllUsers)
            return kTvErrGeneral;
        folder = scope == kCurrentUser ? EnvPath("TMPDIR") : std::string();
        path = FromStd(folder.empty() ? std::string("/tmp") : folder);
        return kTvOK;
    }
    if (kind != kApplicationDataFolder && kind != kDocumentsFolder && kind != kUserDataFolder)
        return kTvErrFailed;
    if (scope != kCurrentUser && scope != kAllUsers)
        return kTvFileErrSystemFolder;
    if (kind == kUserDataFolder) {
        if (scope != kCurrentUser)
            return kTvFileErrSystemFolder;
        folder = DataHome();
    } else if (kind == kApplicationDataFolder && scope == kCurrentUser) {
        folder = ConfigHome();
    } else if (kind == kApplicationDataFolder) {
        // The lock ends with this branch, before CreateFolderPath touches the disk. An empty
        // override selects the installed data folder again.
        std::lock_guard lock(m_lock);
        folder = m_allUsersDataOverride.empty() ? InstalledDataFolder() : m_allUsersDataOverride;
    } else {
        folder = scope == kCurrentUser ? UserDir("XDG_DOCUMENTS_DIR", "Documents")
                                       : UserDir("XDG_PUBLICSHARE_DIR", "Public");
    }
    if (folder.empty())
        return kTvFileErrSystemFolder;
    TvStatus status = CreateFolderPath(FromStd(folder));
    if (TvFailed(status))
        return status;
    path = FromStd(folder);
    return kTvOK;
}

TvStringEx TvFileSystem::GetProgramPath() const {
    return FromStd(ExecutablePath());
}

void TvFileSystem::SetTrailingSeparator(TvStringEx& path, bool present) const {
    std::string text = ToStd(path);
    bool has = !text.empty() && IsSeparator(text.back());
    if (present && !has) {
        text += kSeparator;
    } else if (!present && has && text.size() > 1) {
        text.pop_back(); // the root "/" stays: without it the path would mean something else
    }
    path = FromStd(text);
}

TvStringEx TvFileSystem::JoinPath(const TvStringEx& folder, const TvStringEx& name) const {
    return FromStd(Join(folder.View(), name.View()));
}

// "/a/b.txt" gives "b.txt"; a path with no slash, or ending in one, comes back whole.
TvStringEx TvFileSystem::GetFileName(const TvStringEx& path) const {
    std::string_view text = path.View();
    std::size_t slash = text.rfind(kSeparator);
    if (slash == std::string_view::npos || slash + 1 == text.size())
        return path;
    return FromStd(text.substr(slash + 1));
}

// The dot goes into neither part: "/a/x.tar.gz" gives "/a/x.tar" and "gz". In "/a.d/file" the last
// dot, at 2, lies before the name, which starts at 5, so there is no extension. On false, base is
// the whole path.
bool TvFileSystem::SplitExtension(const TvStringEx& path, TvStringEx& base, TvStringEx& extension,
                                  std::uint32_t maxExtension) const {
    std::string_view text = path.View();
    std::size_t nameStart = text.rfind(kSeparator);
    nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
    std::size_t dot = text.rfind('.');
    if (dot != std::string_view::npos && dot >= nameStart) {
        std::string_view after = text.substr(dot + 1);
        std::uint32_t characters = 0;
        for (char c : after)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (characters <= maxExtension) {
            base = FromStd(text.substr(0, dot));
            extension = FromStd(after);
            return true;
        }
    }
    base = path;
    extension = TvStringEx();
    return false;
}

// Whatever exists and is not a folder passes, devices and FIFOs included; ReadWholeFile is
// stricter and takes regular files alone.
bool TvFileSystem::IsFile(const TvStringEx& path) const {
    struct stat info {};
    return stat(ToStd(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool TvFileSystem::IsDirectory(const TvStringEx& path) const {
    struct stat info {};
    return stat(ToStd(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A file without any write permission says "do not change me", also to root, who could write
// it anyway; otherwise the system decides (a read-only file system, another owner).
bool TvFileSystem::IsWriteProtected(const TvStringEx& path) const {
    struct stat info {};
    const std::string name = ToStd(path);
    // A path that cannot be examined, such as a file not created yet, is not called protected.
    if (stat(name.c_str(), &info) != 0)
        return false;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return access(name.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

std::uint32_t TvFileSystem::GetRootLength(const TvStringEx& path) const {
    std::string_view text = path.View();
    return (!text.empty() && text[0] == kSeparator) ? 1 : 0;
}

TvStatus TvFileSystem::CreateFolder(const TvStringEx& parent, const TvStringEx& name) const {
    std::string path = Join(parent.View(), name.View());
    return mkdir(path.c_str(), 0777) == 0 ? kTvOK : TvFolderStatusFromErrno(errno);
}

TvStatus TvFileSystem::CreateFolderPath(const TvStringEx& path) const {
    if (IsDirectory(path))
        return kTvOK;
    std::uint32_t root = GetRootLength(path);
    if (root == 0)
        return kTvFolderErrBadName;
    std::string text = ToStd(path);
    // The bound includes text.size() so that the last component is made too: "/a/b" stops at 2 for
    // "/a" and at 4 for "/a/b".
    for (std::size_t end = root; end <= text.size(); ++end) {
        if (end < text.size() && text[end] != kSeparator)
            continue;
        std::string partial = text.substr(0, end);
        // Doubled or trailing slashes leave a partial ending in a separator; it names a folder
        // already handled.
        if (partial.size() <= root || IsSeparator(partial.back()) || IsDirectory(FromStd(partial)))
            continue;
        // Another process may create the folder between the test and mkdir. That counts as
        // success, but a file of the same name does not.
        if (mkdir(partial.c_str(), 0777) != 0 &&
            !(errno == EEXIST && IsDirectory(FromStd(partial))))
            return TvFolderStatusFromErrno(errno);
    }
    return kTvOK;
}

TvStatus TvFileSystem::WalkFolder(const TvStringEx& folder, bool recurse, WalkCallback callback,
                                  void* context) const {
    if (!callback)
        return kTvErrBadArgument;
    std::vector<FileId> ancestors;
    struct stat info {};
    std::string start = ToStd(folder);
    // Entering the start folder lets Walk recognise a link back to it. If stat fails, Walk reports
    // the error when it opens the folder.
    if (stat(start.c_str(), &info) == 0)
        ancestors.push_back({info.st_dev, info.st_ino});
    return Walk(start, recurse, callback, context, ancestors);
}

TvStatus TvFileSystem::ReadWholeFile(const TvStringEx& path, std::string& bytes,
                                     std::size_t maxBytes) const {
    // O_NONBLOCK keeps a FIFO without a writer from stalling the open. The type is then checked on
    // the descriptor, so the file checked is the file read.
    int fd = open(ToStd(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return TvFileStatusFromErrno(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return kTvFileErrBadName;
    }
    bytes.clear();
    TvStatus status = kTvOK;
    std::vector<char> chunk(kReadChunk);
    for (;;) {
        ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            status = TvFileStatusFromErrno(errno);
            break;
        }
        if (got == 0)
            break;
        // Tested before appending, so bytes never grows past maxBytes. With a limit of 1 MiB, 16
        // full chunks fit exactly and one byte more fails.
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
            status = kTvFileErrOutOfMemory;
            break;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    close(fd);
    if (TvFailed(status))
        bytes.clear();
    return status;
}
