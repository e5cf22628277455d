/*
 * Creates a picture from ready pixels, from a decoded picture or from a source that decodes later,
 * and converts its buffer from premultiplied to straight alpha on demand. The getters reach the
 * buffer through EnsurePixels, which decodes or converts it; new pixels from a source go through
 * TakeDecoded. An empty buffer stands for "not decoded yet". The sharper picture is held either as
 * a pending source or as one owned reference, not both. Edits go between BeginPixelAccess and
 * EndPixelAccess, which cuts the image off from its source.
 */
#include "xg/XGImage.h"

#include <algorithm>
#include <utility>

#include "xg/XGDecodedImage.h"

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
    // GetFrameCount multiplies the two axes in 32 bits: 32767 * 32767 = 1073676289 still fits, and
    // the minimum of 1 keeps the frame size divisions off zero.
    constexpr std::uint32_t kMaxFramesPerAxis = 32767;
    return static_cast<std::int32_t>(n == 0 ? 1 : std::min(n, kMaxFramesPerAxis));
}

// Divides rather than multiplying width * height * 4, which could overflow. For 2 x 3 pixels, 24
// bytes give 24 / 4 / 2 = 3 rows; 25 bytes give 3 as well, and only the remainder 25 % 8 = 1
// refuses them.
bool SizeMatches(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height) {
    return width > 0 && height > 0 &&
           pixels.size() / 4 / static_cast<std::size_t>(width) ==
               static_cast<std::size_t>(height) &&
           pixels.size() % (static_cast<std::size_t>(width) * 4) == 0;
}

// Rounded as the drawing back end rounds: channel * alpha / 255 to the nearest.
void Premultiply(std::vector<std::uint8_t>& bgra) {
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        const std::uint32_t a = bgra[i + 3];
        if (a == 255)
            continue;
        for (std::size_t c = 0; c < 3; ++c)
            bgra[i + c] = static_cast<std::uint8_t>((bgra[i + c] * a + 127) / 255);
    }
}

// As close as premultiplied bytes allow; a fully transparent pixel has lost its colour.
void Unpremultiply(std::vector<std::uint8_t>& bgra) {
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        const std::uint32_t a = bgra[i + 3];
        // Alpha 0 would divide by zero. A channel of 200 at alpha 128 was premultiplied to 100 and
        // comes back as (25500 + 64) / 128 = 199, so the source gives the better answer where
        // there is one.
        if (a == 255 || a == 0)
            continue;
        for (std::size_t c = 0; c < 3; ++c)
            bgra[i + c] = static_cast<std::uint8_t>(
                std::min<std::uint32_t>(255, (bgra[i + c] * 255 + a / 2) / a));
    }
}

} // namespace

XGImage* XGImage::CreateImageFromPixels(std::vector<std::uint8_t> pixels, std::int32_t width,
                                        std::int32_t height, bool hasTransparency) {
    return CreateImageFromPixels(std::move(pixels), width, height, hasTransparency, 1, 1);
}

