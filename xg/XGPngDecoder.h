#pragma once
// PNG pictures through libpng, expanded to 8-bit RGBA and reordered to blue, green, red, alpha.
#include <cstddef>
#include <cstdint>

#include "support/TvStatus.h"
#include "xg/XGDecodedImage.h"

class XGPngDecoder {
public:
    [[nodiscard]] static TvStatus Decode(const std::uint8_t* data, std::size_t size,
                                         XGDecodedImage& out);
};
