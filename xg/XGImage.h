#pragma once
// Reference-counted picture shared by the image database, widgets and drawing contexts. Pixels
// are straight (not premultiplied) alpha, rows top to bottom, each pixel the bytes blue, green,
// red, alpha. The picture is a grid of frames numbered row by row from the top-left.
//
// A picture from the image database is held once, premultiplied, the form drawing uses; the
// straight pixels are read again from its source when someone asks for them. It may also wait
// to be decoded until it is first needed (a HiDPI screen draws only its sharper picture).
#include <cstdint>
#include <memory>
#include <vector>

#include "support/TvStatus.h"

// A drawing back end's ready-to-draw copy of an image, made on first draw and kept with the
// image until its pixels change.
class XGImageNativeCache {
public:
    virtual ~XGImageNativeCache() = default;
};

class XGImage;
struct XGDecodedImage;

// Decodes an image's picture (straight pixels) whenever the image needs them.
class XGImagePixelSource {
public:
    virtual ~XGImagePixelSource() = default;
    [[nodiscard]] virtual TvStatus Decode(XGDecodedImage& out) = 0;
};

// Reads an image's sharper picture on its first request (the image database reads it from the
// HiDPI bundle).
class XGImageHiDPISource {
public:
    virtual ~XGImageHiDPISource() = default;
    // A new image with reference count 1, or null when the picture cannot be read.
    virtual XGImage* Load() = 0;
};

class XGImage {
public:
    // How much larger the sharper picture is; buffers of this scale or more draw it.
    static constexpr std::int32_t kHiDPIScale = 2;

    XGImage(const XGImage&) = delete;
    XGImage& operator=(const XGImage&) = delete;

    // A new image of one frame with reference count 1, owning pixels (width * height * 4 bytes).
    // Null when the size does not match or is not positive.
    static XGImage* CreateImageFromPixels(std::vector<std::uint8_t> pixels, std::int32_t width,
                                          std::int32_t height, bool hasTransparency);
    // The same with a frame grid; rows or columns of 0 count as 1.
    static XGImage* CreateImageFromPixels(std::vector<std::uint8_t> pixels, std::int32_t width,
                                          std::int32_t height, bool hasTransparency,
                                          std::uint32_t frameRows, std::uint32_t frameColumns);
    // A picture decoded by source: kept premultiplied, with source for its straight pixels. Null
    // when the size does not match or is not positive.
    static XGImage* CreateImageFromDecoded(XGDecodedImage decoded, std::uint32_t frameRows,
                                           std::uint32_t frameColumns,
                                           std::unique_ptr<XGImagePixelSource> source);
    // A picture of this size that source decodes when it is first needed. Null when the size is
    // not positive.
    static XGImage* CreateImageToDecode(std::int32_t width, std::int32_t height,
                                        std::uint32_t frameRows, std::uint32_t frameColumns,
                                        std::unique_ptr<XGImagePixelSource> source);

    void AddRef() { ++m_refCount; }
    // Frees the image when the last reference goes.
    void Release();
    std::uint32_t GetRefCount() const { return m_refCount; }

    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetHeight() const { return m_height; }
    std::int32_t GetFrameWidth() const { return m_width / m_frameColumns; }
    std::int32_t GetFrameHeight() const { return m_height / m_frameRows; }
    std::int32_t GetFrameRows() const { return m_frameRows; }
    std::int32_t GetFrameColumns() const { return m_frameColumns; }
    std::int32_t GetFrameCount() const { return m_frameRows * m_frameColumns; }
    // True when every pixel's alpha is 255 (a picture not decoded yet takes the answer of its
    // sharper picture when that is read).
    bool IsOpaque();

    // Blue, green, red, alpha per pixel (straight); width * 4 bytes per row. Empty when the
    // picture cannot be decoded.
    const std::uint8_t* GetPixels();
    std::size_t GetPixelBytes();
    // The pixels in the form they are held, for a drawing back end: premultiplied is set when
    // they are. Null when the picture cannot be decoded. Valid until the pixels change.
    std::uint8_t* GetDrawPixels(bool& premultiplied);
    // Whether the pixels are in memory (a picture may wait to be decoded).
    bool IsDecoded() const { return !m_pixels.empty(); }

    // Rewrites the pixels into the byte order alpha, red, green, blue and returns them for
    // editing; EndPixelAccess recomputes transparency, restores blue, green, red, alpha and drops
    // the native copy and the sharper picture.
    std::uint8_t* BeginPixelAccess();
    void EndPixelAccess();

    // The same picture at kHiDPIScale times the size, drawn in this one's place on HiDPI buffers.
    // Read once, on the first request; null when there is none or it is not exactly kHiDPIScale
    // times the size with the same frame grid (the caller then magnifies this picture).
    XGImage* GetHiDPIVariant();
    // Where the sharper picture comes from; replaces any picture read before.
    void SetHiDPISource(std::unique_ptr<XGImageHiDPISource> source);
    // The sharper picture itself, already read (its reference is taken over); refused (and
    // released) as GetHiDPIVariant refuses it. False when refused.
    bool SetHiDPIVariant(XGImage* sharp);
    bool HasHiDPISource() const { return m_hiDPISource != nullptr || m_hiDPI != nullptr; }

    XGImageNativeCache* GetNativeCache() const { return m_native.get(); }
    void SetNativeCache(std::unique_ptr<XGImageNativeCache> cache) { m_native = std::move(cache); }

private:
    XGImage() = default;
    ~XGImage();
    void DropHiDPI();
    bool FitsAsHiDPI(const XGImage& sharp) const;
    // Decodes from the source when nothing is held yet (premultiplied), or, with straight, when
    // what is held is premultiplied; false when there is nothing to show.
    bool EnsurePixels(bool straight);
    bool TakeDecoded(XGDecodedImage& decoded, bool premultiply);

    std::unique_ptr<XGImageNativeCache> m_native;
    std::unique_ptr<XGImageHiDPISource> m_hiDPISource;
    std::unique_ptr<XGImagePixelSource> m_source;
    XGImage* m_hiDPI = nullptr; // one reference owned
    std::vector<std::uint8_t> m_pixels;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_frameRows = 1;
    std::int32_t m_frameColumns = 1;
    bool m_hasTransparency = false;
    bool m_premultiplied = false;
    bool m_decodeFailed = false; // the source was tried once: not again on every redraw
    std::uint32_t m_refCount = 1;
};

// What widgets hold: an image record that stays at one address while its contents are rebuilt.
using XGImageHandle = XGImage*;
