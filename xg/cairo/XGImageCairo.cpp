/*
 * Turns an image record's pixels into a Cairo surface for drawing, and copies part of a surface
 * back into a new image record. GetSurface first looks for a SurfaceCache on the image, and on a
 * miss either wraps the image's own buffer or builds a converted copy, then hands the result to
 * the image as its native cache. CaptureSurface goes the other way and always copies, so its
 * result shares no memory with the surface.
 */
#include "xg/cairo/XGImageCairo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Holds the one surface reference that GetSurface created and drops it on destruction. Copying is
// deleted because two holders would destroy the same reference twice.
class SurfaceCache : public XGImageNativeCache {
public:
    explicit SurfaceCache(cairo_surface_t* surface) : m_surface(surface) {}
    ~SurfaceCache() override { cairo_surface_destroy(m_surface); }
    SurfaceCache(const SurfaceCache&) = delete;
    SurfaceCache& operator=(const SurfaceCache&) = delete;

    cairo_surface_t* Surface() const { return m_surface; }

private:
    cairo_surface_t* m_surface;
};

// Adding 127 rounds to the nearest value: channel 200 at alpha 128 gives 25727 / 255 = 100. The
// result never exceeds alpha, so it fits its byte when the caller packs the four channels with
// shifts.
std::uint32_t Premultiply(std::uint8_t channel, std::uint8_t alpha) {
    return (static_cast<std::uint32_t>(channel) * alpha + 127) / 255;
}

bool AllOpaque(const std::uint8_t* bgra, std::size_t bytes) {
    for (std::size_t i = 3; i < bytes; i += 4) {
        if (bgra[i] != 255)
            return false;
    }
    return true;
}

// Straight pixels with some alpha below 255: Cairo needs a premultiplied copy of them.
cairo_surface_t* MakePremultipliedSurface(const std::uint8_t* src, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Direct access to the bytes must sit between this flush and the mark_dirty below, which tells
    // Cairo that its pixels changed behind its back.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // The stride is in bytes, so rows are located from the byte pointer before the cast; src is
    // tightly packed and simply runs on.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x, src += 4) {
            const std::uint8_t a = src[3];
            row[x] = static_cast<std::uint32_t>(a) << 24 | Premultiply(src[2], a) << 16 |
                     Premultiply(src[1], a) << 8 | Premultiply(src[0], a);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Premultiplied pixels (or straight ones that are all opaque, the same bytes) are drawn where
// they lie: a surface over the image's own buffer, no copy. Blue, green, red, alpha in memory is
// Cairo's ARGB32 on a little-endian machine.
cairo_surface_t* WrapPixels(std::uint8_t* pixels, int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // Image rows have no padding, so only an equal stride can be wrapped. Cairo returns -1 for a
    // width it can't handle, which also ends here.
    if (stride != width * 4)
        return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

bool LittleEndian() {
    const std::uint32_t one = 1;
    std::uint8_t first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

} // namespace

cairo_surface_t* XGImageCairo::GetSurface(XGImage* image) {
    if (!image)
        return nullptr;
    // The cast gives null both for no cache and for one of another type; either way a surface is
    // built below.
    if (auto* cache = dynamic_cast<SurfaceCache*>(image->GetNativeCache()))
        return cache->Surface();
    bool premultiplied = false;
    std::uint8_t* pixels = image->GetDrawPixels(premultiplied);
    if (!pixels)
        return nullptr;
    const int width = image->GetWidth(), height = image->GetHeight();
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    cairo_surface_t* surface = nullptr;
    // The premultiplied flag is tested first, which spares such images the scan of every alpha
    // byte.
    if (LittleEndian() && (premultiplied || AllOpaque(pixels, bytes))) {
        surface = WrapPixels(pixels, width, height);
    } else if (const std::uint8_t* straight = image->GetPixels()) {
        surface = MakePremultipliedSurface(straight, width, height);
    }
    // Nothing is cached on failure, so the next call tries again.
    if (!surface)
        return nullptr;
    // The cache now owns the surface; the caller gets a borrowed pointer and must not destroy it.
    image->SetNativeCache(std::make_unique<SurfaceCache>(surface));
    return surface;
}

XGImage* XGImageCairo::CaptureSurface(cairo_surface_t* surface, const XGRect& rect) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return nullptr;
    cairo_surface_flush(surface);
    const XGRect bounds{0, 0, cairo_image_surface_get_width(surface),
                        cairo_image_surface_get_height(surface)};
    // Clips to the surface: {-10, 5, 50, 40} on a 40 by 30 surface becomes {0, 5, 40, 30}.
    const XGRect area{std::max(rect.left, bounds.left), std::max(rect.top, bounds.top),
                      std::min(rect.right, bounds.right), std::min(rect.bottom, bounds.bottom)};
    const int width = XGRectWidth(area);
    const int height = XGRectHeight(area);
    // A rect wholly outside comes out negative, and must stop here before the cast to size_t makes
    // it a huge allocation.
    if (width <= 0 || height <= 0)
        return nullptr;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    std::uint8_t* dst = pixels.data();
    for (int y = area.top; y < area.bottom; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = area.left; x < area.right; ++x, dst += 4) {
            // The window buffer is opaque; a premultiplied pixel at full alpha is its colour.
            const std::uint32_t p = row[x];
            // Shifts take the channels from the pixel's value, whatever the machine's byte order:
            // 0xFF336699 is stored as 99, 66, 33, FF.
            dst[0] = static_cast<std::uint8_t>(p);
            dst[1] = static_cast<std::uint8_t>(p >> 8);
            dst[2] = static_cast<std::uint8_t>(p >> 16);
            dst[3] = 255;
        }
    }
    return XGImage::CreateImageFromPixels(std::move(pixels), width, height, false);
}
