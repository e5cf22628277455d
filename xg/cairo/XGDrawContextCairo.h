#pragma once
// Drawing context over a Cairo image surface (the window port's off-screen buffer), with Pango
// for text. Lines and polygons are not anti-aliased; text is. On a surface with a device scale
// (a HiDPI buffer) images draw their HiDPI picture, when they have one, at their own size.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xg/XGDrawContext.h"

class XGDrawContextCairo : public XGDrawContext {
public:
    // The most clip states recorded; pushes beyond it still clip but are not undone by a pop.
    static constexpr std::int32_t kMaxClipStates = 1024;

    // Draws into surface (a null surface gives a context that draws nothing).
    explicit XGDrawContextCairo(cairo_surface_t* surface);
    ~XGDrawContextCairo() override;
    XGDrawContextCairo(const XGDrawContextCairo&) = delete;
    XGDrawContextCairo& operator=(const XGDrawContextCairo&) = delete;

    void SetOrigin(const XGPoint& origin) override;
    void OffsetOrigin(const XGPoint& delta) override;
    void PushClipRect(const XGRect& rect) override;
    void PushClipRects(const XGRect* rects, std::uint32_t count) override;
    void PushExcludeRect(const XGRect& rect) override;
    void PopClip() override;
    void DrawImageScaled(XGImage* image, const XGRect& destRect, std::int32_t frameIndex,
                         float opacity) override;
    void DrawImage(XGImage* image, const XGPoint& topLeft, std::int32_t frameIndex,
                   float opacity) override;
    void SetPixel(const XGPoint& point, XGColor colour) override;
    void FillRect(const XGRect& rect, XGColor colour) override;
    void FrameRect(const XGRect& rect, XGColor colour, std::uint32_t penWidth) override;
    void DrawLine(const XGPoint& from, const XGPoint& to, XGColor colour,
                  std::uint32_t penWidth) override;
    void FramePolygon(const XGPoint* points, std::uint32_t count, XGColor colour,
                      std::uint32_t penWidth) override;
    void FillPolygon(const XGPoint* points, std::uint32_t count, XGColor colour) override;
    void SetFont(const XGFontDesc& font, std::int32_t pixelSize) override;
    void DrawText(const XGPoint& baselineLeft, const char* text, std::uint32_t length,
                  XGColor colour) override;
    std::int32_t GetAscent() override;
    std::int32_t GetDescent() override;
    std::int32_t MeasureText(const char* text, std::uint32_t length) override;

    XGPoint GetOrigin() const { return m_origin; }

    // For a program's start: loads these fonts (and, with a sample, the glyphs of its text) on a
    // thread of its own while the window is made, into a font map that the calling thread's
    // texts then use. Pango keeps a font map per thread, so fonts loaded into another thread's
    // would be loaded again; this one passes whole to the caller, whose first text waits a
    // little for it (longer, and the caller loads its own).
    // `prepare` runs first on that thread; when it fails the caller keeps a font map of its own.
    static void WarmUpFontsAhead(std::vector<std::pair<XGFontDesc, std::int32_t>> fonts,
                                 std::string sample, bool (*prepare)());
    // Clip states recorded and not yet popped.
    std::int32_t GetClipDepth() const { return m_clipDepth; }

private:
    struct SourceRect {
        int x, y, width, height;
    };

    PangoContext* TextContext();
    void ApplyOrigin();
    void SetSourceColour(XGColor colour);
    void PushState();
    // The part of the image that frameIndex selects.
    static SourceRect SelectFrame(const XGImage& image, std::int32_t frameIndex);
    void PaintImage(XGImage* image, const SourceRect& source, double x, double y, double width,
                    double height, float opacity);
    void StrokePath(XGColor colour, std::uint32_t penWidth);
    // The thread's layout of this text in the current font, shaped once.
    PangoLayout* LayoutOf(const char* text, std::uint32_t length);

    cairo_t* m_cr = nullptr;
    PangoFontDescription* m_font = nullptr; // the font cache's, shared
    XGPoint m_origin;
    std::int32_t m_clipDepth = 0;
    bool m_hasFont = false;
    // Device pixels per unit: the window's scale factor on a HiDPI buffer.
    double m_deviceScaleX = 1.0;
    double m_deviceScaleY = 1.0;
    double m_ascent = 0.0;
    double m_descent = 0.0;
};
