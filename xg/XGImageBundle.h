#pragma once
// Reader of the image bundle file: a 16-byte header ("XGIM", index offset, entry count,
// reserved), an index of 20-byte entries, and each image's encoded picture file. All integers
// are unsigned 32-bit big-endian.
#include <cstdint>
#include <string>
#include <vector>

#include "support/TvStatus.h"

class XGImageBundle {
public:
    struct Entry {
        std::uint32_t id = 0;
        std::uint32_t dataOffset = 0;
        std::uint32_t dataSize = 0; // 0: the whole file (complete only when dataOffset is 0)
        std::uint32_t frameRows = 0;
        std::uint32_t frameColumns = 0;
    };

    static constexpr std::size_t kHeaderSize = 16;
    static constexpr std::size_t kEntrySize = 20;

    // The index in file order. Not found when the file cannot be opened; bad argument when it
    // is not a bundle or the index is cut short.
    [[nodiscard]] static TvStatus ReadIndex(const std::string& path, std::vector<Entry>& entries);

    // The encoded bytes of one entry; fails on a short read.
    [[nodiscard]] static TvStatus ReadData(const std::string& path, std::uint32_t dataOffset,
                                           std::uint32_t dataSize, std::vector<std::uint8_t>& data);
};
