/*
 * Sorts picture data into BMP or PNG by its first bytes, either to decode it whole or to read just
 * its size. A size peek writes its outputs only on success. It looks at nothing past the header,
 * so a picture with a good size may still fail to decode.
 */
#include "xg/XGImageDecoder.h"

#include <cstring>

#include "xg/XGBmpDecoder.h"
#include "xg/XGPngDecoder.h"

TvStatus XGImageDecoder::Decode(const std::uint8_t* data, std::size_t size, XGDecodedImage& out) {
    if (!data || size < 2)
        return kTvErrBadArgument;
    if (data[0] == 'B' && data[1] == 'M')
        return XGBmpDecoder::Decode(data, size, out);
    return XGPngDecoder::Decode(data, size, out);
}

namespace {

std::uint32_t Be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The sides are bounded before the product is formed, so width * height is taken only of two
// positive, limited numbers.
bool InRange(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kXGMaxImageSide && height <= kXGMaxImageSide &&
           width * height <= kXGMaxImagePixels;
}

} // namespace

TvStatus XGImageDecoder::PeekSize(const std::uint8_t* data, std::size_t size, std::int32_t& width,
                                  std::int32_t& height) {
    static const std::uint8_t kPngStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                             0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    std::int64_t w = 0, h = 0;
    // The 16 compared bytes are the PNG signature and the IHDR chunk's length and type; big-endian
    // width and height follow, ending at byte 24.
    if (data && size >= 24 && std::memcmp(data, kPngStart, sizeof kPngStart) == 0) {
        w = Be32(data + 16);
        h = Be32(data + 20);
    } else if (data && size >= kPeekBytes && data[0] == 'B' && data[1] == 'M') {
        w = static_cast<std::int32_t>(Le32(data + 18));
        const auto stored = static_cast<std::int32_t>(Le32(data + 22));
        // Widened before negating, because the lowest 32-bit value has no positive 32-bit
        // counterpart; -480 gives 480.
        h = stored < 0 ? -static_cast<std::int64_t>(stored) : stored; // negative: top-down rows
    }
    // Data of neither form arrives here as 0 by 0 and is refused.
    if (!InRange(w, h))
        return kTvErrBadArgument;
    width = static_cast<std::int32_t>(w);
    height = static_cast<std::int32_t>(h);
    return kTvOK;
}
