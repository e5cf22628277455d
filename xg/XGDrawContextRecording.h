#pragma once
// A drawing context that draws nothing and records every drawing call with its arguments, the
// origin in force and the clip depth, for widget tests. Text metrics are synthetic and can be
// set: ascent, descent, and a fixed advance per UTF-8 character.
#include <cstdint>
#include <string>
#include <vector>

#include "xg/XGDrawContext.h"

struct XGDrawOp {
    enum class Kind {
        SetOrigin,
        OffsetOrigin,
        PushClipRect,
        PushClipRects,
        PushExcludeRect,
        PopClip,
        DrawImageScaled,
        DrawImage,
        SetPixel,
        FillRect,
        FrameRect,
        DrawLine,
        FramePolygon,
        FillPolygon,
        SetFont,
        DrawText,
    };

    Kind kind = Kind::SetOrigin;
    XGPoint origin; // the context origin when the call was made (after it, for origin ops)
    XGPoint point;  // SetOrigin/OffsetOrigin argument, DrawImage/SetPixel/DrawText point,
                    // DrawLine start
    XGPoint point2; // DrawLine end
    XGRect rect;    // clip, fill, frame and scaled-image rectangles
    std::vector<XGRect> rects;   // PushClipRects
    std::vector<XGPoint> points; // polygons
    XGColor colour;
    std::uint32_t penWidth = 0;
    XGImage* image = nullptr; // not owned; only compare it
    std::int32_t frameIndex = 0;
    float opacity = 0.0f;
    XGFontDesc font;
    std::int32_t pixelSize = 0;
    std::string text;
    std::int32_t clipDepth = 0; // pushes in force when the call was made (after it, for pushes)

    // The op's rectangle or point moved by its origin: where it lands in the target.
    XGRect AbsoluteRect() const { return XGOffsetRect(rect, origin); }
    XGPoint AbsolutePoint() const { return XGOffsetPoint(point, origin); }
};

class XGDrawContextRecording : public XGDrawContext {
public:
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

    // Fixed metrics instead of the defaults derived from the pixel size (a negative value
    // returns to the default).
    void SetTextMetrics(std::int32_t ascent, std::int32_t descent, std::int32_t advancePerChar);

    const std::vector<XGDrawOp>& GetOps() const { return m_ops; }
    std::vector<XGDrawOp> GetOps(XGDrawOp::Kind kind) const;
    std::size_t CountOps(XGDrawOp::Kind kind) const;
    void Clear() { m_ops.clear(); }

    XGPoint GetOrigin() const { return m_origin; }
    // Pushes not yet popped (a pop with none is ignored, as on every context).
    std::int32_t GetClipDepth() const { return m_clipDepth; }
    bool HasFont() const { return m_hasFont; }

private:
    XGDrawOp& Record(XGDrawOp::Kind kind);

    std::vector<XGDrawOp> m_ops;
    XGPoint m_origin;
    std::int32_t m_clipDepth = 0;
    bool m_hasFont = false;
    std::int32_t m_pixelSize = 0;
    std::int32_t m_ascent = -1;
    std::int32_t m_descent = -1;
    std::int32_t m_advance = -1;
};
