#pragma once
// Reader of the image bundle file: a 16-byte header ("XGIM", index offset, entry count,
// reserved), an index of 20-byte entries, and each image's encoded picture file. All integers
// are unsigned 32-bit big-endian.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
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

    // One bundle file, opened once and read where each picture lies; shared by the database's
    // entries and the images that outlive it. Any thread may read.
    class File {
    public:
        // Not found when the file cannot be opened.
        [[nodiscard]] static TvStatus Open(const std::string& path, std::shared_ptr<File>& file);
        ~File();
        File(const File&) = delete;
        File& operator=(const File&) = delete;

        const std::string& Path() const { return m_path; }
        // The index in file order; bad argument when it is not a bundle or the index is cut
        // short.
        [[nodiscard]] TvStatus ReadIndex(std::vector<Entry>& entries) const;
        // The encoded bytes of one entry (the first `limit` of them when limit is not 0); fails
        // on a short read.
        [[nodiscard]] TvStatus ReadData(std::uint32_t dataOffset, std::uint32_t dataSize,
                                        std::vector<std::uint8_t>& data,
                                        std::size_t limit = 0) const;

    private:
        File(std::string path, std::FILE* file) : m_path(std::move(path)), m_file(file) {}
        long long SizeLocked() const;
        bool ReadAtLocked(std::uint64_t offset, void* buffer, std::size_t size) const;

        std::string m_path;
        std::FILE* m_file;
        mutable std::mutex m_mutex; // the file position
    };

    // The same on a file opened for the one call (tools and tests).
    [[nodiscard]] static TvStatus ReadIndex(const std::string& path, std::vector<Entry>& entries);
    [[nodiscard]] static TvStatus ReadData(const std::string& path, std::uint32_t dataOffset,
                                           std::uint32_t dataSize, std::vector<std::uint8_t>& data);
};
