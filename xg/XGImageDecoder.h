#pragma once
// Picks the decoder by the data's signature: "BM" is a BMP, anything else must be a PNG.
#include <cstddef>
#include <cstdint>

#include "support/TvStatus.h"
#include "xg/XGDecodedImage.h"

class XGImageDecoder {
public:
    // Bytes of a picture's start that PeekSize needs.
    static constexpr std::size_t kPeekBytes = 26;

    [[nodiscard]] static TvStatus Decode(const std::uint8_t* data, std::size_t size,
                                         XGDecodedImage& out);
    // The width and height a picture's header gives, without decoding it; bad argument when the
    // header is not one Decode takes or gives a size out of range.
    [[nodiscard]] static TvStatus PeekSize(const std::uint8_t* data, std::size_t size,
                                           std::int32_t& width, std::int32_t& height);
};
