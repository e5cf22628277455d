#pragma once
// Writes straight-alpha blue, green, red, alpha pixels as an 8-bit RGBA PNG file image.
#include <cstdint>
#include <vector>

#include "support/TvStatus.h"

class XGPngEncoder {
public:
    [[nodiscard]] static TvStatus Encode(const std::uint8_t* bgra, std::int32_t width,
                                         std::int32_t height, std::vector<std::uint8_t>& png);
};
