#pragma once
// The first bytes of a file, read where a file system that never answers (a dead network share,
// a hung FUSE mount) can hold neither the caller nor the end of the program: a helper process
// reads them, and the caller waits for its answer up to a deadline. A process stuck in such a
// file system cannot be stopped, even by SIGKILL, until the file system answers; a thread of the
// program stuck there would keep the whole program (its window, its locks) from ending.
#include <cstddef>
#include <cstdint>

#include "support/TvStatus.h"
#include "support/TvStringEx.h"

// Reads up to size bytes from the start of the regular file at path into buffer; *got is the
// number read. kTvErrTimeout when the file did not answer within timeoutMs: the helper is left
// to end whenever the file system lets it, and while it waits, the same path is answered
// kTvErrTimeout at once. kTvErrNotFound for a file that is not there, kTvErrAccessDenied for one
// that may not be read, kTvErrBadArgument for anything but a regular file, kTvErrGeneral when no
// helper could be started.
[[nodiscard]] TvStatus TvReadFileHead(const TvStringEx& path, void* buffer, std::size_t size,
                                      std::uint32_t timeoutMs, std::size_t* got);
