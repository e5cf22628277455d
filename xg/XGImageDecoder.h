#pragma once
// Picks the decoder by the data's signature: "BM" is a BMP, anything else must be a PNG.
#include <cstddef>
#include <cstdint>

#include "support/TvStatus.h"
#include "xg/XGDecodedImage.h"

class XGImageDecoder {
public:
    [[nodiscard]] static TvStatus Decode(const std::uint8_t* data, std::size_t size,
                                         XGDecodedImage& out);
};
