#include "support/TvRuntimeFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

namespace {

constexpr const char kRandomSuffix[] = "-XXXXXX";

// lstat, so a link is never taken for the folder it points at.
std::optional<struct stat> LinkStatus(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

bool IsOwnDirectory(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// Others could create or hold lock files in a folder they may write to.
bool IsUsableRuntimeDir(const std::string& path) {
    const auto st = LinkStatus(path);
    return st && IsOwnDirectory(*st) && (st->st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsPrivateDirectory(const std::string& path) {
    const auto st = LinkStatus(path);
    return st && IsOwnDirectory(*st) && (st->st_mode & 077) == 0;
}

std::string TemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp != nullptr && tmp[0] == '/') ? std::string(tmp) : std::string("/tmp");
}

bool IsRandomSuffix(const std::string& name, std::size_t prefixLength) {
    return name.size() == prefixLength + sizeof kRandomSuffix - 1 && name[prefixLength] == '-';
}

// The user's private "qst-<uid>-XXXXXX" folders, oldest first, so that every process of the
// user picks the same one.
std::optional<std::string> OldestPrivateFolder(const std::string& tmp, const std::string& prefix) {
    DIR* dir = opendir(tmp.c_str());
    if (dir == nullptr)
        return std::nullopt;
    std::optional<std::tuple<long, long, std::string>> best;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || !IsRandomSuffix(name, prefix.size()))
            continue;
        const auto st = LinkStatus(tmp + "/" + name);
        if (!st || !IsOwnDirectory(*st) || (st->st_mode & 077) != 0)
            continue;
        const auto key = std::make_tuple(static_cast<long>(st->st_ctim.tv_sec),
                                         static_cast<long>(st->st_ctim.tv_nsec), name);
        if (!best || key < *best)
            best = key;
    }
    closedir(dir);
    if (!best)
        return std::nullopt;
    return tmp + "/" + std::get<2>(*best);
}

// Someone else holds "qst-<uid>": a folder of our own that no one can have made before us.
TvStatus PrivateFolderBesideTakenName(const std::string& tmp, const std::string& prefix,
                                      std::string* folder) {
    if (const auto found = OldestPrivateFolder(tmp, prefix)) {
        *folder = *found;
        return kTvOK;
    }
    std::string pattern = tmp + "/" + prefix + kRandomSuffix;
    if (mkdtemp(pattern.data()) == nullptr)
        return kTvErrAccessDenied;
    // Another process of the user may have made one at the same moment: all take the oldest.
    const auto chosen = OldestPrivateFolder(tmp, prefix);
    if (!chosen)
        return kTvErrAccessDenied;
    if (*chosen != pattern)
        rmdir(pattern.c_str());
    *folder = *chosen;
    return kTvOK;
}

} // namespace

TvStatus TvGetRuntimeFolder(std::string* folder) {
    if (folder == nullptr)
        return kTvErrBadArgument;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsUsableRuntimeDir(runtime)) {
        *folder = runtime;
        return kTvOK;
    }
    // The temporary folder is shared with every user: someone else may have made the name
    // first, as a link or a folder of theirs, so only a private folder of ours is accepted.
    const std::string tmp = TemporaryFolder();
    const std::string prefix = "qst-" + std::to_string(geteuid());
    const std::string fallback = tmp + "/" + prefix;
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return kTvErrAccessDenied;
    if (IsPrivateDirectory(fallback)) {
        *folder = fallback;
        return kTvOK;
    }
    return PrivateFolderBesideTakenName(tmp, prefix, folder);
}
