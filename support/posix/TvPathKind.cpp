/*
 * Sorts a path into a kind with one stat call, which follows links: a link counts as what it
 * points to, a dangling one as missing, and failures are told apart by errno.
 */
#include "support/TvPathKind.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

TvPathKind TvGetPathKind(const TvStringEx& path) {
    struct stat info {};
    if (stat(std::string(path.View()).c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode))
            return TvPathKind::kFile;
        return S_ISDIR(info.st_mode) ? TvPathKind::kFolder : TvPathKind::kOther;
    }
    switch (errno) {
    case ENOENT:
    case ENOTDIR:
        return TvPathKind::kMissing;
    case ELOOP:
        return TvPathKind::kLinkLoop;
    case EACCES:
        return TvPathKind::kNoAccess;
    default:
        return TvPathKind::kOther;
    }
}
