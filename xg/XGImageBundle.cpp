/*
 * Reads a bundle through one open file: the index first, then each picture's bytes by the offset
 * and size its entry gives. Reads share one file position, so ReadIndex and ReadData hold the
 * mutex across size check, seek and read, and the Locked helpers expect it held. Offsets, sizes
 * and counts from the file are checked against its present size before memory is allocated for
 * them. The static versions open the file for a single call.
 */
#include "xg/XGImageBundle.h"

#include <cstring>

namespace {

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    // The casts come before the shifts because a byte of 128 or more shifted by 24 would overflow
    // int. The hex bytes 00 00 01 10 read as 272.
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

} // namespace

TvStatus XGImageBundle::File::Open(const std::string& path, std::shared_ptr<File>& file) {
    file.reset();
    std::FILE* opened = std::fopen(path.c_str(), "rb");
    if (!opened)
        return kTvErrNotFound;
    file.reset(new File(path, opened));
    return kTvOK;
}

XGImageBundle::File::~File() {
    std::fclose(m_file);
}

// Asked at every read: a bundle rewritten in place (a build staging it again) is read as it is.
long long XGImageBundle::File::SizeLocked() const {
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(m_file);
}

bool XGImageBundle::File::ReadAtLocked(std::uint64_t offset, void* buffer, std::size_t size) const {
    // Drops an end-of-file or error mark left by an earlier read; a short read counts as failure.
    std::clearerr(m_file);
    return std::fseek(m_file, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(buffer, 1, size, m_file) == size;
}

TvStatus XGImageBundle::File::ReadIndex(std::vector<Entry>& entries) const {
    entries.clear();
    std::lock_guard lock(m_mutex);
    std::uint8_t header[kHeaderSize];
    if (!ReadAtLocked(0, header, sizeof header))
        return kTvErrBadArgument;
    if (std::memcmp(header, "XGIM", 4) != 0)
        return kTvErrBadArgument;
    const std::uint32_t indexOffset = ReadBigEndian32(header + 4);
    const std::uint32_t count = ReadBigEndian32(header + 8);

    // A damaged count must not turn into a huge allocation: the index has to fit in the file.
    const long long fileSize = SizeLocked();
    // Computed in 64 bits, as 4294967295 entries * 20 would wrap in 32.
    const unsigned long long indexBytes = static_cast<unsigned long long>(count) * kEntrySize;
    // The order matters: a negative size is caught before the cast, and the offset before the
    // subtraction. In a 100-byte file with the index at 60, two entries (40 bytes) fit and three
    // (60) are refused.
    if (fileSize < 0 || indexOffset > static_cast<unsigned long long>(fileSize) ||
        indexBytes > static_cast<unsigned long long>(fileSize) - indexOffset)
        return kTvErrBadArgument;

    std::vector<std::uint8_t> raw(static_cast<std::size_t>(indexBytes));
    if (!raw.empty() && !ReadAtLocked(indexOffset, raw.data(), raw.size()))
        return kTvErrBadArgument;
    entries.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = raw.data() + static_cast<std::size_t>(i) * kEntrySize;
        entries[i] = {ReadBigEndian32(p), ReadBigEndian32(p + 4), ReadBigEndian32(p + 8),
                      ReadBigEndian32(p + 12), ReadBigEndian32(p + 16)};
    }
    return kTvOK;
}

TvStatus XGImageBundle::File::ReadData(std::uint32_t dataOffset, std::uint32_t dataSize,
                                       std::vector<std::uint8_t>& data, std::size_t limit) const {
    data.clear();
    std::lock_guard lock(m_mutex);
    const long long fileSize = SizeLocked();
    if (fileSize < 0)
        return kTvErrBadArgument;
    // Size 0 means "the whole file": only complete when the data starts at 0.
    const unsigned long long wanted =
        dataSize != 0 ? dataSize : static_cast<unsigned long long>(fileSize);
    // In a 500-byte file, size 0 at offset 16 wants 500 bytes with 484 left and is refused.
    if (dataOffset > static_cast<unsigned long long>(fileSize) ||
        wanted > static_cast<unsigned long long>(fileSize) - dataOffset || wanted == 0)
        return kTvErrBadArgument;
    // The limit applies after the full range is checked, so a cut-off picture fails even when only
    // its head is wanted.
    const std::size_t read =
        limit != 0 && limit < wanted ? limit : static_cast<std::size_t>(wanted);
    data.resize(read);
    if (!ReadAtLocked(dataOffset, data.data(), data.size())) {
        data.clear();
        return kTvErrBadArgument;
    }
    return kTvOK;
}

TvStatus XGImageBundle::ReadIndex(const std::string& path, std::vector<Entry>& entries) {
    entries.clear();
    std::shared_ptr<File> file;
    const TvStatus opened = File::Open(path, file);
    return TvFailed(opened) ? opened : file->ReadIndex(entries);
}

TvStatus XGImageBundle::ReadData(const std::string& path, std::uint32_t dataOffset,
                                 std::uint32_t dataSize, std::vector<std::uint8_t>& data) {
    data.clear();
    std::shared_ptr<File> file;
    const TvStatus opened = File::Open(path, file);
    return TvFailed(opened) ? opened : file->ReadData(dataOffset, dataSize, data);
}
