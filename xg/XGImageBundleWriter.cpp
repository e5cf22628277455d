/*
 * Lays a bundle out in memory and writes it to disk. Build puts out the header, the pictures in
 * the order they were added and then the index, whose position follows from the pictures' sizes;
 * WriteFile goes through a temporary file beside the target.
 */
#include "xg/XGImageBundleWriter.h"

#include <cstdio>
#include <utility>

namespace {

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

} // namespace

// A repeated id stays as a second entry; XGImageDB::Load lets the later one win.
void XGImageBundleWriter::Add(std::uint32_t id, std::vector<std::uint8_t> encoded,
                              std::uint32_t frameRows, std::uint32_t frameColumns) {
    m_items.push_back({id, std::move(encoded), frameRows, frameColumns});
}

std::vector<std::uint8_t> XGImageBundleWriter::Build() const {
    std::vector<std::uint8_t> out;
    for (char c : {'X', 'G', 'I', 'M'})
        out.push_back(static_cast<std::uint8_t>(c));
    AppendBigEndian32(out, 0); // index offset, patched below
    AppendBigEndian32(out, static_cast<std::uint32_t>(m_items.size()));
    AppendBigEndian32(out, 0);
    std::vector<std::uint32_t> offsets;
    for (const Item& item : m_items) {
        // Taken before the bytes are appended. Pictures of 100 and 50 bytes land at 16 and 116,
        // the index at 166, and the bundle ends at 206.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), item.encoded.begin(), item.encoded.end());
    }
    const auto indexOffset = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        AppendBigEndian32(out, item.id);
        AppendBigEndian32(out, offsets[i]);
        AppendBigEndian32(out, static_cast<std::uint32_t>(item.encoded.size()));
        AppendBigEndian32(out, item.frameRows);
        AppendBigEndian32(out, item.frameColumns);
    }
    std::vector<std::uint8_t> patched;
    AppendBigEndian32(patched, indexOffset);
    std::copy(patched.begin(), patched.end(), out.begin() + 4);
    return out;
}

TvStatus XGImageBundleWriter::WriteFile(const std::string& path) const {
    const std::vector<std::uint8_t> bytes = Build();
    const std::string temporary = path + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        return kTvErrAccessDenied;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may be written only on closing, so its result counts too; the file is closed
    // even after a failed write.
    const bool closed = std::fclose(f) == 0;
    // The target changes only by the rename, tried once write and close have succeeded.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return kTvErrAccessDenied;
    }
    return kTvOK;
}
