#include "xg/XGImage.h"

#include <algorithm>
#include <utility>

namespace {

bool AnyAlphaBelowOpaque(const std::vector<std::uint8_t>& bgra) {
    for (std::size_t i = 3; i < bgra.size(); i += 4) {
        if (bgra[i] != 255)
            return true;
    }
    return false;
}

// 0 counts as 1; a damaged bundle's huge grid is capped so the frame count stays in range.
std::int32_t ClampFrameCount(std::uint32_t n) {
    constexpr std::uint32_t kMaxFramesPerAxis = 32767;
    return static_cast<std::int32_t>(n == 0 ? 1 : std::min(n, kMaxFramesPerAxis));
}

} // namespace

XGImage* XGImage::CreateImageFromPixels(std::vector<std::uint8_t> pixels, std::int32_t width,
                                        std::int32_t height, bool hasTransparency) {
    return CreateImageFromPixels(std::move(pixels), width, height, hasTransparency, 1, 1);
}

XGImage* XGImage::CreateImageFromPixels(std::vector<std::uint8_t> pixels, std::int32_t width,
                                        std::int32_t height, bool hasTransparency,
                                        std::uint32_t frameRows, std::uint32_t frameColumns) {
    if (width <= 0 || height <= 0)
        return nullptr;
    if (pixels.size() / 4 / static_cast<std::size_t>(width) != static_cast<std::size_t>(height) ||
        pixels.size() % (static_cast<std::size_t>(width) * 4) != 0)
        return nullptr;
    auto* image = new XGImage;
    image->m_pixels = std::move(pixels);
    image->m_width = width;
    image->m_height = height;
    image->m_frameRows = ClampFrameCount(frameRows);
    image->m_frameColumns = ClampFrameCount(frameColumns);
    image->m_hasTransparency = hasTransparency;
    return image;
}

XGImage::~XGImage() {
    DropHiDPI();
}

void XGImage::DropHiDPI() {
    m_hiDPISource.reset();
    if (m_hiDPI)
        std::exchange(m_hiDPI, nullptr)->Release();
}

void XGImage::SetHiDPISource(std::unique_ptr<XGImageHiDPISource> source) {
    DropHiDPI();
    m_hiDPISource = std::move(source);
}

XGImage* XGImage::GetHiDPIVariant() {
    if (!m_hiDPISource)
        return m_hiDPI;
    // One attempt: a picture that cannot be read now is not read again on every redraw.
    const std::unique_ptr<XGImageHiDPISource> source = std::move(m_hiDPISource);
    XGImage* sharp = source->Load();
    if (!sharp)
        return nullptr;
    const auto scaled = [](std::int32_t n) { return static_cast<std::int64_t>(n) * kHiDPIScale; };
    if (sharp->m_width != scaled(m_width) || sharp->m_height != scaled(m_height) ||
        sharp->m_frameRows != m_frameRows || sharp->m_frameColumns != m_frameColumns) {
        sharp->Release();
        return nullptr;
    }
    m_hiDPI = sharp;
    return m_hiDPI;
}

void XGImage::Release() {
    if (--m_refCount == 0)
        delete this;
}

std::uint8_t* XGImage::BeginPixelAccess() {
    for (std::size_t i = 0; i + 3 < m_pixels.size(); i += 4) {
        std::uint8_t b = m_pixels[i], g = m_pixels[i + 1], r = m_pixels[i + 2], a = m_pixels[i + 3];
        m_pixels[i] = a;
        m_pixels[i + 1] = r;
        m_pixels[i + 2] = g;
        m_pixels[i + 3] = b;
    }
    return m_pixels.data();
}

void XGImage::EndPixelAccess() {
    for (std::size_t i = 0; i + 3 < m_pixels.size(); i += 4) {
        std::uint8_t a = m_pixels[i], r = m_pixels[i + 1], g = m_pixels[i + 2], b = m_pixels[i + 3];
        m_pixels[i] = b;
        m_pixels[i + 1] = g;
        m_pixels[i + 2] = r;
        m_pixels[i + 3] = a;
    }
    m_hasTransparency = AnyAlphaBelowOpaque(m_pixels);
    m_native.reset();
    // The sharper picture no longer shows what these pixels show.
    DropHiDPI();
}
