#pragma once
// Result of decoding one picture: straight-alpha pixels, bytes blue, green, red, alpha.
#include <cstdint>
#include <vector>

struct XGDecodedImage {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool hasTransparency = false;
};

// Pictures larger than this are refused rather than allocated (the editor's are far smaller);
// it keeps a damaged header from asking for gigabytes.
constexpr std::int32_t kXGMaxImageSide = 8192;
constexpr std::int64_t kXGMaxImagePixels = std::int64_t{1} << 24;
