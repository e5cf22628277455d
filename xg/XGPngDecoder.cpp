/*
 * Decodes a PNG held in memory into tightly packed 8-bit blue, green, red, alpha pixels. Decode
 * checks the signature, ReadHeader requests libpng's conversions and reads the resulting size, and
 * ReadRows fills a buffer allocated from that size. Conversions must be requested after the header
 * is read and before the info is updated, because the final row size follows from them.
 */
#include "xg/XGPngDecoder.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

// libpng reports errors by longjmp. The functions that set the jump point hold only trivially
// destructible locals, so the jump never skips a C++ destructor.

namespace {

constexpr std::size_t kSignatureSize = 8;
constexpr double kScreenGamma = 2.2;
constexpr double kDefaultFileGamma = 0.45455;

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

// The bytes left are compared, not position + length, which could overflow. With size 100 and
// position 90, a request for 12 bytes exceeds the 10 left and png_error ends the read, so position
// stays at or below size.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->position)
        png_error(png, "read past the end of the data");
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
}

// libpng requires that its error handler does not return; the jump makes setjmp yield 1, so the
// read function in progress returns false.
[[noreturn]] void AbortDecode(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

struct ReadInfo {
    png_uint_32 width;
    png_uint_32 height;
    png_size_t rowBytes;
    bool alphaFromColourType;
};

void SetTransformations(png_structp png, png_infop info, ReadInfo& result) {
    const int bitDepth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        if (bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
        break;
    case PNG_COLOR_TYPE_PALETTE:
        png_set_palette_to_rgb(png);
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        break;
    default:
        break;
    }
    // Taken from the file's own colour type; alpha gained from a transparency chunk does not count
    // here.
    result.alphaFromColourType =
        colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    // An opaque fourth byte brings pictures without alpha to the width * 4 bytes per row that
    // Decode demands: 10 pixels take 40 bytes.
    if (!result.alphaFromColourType)
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);

    // Compositing over the background strips the alpha channel; for pictures with their own
    // alpha that would leave 3 bytes per pixel and lose the picture, so they keep their alpha.
    png_color_16p background = nullptr;
    if (!result.alphaFromColourType && png_get_bKGD(png, info, &background))
        png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);

    double fileGamma = 0.0;
    // Without a stored gamma, 2.2 * 0.45455 is about 1, so the colours stay practically unchanged.
    if (!png_get_gAMA(png, info, &fileGamma))
        fileGamma = kDefaultFileGamma;
    png_set_gamma(png, kScreenGamma, fileGamma);
    png_set_interlace_handling(png);
}

bool ReadHeader(png_structp png, png_infop info, MemoryReader* reader, ReadInfo* result) {
    // The jump point is valid only while this call is running, so ReadRows has to set its own.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, reader, ReadFromMemory);
    // The reader starts behind the signature, so libpng must be told that those bytes are already
    // consumed.
    png_set_sig_bytes(png, static_cast<int>(kSignatureSize));
    png_set_user_limits(png, kXGMaxImageSide, kXGMaxImageSide);
    png_read_info(png, info);
    SetTransformations(png, info, *result);
    png_read_update_info(png, info);
    result->width = png_get_image_width(png, info);
    result->height = png_get_image_height(png, info);
    result->rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool ReadRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    // Reads the chunks after the picture too, so data cut off behind the last row still fails.
    png_read_end(png, nullptr);
    (void)info;
    return true;
}

// Frees libpng's structures on each way out of Decode. Either creation can fail, so both pointers
// need testing before use.
class PngReadStruct {
public:
    PngReadStruct() {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, AbortDecode, IgnoreWarning);
        if (m_png)
            m_info = png_create_info_struct(m_png);
    }
    ~PngReadStruct() {
        if (m_png)
            png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
    }
    PngReadStruct(const PngReadStruct&) = delete;
    PngReadStruct& operator=(const PngReadStruct&) = delete;

    png_structp Png() const { return m_png; }
    png_infop Info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

void RgbaToBgra(std::vector<std::uint8_t>& pixels) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
}

bool AnyAlphaBelowOpaque(const std::vector<std::uint8_t>& pixels) {
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        if (pixels[i] != 255)
            return true;
    }
    return false;
}

} // namespace

TvStatus XGPngDecoder::Decode(const std::uint8_t* data, std::size_t size, XGDecodedImage& out) {
    if (!data || size < kSignatureSize || png_sig_cmp(data, 0, kSignatureSize) != 0)
        return kTvErrBadArgument;
    PngReadStruct read;
    if (!read.Png() || !read.Info())
        return kTvErrOutOfMemory;
    MemoryReader reader{data, size, kSignatureSize};
    ReadInfo info{};
    if (!ReadHeader(read.Png(), read.Info(), &reader, &info))
        return kTvErrBadArgument;
    // Checked before allocating: the channel swap and the alpha scan rely on exactly four bytes
    // per pixel.
    if (info.width == 0 || info.height == 0 || info.rowBytes != std::size_t{info.width} * 4 ||
        std::int64_t{info.width} * info.height > kXGMaxImagePixels)
        return kTvErrBadArgument;

    std::vector<std::uint8_t> pixels(info.rowBytes * info.height);
    std::vector<png_bytep> rows(info.height);
    for (png_uint_32 y = 0; y < info.height; ++y)
        rows[y] = pixels.data() + info.rowBytes * y;
    if (!ReadRows(read.Png(), read.Info(), rows.data()))
        return kTvErrBadArgument;

    RgbaToBgra(pixels);
    out.width = static_cast<std::int32_t>(info.width);
    out.height = static_cast<std::int32_t>(info.height);
    // Pictures that gained alpha from a transparency chunk are not opaque either.
    out.hasTransparency = info.alphaFromColourType || AnyAlphaBelowOpaque(pixels);
    // The move comes last because the alpha scan above still reads pixels; on failure out is left
    // untouched.
    out.pixels = std::move(pixels);
    return kTvOK;
}
