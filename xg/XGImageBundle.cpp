#include "xg/XGImageBundle.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// Size of the open file, or -1.
long long FileSize(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    long long size = std::ftell(f);
    return size;
}

} // namespace

TvStatus XGImageBundle::ReadIndex(const std::string& path, std::vector<Entry>& entries) {
    entries.clear();
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return kTvErrNotFound;
    std::uint8_t header[kHeaderSize];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header)
        return kTvErrBadArgument;
    if (std::memcmp(header, "XGIM", 4) != 0)
        return kTvErrBadArgument;
    const std::uint32_t indexOffset = ReadBigEndian32(header + 4);
    const std::uint32_t count = ReadBigEndian32(header + 8);

    // A damaged count must not turn into a huge allocation: the index has to fit in the file.
    const long long fileSize = FileSize(file.get());
    const unsigned long long indexBytes = static_cast<unsigned long long>(count) * kEntrySize;
    if (fileSize < 0 || indexOffset > static_cast<unsigned long long>(fileSize) ||
        indexBytes > static_cast<unsigned long long>(fileSize) - indexOffset)
        return kTvErrBadArgument;
    if (std::fseek(file.get(), static_cast<long>(indexOffset), SEEK_SET) != 0)
        return kTvErrBadArgument;

    std::vector<std::uint8_t> raw(static_cast<std::size_t>(indexBytes));
    if (!raw.empty() && std::fread(raw.data(), 1, raw.size(), file.get()) != raw.size())
        return kTvErrBadArgument;
    entries.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = raw.data() + static_cast<std::size_t>(i) * kEntrySize;
        entries[i] = {ReadBigEndian32(p), ReadBigEndian32(p + 4), ReadBigEndian32(p + 8),
                      ReadBigEndian32(p + 12), ReadBigEndian32(p + 16)};
    }
    return kTvOK;
}

TvStatus XGImageBundle::ReadData(const std::string& path, std::uint32_t dataOffset,
                                 std::uint32_t dataSize, std::vector<std::uint8_t>& data) {
    data.clear();
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return kTvErrNotFound;
    const long long fileSize = FileSize(file.get());
    if (fileSize < 0)
        return kTvErrBadArgument;
    // Size 0 means "the whole file": only complete when the data starts at 0.
    const unsigned long long wanted =
        dataSize != 0 ? dataSize : static_cast<unsigned long long>(fileSize);
    if (dataOffset > static_cast<unsigned long long>(fileSize) ||
        wanted > static_cast<unsigned long long>(fileSize) - dataOffset || wanted == 0)
        return kTvErrBadArgument;
    if (std::fseek(file.get(), static_cast<long>(dataOffset), SEEK_SET) != 0)
        return kTvErrBadArgument;
    data.resize(static_cast<std::size_t>(wanted));
    if (std::fread(data.data(), 1, data.size(), file.get()) != data.size()) {
        data.clear();
        return kTvErrBadArgument;
    }
    return kTvOK;
}
