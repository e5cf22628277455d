#pragma once
// Builds an image bundle file from encoded pictures (the packer tool and tests use it).
#include <cstdint>
#include <string>
#include <vector>

#include "support/TvStatus.h"

class XGImageBundleWriter {
public:
    // Adds one picture (a complete PNG or BMP file) under id with its frame grid.
    void Add(std::uint32_t id, std::vector<std::uint8_t> encoded, std::uint32_t frameRows,
             std::uint32_t frameColumns);

    // The whole bundle: header, the pictures, then the index.
    std::vector<std::uint8_t> Build() const;
    // Writes Build() to path (through a temporary file, so a failed write leaves no half file).
    [[nodiscard]] TvStatus WriteFile(const std::string& path) const;

    std::size_t GetCount() const { return m_items.size(); }

private:
    struct Item {
        std::uint32_t id;
        std::vector<std::uint8_t> encoded;
        std::uint32_t frameRows;
        std::uint32_t frameColumns;
    };
    std::vector<Item> m_items;
};
