#pragma once
// A file with 64-bit positions. Read and Write return the bytes moved and keep their status for
// GetLastStatus; every other operation returns its status.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/TvStatus.h"

class TvStringEx;

class ITvFile {
public:
    virtual ~ITvFile() = default;

    virtual int GetFileKind() const = 0;
    // Read only: shared for reading, the file must exist. Otherwise read and write; create makes
    // a missing file. The position starts at the window offset plus startOffset; a writable
    // file with truncate set is cut there. With regularOnly (the default) anything but a
    // regular file, such as a pipe, a device or a directory, is refused without blocking.
    [[nodiscard]] virtual TvStatus Open(bool readOnly, std::uint64_t startOffset, bool create,
                                        bool truncate, bool regularOnly = true) = 0;
    [[nodiscard]] virtual TvStatus Close() = 0;
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    virtual TvStatus GetLastStatus() const = 0;
    // Origin 1: from the start (window offset plus start offset); 0: from the current position;
    // 2: from the end (of the window when there is one). A target outside the file or the
    // window gives kTvFileErrSeek and keeps the position.
    [[nodiscard]] virtual TvStatus Seek(std::int64_t offset, int origin) = 0;
    [[nodiscard]] virtual TvStatus Tell(std::uint64_t& position) = 0;
    [[nodiscard]] virtual TvStatus GetSize(std::uint64_t& size) = 0;
    [[nodiscard]] virtual TvStatus Truncate() = 0;
    // A new, unopened file on the same path seeing [offset, offset + length) of this one.
    virtual std::unique_ptr<ITvFile> OpenWindow(std::uint64_t offset,
                                                std::uint64_t length) const = 0;
    virtual bool GetPath(TvStringEx& path) const = 0;
};

constexpr int kTvSeekCurrent = 0;
constexpr int kTvSeekBegin = 1;
constexpr int kTvSeekEnd = 2;
