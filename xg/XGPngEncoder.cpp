/*
 * Encodes pixels in memory with libpng's simplified interface in two calls: the first has no
 * buffer and only reports the size needed, the second fills the vector. On failure the vector is
 * left empty.
 */
#include "xg/XGPngEncoder.h"

#include <png.h>

#include <cstring>

TvStatus XGPngEncoder::Encode(const std::uint8_t* bgra, std::int32_t width, std::int32_t height,
                              std::vector<std::uint8_t>& png) {
    png.clear();
    if (!bgra || width <= 0 || height <= 0)
        return kTvErrBadArgument;
    png_image image;
    // libpng expects the unused fields, its opaque pointer among them, to be zero.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bgra, 0, nullptr))
        return kTvErrBadArgument;
    png.resize(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, bgra, 0, nullptr)) {
        png.clear();
        return kTvErrBadArgument;
    }
    png.resize(size);
    return kTvOK;
}
