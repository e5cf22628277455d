/*
 * Turns an uncompressed BMP held in memory into rows of four-byte pixels, top row first. Decode
 * reads the header fields through the little-endian helpers and tests them before any size is
 * computed from them. The output is written only after the last test, so a refused picture leaves
 * the caller's image as it was.
 */
#include "xg/XGBmpDecoder.h"

#include <cstdlib>

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderMinSize = 40;
constexpr std::uint32_t kCompressionNone = 0;

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

} // namespace

TvStatus XGBmpDecoder::Decode(const std::uint8_t* data, std::size_t size, XGDecodedImage& out) {
    if (!data || size < kFileHeaderSize + kInfoHeaderMinSize || data[0] != 'B' || data[1] != 'M')
        return kTvErrBadArgument;
    const std::uint32_t pixelOffset = Le32(data + 10);
    const std::uint8_t* info = data + kFileHeaderSize;
    const std::uint32_t infoSize = Le32(info);
    const auto width = static_cast<std::int32_t>(Le32(info + 4));
    const auto storedHeight = static_cast<std::int32_t>(Le32(info + 8));
    const std::uint16_t bitCount = Le16(info + 14);
    const std::uint32_t compression = Le32(info + 16);
    if (infoSize < kInfoHeaderMinSize || compression != kCompressionNone ||
        (bitCount != 24 && bitCount != 32))
        return kTvErrBadArgument;
    // INT32_MIN has no positive counterpart in 32 bits, so it must be refused before std::abs.
    if (width <= 0 || storedHeight == 0 || storedHeight == INT32_MIN)
        return kTvErrBadArgument;
    const std::int32_t height = std::abs(storedHeight);
    // The side limit alone would admit 8192 x 8192, four times the pixel limit; 8192 x 2048 just
    // passes.
    if (width > kXGMaxImageSide || height > kXGMaxImageSide ||
        std::int64_t{width} * height > kXGMaxImagePixels)
        return kTvErrBadArgument;

    const std::size_t bytesPerPixel = bitCount / 8;
    // Rows are padded to a multiple of four bytes: three 24-bit pixels take 9 bytes, stored as 12.
    const std::size_t stride =
        (static_cast<std::size_t>(width) * bytesPerPixel + 3) & ~std::size_t{3};
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(height);
    // Testing the offset first keeps the subtraction from wrapping below zero.
    if (pixelOffset > size || pixelBytes > size - pixelOffset)
        return kTvErrBadArgument;

    out.width = width;
    out.height = height;
    out.hasTransparency = false;
    out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    // A positive height stores the rows bottom-up.
    const bool bottomUp = storedHeight > 0;
    for (std::int32_t y = 0; y < height; ++y) {
        // With height 3 stored bottom-up, output row 0 reads source row 2.
        const std::int32_t sourceRow = bottomUp ? height - 1 - y : y;
        const std::uint8_t* src = data + pixelOffset + stride * static_cast<std::size_t>(sourceRow);
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * width * 4;
        for (std::int32_t x = 0; x < width; ++x, src += bytesPerPixel, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 255;
        }
    }
    return kTvOK;
}
