/*
 * Translates errno values through a single table whose rows carry both a file status and a folder
 * status. Both public functions handle 0 themselves, share one lookup, and differ only in the
 * column they return and in nothing else.
 */
#include "support/TvFileStatus.h"

#include <cerrno>

namespace {

// One errno value with its status in each range. Where a range has no code of its own for the
// condition, the column holds kTvErrGeneral: EXDEV is general for a file but
// kTvFolderErrNotSameDevice for a folder.
struct ErrnoStatus {
    int error;
    TvStatus file;
    TvStatus folder;
};

// The conditions of the system's error codes that the file and folder ranges distinguish,
// expressed with their errno counterparts.
constexpr ErrnoStatus kErrnoStatus[] = {
    {ENOENT, kTvFileErrNotFound, kTvFolderErrNotFound},
    {ENOTDIR, kTvFileErrNotFound, kTvFolderErrNotFound},
    {EMFILE, kTvFileErrTooManyOpen, kTvFolderErrAccessDenied},
    {ENFILE, kTvFileErrTooManyOpen, kTvFolderErrAccessDenied},
    {EACCES, kTvFileErrAccessDenied, kTvFolderErrAccessDenied},
    {EPERM, kTvFileErrAccessDenied, kTvFolderErrAccessDenied},
    {EBUSY, kTvFileErrAccessDenied, kTvFolderErrAccessDenied},
    {ETXTBSY, kTvFileErrAccessDenied, kTvFolderErrAccessDenied},
    {EAGAIN, kTvFileErrAccessDenied, kTvFolderErrAccessDenied},
    {ENOMEDIUM, kTvFileErrAccessDenied, kTvFolderErrAccessDenied},
    {ENXIO, kTvFileErrOpenFailed, kTvFolderErrAccessDenied},
    {EROFS, kTvFileErrWriteProtected, kTvFolderErrAccessDenied},
    {EBADF, kTvFileErrInvalidHandle, kTvErrGeneral},
    {ENOMEM, kTvFileErrOutOfMemory, kTvErrGeneral},
    {EINVAL, kTvFileErrBadName, kTvFolderErrBadName},
    {ENAMETOOLONG, kTvFileErrBadName, kTvFolderErrBadName},
    {EISDIR, kTvFileErrBadName, kTvFolderErrBadName},
    {ELOOP, kTvFileErrBadName, kTvFolderErrBadName},
    {ENODEV, kTvFileErrBadName, kTvFolderErrBadName},
    {EXDEV, kTvErrGeneral, kTvFolderErrNotSameDevice},
    {ENOTCONN, kTvFileErrNotReady, kTvFolderErrDevice},
    {EOVERFLOW, kTvFileErrSeek, kTvFolderErrDevice},
    {ESPIPE, kTvFileErrSeek, kTvFolderErrSeekOnDevice},
    {EUCLEAN, kTvFileErrCorrupt, kTvFolderErrDevice},
    {EIO, kTvFileErrReadFault, kTvFolderErrReadFault},
    {ENOSPC, kTvFileErrDiskFull, kTvFolderErrDiskFull},
    {EDQUOT, kTvFileErrDiskFull, kTvFolderErrDiskFull},
    {EFBIG, kTvFileErrTooLarge, kTvFolderErrDiskFull},
    {EEXIST, kTvFileErrExists, kTvFolderErrExists},
    {ENOTEMPTY, kTvErrGeneral, kTvFolderErrNotEmpty},
};

// Linear search in which the first match wins, so a second row for the same errno value would have
// no effect. The pointer returned refers to the constant table and stays valid.
const ErrnoStatus* FindErrno(int error) {
    for (const auto& entry : kErrnoStatus) {
        if (entry.error == error)
            return &entry;
    }
    return nullptr;
}

} // namespace

TvStatus TvFileStatusFromErrno(int error) {
    // Success has no row in the table; without this test 0 would come back as kTvErrGeneral.
    if (error == 0)
        return kTvOK;
    const ErrnoStatus* entry = FindErrno(error);
    return entry ? entry->file : kTvErrGeneral;
}

TvStatus TvFolderStatusFromErrno(int error) {
    if (error == 0)
        return kTvOK;
    const ErrnoStatus* entry = FindErrno(error);
    // An errno value without a row becomes kTvErrGeneral, the same status that EBADF and ENOMEM
    // get from this column, so callers cannot tell these cases apart.
    return entry ? entry->folder : kTvErrGeneral;
}
