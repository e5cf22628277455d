#pragma once
// Uncompressed 24- and 32-bit BMP pictures; alpha is forced to 255 (the format's fourth byte is
// not trusted as alpha).
#include <cstddef>
#include <cstdint>

#include "support/TvStatus.h"
#include "xg/XGDecodedImage.h"

class XGBmpDecoder {
public:
    [[nodiscard]] static TvStatus Decode(const std::uint8_t* data, std::size_t size,
                                         XGDecodedImage& out);
};
