#include "support/TvRuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool IsOwnDirectory(const std::string& path, bool privateOnly) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    return !privateOnly || (st.st_mode & 077) == 0;
}

std::string TemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp != nullptr && tmp[0] == '/') ? std::string(tmp) : std::string("/tmp");
}

} // namespace

TvStatus TvGetRuntimeFolder(std::string* folder) {
    if (folder == nullptr)
        return kTvErrBadArgument;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsOwnDirectory(runtime, false)) {
        *folder = runtime;
        return kTvOK;
    }
    // The temporary folder is shared with every user: someone else may have made the name
    // first, as a link or a folder of theirs, so only a private folder of ours is accepted.
    const std::string fallback = TemporaryFolder() + "/qst-" + std::to_string(geteuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return kTvErrAccessDenied;
    if (!IsOwnDirectory(fallback, true))
        return kTvErrAccessDenied;
    *folder = fallback;
    return kTvOK;
}
