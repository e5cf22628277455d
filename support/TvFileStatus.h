#pragma once
// Status codes of files (0x800010xx) and folders (0x800060xx), and the translation of the
// operating system's error numbers into them.
#include "support/TvStatus.h"

constexpr TvStatus kTvFileErrNotFound = TvCode(0x80001000u);
constexpr TvStatus kTvFileErrSystemFolder = TvCode(0x80001002u); // system folder query failed
constexpr TvStatus kTvFileErrAccessDenied = TvCode(0x80001003u);
constexpr TvStatus kTvFileErrExists = TvCode(0x80001004u);
constexpr TvStatus kTvFileErrDiskFull = TvCode(0x80001005u);
constexpr TvStatus kTvFileErrOutOfMemory = TvCode(0x80001006u);
constexpr TvStatus kTvFileErrWriteProtected = TvCode(0x80001007u);
constexpr TvStatus kTvFileErrReadFault = TvCode(0x80001008u);
constexpr TvStatus kTvFileErrWriteFault = TvCode(0x80001009u);
constexpr TvStatus kTvFileErrEndOfFile = TvCode(0x8000100Au);
constexpr TvStatus kTvFileErrOpenFailed = TvCode(0x8000100Bu);
constexpr TvStatus kTvFileErrTooManyOpen = TvCode(0x8000100Eu);
constexpr TvStatus kTvFileErrInvalidHandle = TvCode(0x8000100Fu);
constexpr TvStatus kTvFileErrSeek = TvCode(0x80001010u); // also: outside a file window
constexpr TvStatus kTvFileErrCorrupt = TvCode(0x80001012u);
constexpr TvStatus kTvFileErrNotReady = TvCode(0x80001013u);
constexpr TvStatus kTvFileErrBadName = TvCode(0x80001017u); // bad name or path, not a file
constexpr TvStatus kTvFileErrNotWellFormed = TvCode(0x80001019u);
// Causes the system's table folds into others, kept apart so that a message can name them.
constexpr TvStatus kTvFileErrTooLarge = TvCode(0x8000101Au); // over a size limit of the file
constexpr TvStatus kTvFileErrIsFolder = TvCode(0x8000101Bu); // a file was wanted

constexpr TvStatus kTvFolderErrNotFound = TvCode(0x80006000u);
constexpr TvStatus kTvFolderErrBadName = TvCode(0x80006001u);
constexpr TvStatus kTvFolderErrDevice = TvCode(0x80006003u); // not ready, seek, corrupt
constexpr TvStatus kTvFolderErrAccessDenied = TvCode(0x80006004u);
constexpr TvStatus kTvFolderErrExists = TvCode(0x80006005u);
constexpr TvStatus kTvFolderErrReadFault = TvCode(0x80006006u);
constexpr TvStatus kTvFolderErrWriteFault = TvCode(0x80006007u);
constexpr TvStatus kTvFolderErrDiskFull = TvCode(0x80006008u);
constexpr TvStatus kTvFolderErrSeekOnDevice = TvCode(0x80006009u);
constexpr TvStatus kTvFolderErrNotEmpty = TvCode(0x8000600Au);
constexpr TvStatus kTvFolderErrNotSameDevice = TvCode(0x8000600Bu);

// File status of an errno value (0 gives 0). EIO counts as a read fault; a writer that sees
// EIO reports kTvFileErrWriteFault itself.
TvStatus TvFileStatusFromErrno(int error);

// Folder status of an errno value (0 gives 0).
TvStatus TvFolderStatusFromErrno(int error);