XGImage* XGImage::CreateImageFromPixels(std::vector<std::uint8_t> pixels, std::int32_t width,
                                        std::int32_t height, bool hasTransparency,
                                        std::uint32_t frameRows, std::uint32_t frameColumns) {
    if (!SizeMatches(pixels, width, height))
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

XGImage* XGImage::CreateImageFromDecoded(XGDecodedImage decoded, std::uint32_t frameRows,
                                         std::uint32_t frameColumns,
                                         std::unique_ptr<XGImagePixelSource> source) {
    if (!SizeMatches(decoded.pixels, decoded.width, decoded.height))
        return nullptr;
    auto* image = new XGImage;
    // TakeDecoded compares against these, so they are set first; taken from the decoded picture
    // itself, they match and its result can be ignored.
    image->m_width = decoded.width;
    image->m_height = decoded.height;
    image->m_frameRows = ClampFrameCount(frameRows);
    image->m_frameColumns = ClampFrameCount(frameColumns);
    image->m_source = std::move(source);
    (void)image->TakeDecoded(decoded, true);
    return image;
}

XGImage* XGImage::CreateImageToDecode(std::int32_t width, std::int32_t height,
                                      std::uint32_t frameRows, std::uint32_t frameColumns,
                                      std::unique_ptr<XGImagePixelSource> source) {
    if (width <= 0 || height <= 0 || !source)
        return nullptr;
    auto* image = new XGImage;
    image->m_width = width;
    image->m_height = height;
    image->m_frameRows = ClampFrameCount(frameRows);
    image->m_frameColumns = ClampFrameCount(frameColumns);
    image->m_source = std::move(source);
    return image;
}

XGImage::~XGImage() {
    // A back end's copy may point into the pixels: it goes first.
    m_native.reset();
    DropHiDPI();
}

bool XGImage::TakeDecoded(XGDecodedImage& decoded, bool premultiply) {
    if (decoded.width != m_width || decoded.height != m_height ||
        !SizeMatches(decoded.pixels, m_width, m_height))
        return false;
    // The back end's copy may point into the old buffer, so it goes before the buffer is replaced.
    // A refusal above leaves the image as it was.
    m_native.reset();
    m_pixels = std::move(decoded.pixels);
    m_hasTransparency = decoded.hasTransparency;
    // Opaque pixels are the same in both forms, so they stay marked straight and a later straight
    // request needs no second decode.
    m_premultiplied = premultiply && m_hasTransparency;
    if (m_premultiplied)
        Premultiply(m_pixels);
    return true;
}

// Straight pixels satisfy both kinds of request: once the buffer is straight it stays so, and
// drawing gets it in that form.
bool XGImage::EnsurePixels(bool straight) {
    if (!m_pixels.empty()) {
        if (!straight || !m_premultiplied)
            return true;
        // A fresh decode brings back the exact colours; failing that, they are computed from the
        // premultiplied bytes.
        XGDecodedImage decoded;
        if (m_source && TvSucceeded(m_source->Decode(decoded)) && TakeDecoded(decoded, false))
            return true;
        m_native.reset();
        Unpremultiply(m_pixels);
        m_premultiplied = false;
        return true;
    }
    // Only a failed first decode is remembered; a failed second decode above still has pixels to
    // fall back on.
    if (!m_source || m_decodeFailed)
        return false;
    XGDecodedImage decoded;
    if (TvFailed(m_source->Decode(decoded)) || !TakeDecoded(decoded, !straight)) {
        m_decodeFailed = true;
        return false;
    }
    return true;
}

bool XGImage::IsOpaque() {
    // Asking the sharper picture avoids decoding this one just for the answer. A picture that
    // cannot be decoded counts as not opaque.
    if (m_pixels.empty() && m_hiDPI)
        return m_hiDPI->IsOpaque();
    return EnsurePixels(false) && !m_hasTransparency;
}

const std::uint8_t* XGImage::GetPixels() {
    return EnsurePixels(true) ? m_pixels.data() : nullptr;
}

std::size_t XGImage::GetPixelBytes() {
    return EnsurePixels(true) ? m_pixels.size() : 0;
}

std::uint8_t* XGImage::GetDrawPixels(bool& premultiplied) {
    premultiplied = false;
    if (!EnsurePixels(false))
        return nullptr;
    premultiplied = m_premultiplied;
    return m_pixels.data();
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

bool XGImage::FitsAsHiDPI(const XGImage& sharp) const {
    // 64 bits keep the doubling from overflowing. A 16 x 16 picture takes only a 32 x 32 one with
    // the same grid.
    const auto scaled = [](std::int32_t n) { return static_cast<std::int64_t>(n) * kHiDPIScale; };
    return sharp.m_width == scaled(m_width) && sharp.m_height == scaled(m_height) &&
           sharp.m_frameRows == m_frameRows && sharp.m_frameColumns == m_frameColumns;
}

// Takes over the caller's reference whether it accepts or refuses; a refusal leaves the present
// variant in place.
bool XGImage::SetHiDPIVariant(XGImage* sharp) {
    if (!sharp)
        return false;
    if (!FitsAsHiDPI(*sharp)) {
        sharp->Release();
        return false;
    }
    DropHiDPI();
    m_hiDPI = sharp;
    return true;
}

XGImage* XGImage::GetHiDPIVariant() {
    if (!m_hiDPISource)
        return m_hiDPI;
    // One attempt: a picture that cannot be read now is not read again on every redraw.
    const std::unique_ptr<XGImageHiDPISource> source = std::move(m_hiDPISource);
    XGImage* sharp = source->Load();
    if (!sharp)
        return nullptr;
    if (!FitsAsHiDPI(*sharp)) {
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

// Straight first, so edits work on real colours. Each pixel's four bytes are reversed in place,
// and until EndPixelAccess reverses them back the other getters would hand out the swapped order.
std::uint8_t* XGImage::BeginPixelAccess() {
    (void)EnsurePixels(true);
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
    // Needs the order restored above, as it reads alpha from the fourth byte.
    m_hasTransparency = AnyAlphaBelowOpaque(m_pixels);
    m_native.reset();
    // What the source decodes, and the sharper picture, no longer show what these pixels show.
    m_source.reset();
    DropHiDPI();
}
