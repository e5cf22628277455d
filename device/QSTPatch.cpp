/*
 * Converts controller settings to and from a fixed-size patch image and moves that image to and
 * from disk. Build and Parse use the same offsets and byte orders, so a change to one needs the
 * same change in the other. Read loads at most one image and leaves judging it to Parse. Write
 * first collects what an existing file holds beyond the image, then writes image and tail
 * together.
 */
#include "device/QSTPatch.h"

#include <algorithm>
#include <vector>

#include "device/QSTDeviceStatus.h"
#include "support/TvFile.h"
#include "support/TvFileStatus.h"
#include "support/TvFileSystem.h"
#include "support/TvPathKind.h"
#include "support/TvVersion.h"

namespace QSTPatch {

namespace {

void PutBigEndian(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

// Only the program version is stored in this order, so 0x01020304 becomes 04 03 02 01; the other
// header fields are big-endian.
void PutLittleEndian(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t GetBigEndian(const std::uint8_t* at) {
    // Each byte is widened before shifting; as a plain int, a byte of 0x80 or more moved up 24
    // bits would run into the sign bit.
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
           at[3];
}

std::uint32_t GetLittleEndian(const std::uint8_t* at) {
    return std::uint32_t{at[3]} << 24 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[1]} << 8 |
           at[0];
}

// The bytes an existing file has after its first 218. Opening it for writing in place first
// makes sure it is a regular file that may be written.
TvStatus ReadExistingTail(const TvStringEx& path, std::vector<std::uint8_t>& tail) {
    TvFile file(path);
    TvStatus status = file.Open(false, 0, false, false);
    // No file yet is no failure: the tail stays empty and the image alone gets written.
    if (status == kTvFileErrNotFound)
        return kTvOK;
    if (TvFailed(status))
        return status;
    std::uint64_t size = 0;
    status = file.GetSize(size);
    // A file no longer than the image has no tail to keep, so even a damaged, shorter patch is
    // simply replaced.
    if (TvFailed(status) || size <= kSize)
        return status;
    // Refusing here bounds the memory taken for the tail, and the existing file stays as it was.
    if (size > kMaxExistingFileSize)
        return kTvFileErrTooLarge;
    status = file.Seek(kSize, kTvSeekBegin);
    if (TvFailed(status))
        return status;
    tail.resize(static_cast<std::size_t>(size - kSize));
    // A partial tail must fail the write, since the rewrite would otherwise drop the bytes that
    // were not read. A short read without an error status of its own is reported as a read fault.
    if (file.Read(tail.data(), tail.size()) != tail.size())
        return TvFailed(file.GetLastStatus()) ? file.GetLastStatus() : kTvFileErrReadFault;
    return kTvOK;
}

} // namespace

Image Build(const ControllerSettings& settings, std::uint32_t identity, std::uint32_t deviceVersion,
            std::uint32_t programVersion) {
    Image image{};
    PutBigEndian(&image[0], kMagic);
    PutBigEndian(&image[kIdentityOffset], identity);
    PutBigEndian(&image[kDeviceVersionOffset], deviceVersion);
    PutLittleEndian(&image[kProgramVersionOffset], programVersion);
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i) {
        const auto bytes = RecordToBytes(settings[i]);
        std::copy(bytes.begin(), bytes.end(), &image[kRecordsOffset + i * kControlRecordSize]);
    }
    return image;
}

bool StartsWithMagic(const std::uint8_t* bytes, std::size_t size) {
    return bytes != nullptr && size >= sizeof kMagic && GetBigEndian(bytes) == kMagic;
}

TvStatus Parse(const std::uint8_t* bytes, std::size_t size, Contents& contents) {
    // The magic is tested before the length, so a short text file is "not a patch" while a patch
    // cut off at 100 bytes is "truncated". Contents are filled only after both tests pass.
    if (!StartsWithMagic(bytes, size))
        return kQSTErrNotAPatch;
    if (size < kSize)
        return kQSTErrPatchTruncated;
    contents.identity = GetBigEndian(bytes + kIdentityOffset);
    contents.deviceVersion = GetBigEndian(bytes + kDeviceVersionOffset);
    contents.programVersion = GetLittleEndian(bytes + kProgramVersionOffset);
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        contents.records[i] = RecordFromBytes(bytes + kRecordsOffset + i * kControlRecordSize);
    return kTvOK;
}

TvStatus Read(const TvStringEx& path, Contents& contents) {
    switch (TvGetPathKind(path)) {
    case TvPathKind::kMissing:
        return kTvFileErrNotFound;
    case TvPathKind::kFolder:
        return kTvFileErrIsFolder;
    case TvPathKind::kNoAccess:
        return kTvFileErrAccessDenied;
    case TvPathKind::kLinkLoop:
        return kTvFileErrBadName;
    default:
        break; // a file, or something the open below refuses
    }
    // Only a regular file is opened, so a pipe or a device can neither block nor feed the reader.
    TvFile file(path);
    const TvStatus status = file.Open(true, 0, false, false);
    if (TvFailed(status))
        return status;
    Image image{};
    const std::size_t got = file.Read(image.data(), image.size());
    // A short read without an error just means a short file; the count goes to Parse, which picks
    // the status.
    if (got < image.size() && TvFailed(file.GetLastStatus()))
        return file.GetLastStatus();
    return Parse(image.data(), got, contents);
}

TvStatus Write(const TvStringEx& path, const Image& image, const WriteFunction& write) {
    if (path.IsEmpty())
        return kTvFileErrBadName;
    std::vector<std::uint8_t> tail;
    const TvStatus status = ReadExistingTail(path, tail);
    if (TvFailed(status))
        return status;
    // An existing file of 300 bytes stays 300 long: 218 new ones, then its old last 82.
    std::vector<std::uint8_t> bytes(image.begin(), image.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return write ? write(path, bytes.data(), bytes.size())
                 : WriteAtomically(path, bytes.data(), bytes.size());
}

TvStatus WriteAtomically(const TvStringEx& path, const void* bytes, std::size_t size) {
    return TvFileSystem::Get().WriteFileAtomically(path, bytes, size);
}

std::uint32_t ProgramVersion() {
    // Product version a.b.c.d packs as major a, the two digits of b, and c as the build, so
    // 1.3.0.0 reads "1.03".
    constexpr unsigned kMinor = QST_VERSION_MINOR;
    // A minor of 12 is passed as the digits 1 and 2; from 100 on, the first part would no longer
    // be a single digit.
    return PackVersion(QST_VERSION_MAJOR, kMinor / 10, kMinor % 10, QST_VERSION_SUB, 0);
}

} // namespace QSTPatch
