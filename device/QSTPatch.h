#pragma once
// The ".qst" patch file: a whole ControllerSettings in 218 bytes.
//
// Layout: "QSTP"; identity and firmware version of the controller connected at saving time
// (big-endian; FFFFFFFF and 0 without one); the program's packed version (little-endian);
// 32 zero bytes; the 17 records in index order, 10 bytes each, in their dump order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "device/ControlRecord.h"
#include "support/TvFourCC.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

namespace QSTPatch {

constexpr std::size_t kSize = 218;
constexpr std::uint32_t kMagic = TvFourCC("QSTP");
constexpr std::size_t kIdentityOffset = 4;
constexpr std::size_t kDeviceVersionOffset = 8;
constexpr std::size_t kProgramVersionOffset = 12;
constexpr std::size_t kRecordsOffset = 48;
// A save keeps the bytes a longer file has after the first 218, so it reads them in first;
// a target far larger than any patch is refused instead.
constexpr std::size_t kMaxExistingFileSize = 16u << 20;

using Image = std::array<std::uint8_t, kSize>;

// What a file holds. The records are as stored, control numbers included: a record for
// control 17 or more is the loader's to skip.
struct Contents {
    std::uint32_t identity = 0;
    std::uint32_t deviceVersion = 0;
    std::uint32_t programVersion = 0;
    std::array<ControlRecord, kControllerSettingsCount> records{};
};

// Replaces a file by new contents so that a failure leaves the old file whole.
using WriteFunction =
    std::function<TvStatus(const TvStringEx& path, const void* bytes, std::size_t size)>;

Image Build(const ControllerSettings& settings, std::uint32_t identity, std::uint32_t deviceVersion,
            std::uint32_t programVersion);
// kQSTErrNotAPatch without the magic, kQSTErrPatchTruncated when it has fewer than 218 bytes.
// Bytes after the first 218 are never looked at.
[[nodiscard]] TvStatus Parse(const std::uint8_t* bytes, std::size_t size, Contents& contents);

// Whether the bytes begin with the magic: what makes a file a patch, whatever its name (a
// short or damaged one is the loader's to refuse).
bool StartsWithMagic(const std::uint8_t* bytes, std::size_t size);

// Reads and parses the file at path: kTvFileErrNotFound when there is no regular file there, a
// file status when it cannot be opened or read, or a status of Parse.
[[nodiscard]] TvStatus Read(const TvStringEx& path, Contents& contents);
// Writes the image over the file at path with write, keeping what an existing longer file
// holds after its first 218 bytes. An existing target must be a regular file that may be
// written; nothing is written when it is not.
[[nodiscard]] TvStatus Write(const TvStringEx& path, const Image& image,
                             const WriteFunction& write);
// The default write: a temporary file beside the target, renamed over it.
[[nodiscard]] TvStatus WriteAtomically(const TvStringEx& path, const void* bytes, std::size_t size);

// The packed version of this build of the program, as saved at offset 12.
std::uint32_t ProgramVersion();

} // namespace QSTPatch
