#pragma once
// The one drawing interface of the toolkit. Coordinates are integer pixels relative to a movable
// origin. Fills include right and bottom ({l,t,r,b} fills (r-l+1) x (b-t+1) pixels); clips,
// frames and scaled images use the width r-l and height b-t, so a widget that fills its local
// bounds while clipped to them paints exactly its width by its height.
#include <cstdint>

#include "xg/XGFontDesc.h"
#include "xg/XGTypes.h"

class XGImage;

class XGDrawContext {
public:
    virtual ~XGDrawContext() = default;

    virtual void SetOrigin(const XGPoint& origin) = 0;
    virtual void OffsetOrigin(const XGPoint& delta) = 0;

    // Every push saves the clip state; PopClip restores the most recent one (no-op when empty).
    virtual void PushClipRect(const XGRect& rect) = 0;
    // Intersects the clip with the union of the rectangles; count 0 saves and changes nothing.
    virtual void PushClipRects(const XGRect* rects, std::uint32_t count) = 0;
    // Removes rect from the clip.
    virtual void PushExcludeRect(const XGRect& rect) = 0;
    virtual void PopClip() = 0;

    // frameIndex < 0 draws the whole image; opacity >= 1.0 is fully opaque. A null image draws
    // nothing.
    virtual void DrawImageScaled(XGImage* image, const XGRect& destRect, std::int32_t frameIndex,
                                 float opacity) = 0;
    virtual void DrawImage(XGImage* image, const XGPoint& topLeft, std::int32_t frameIndex,
                           float opacity) = 0;

    // Blends one pixel.
    virtual void SetPixel(const XGPoint& point, XGColor colour) = 0;
    virtual void FillRect(const XGRect& rect, XGColor colour) = 0;
    virtual void FrameRect(const XGRect& rect, XGColor colour, std::uint32_t penWidth) = 0;
    virtual void DrawLine(const XGPoint& from, const XGPoint& to, XGColor colour,
                          std::uint32_t penWidth) = 0;
    // Closed outline.
    virtual void FramePolygon(const XGPoint* points, std::uint32_t count, XGColor colour,
                              std::uint32_t penWidth) = 0;
    virtual void FillPolygon(const XGPoint* points, std::uint32_t count, XGColor colour) = 0;

    virtual void SetFont(const XGFontDesc& font, std::int32_t pixelSize) = 0;
    // UTF-8 text of length bytes; baselineLeft is the left end of the baseline. Nothing is drawn
    // without a current font.
    virtual void DrawText(const XGPoint& baselineLeft, const char* text, std::uint32_t length,
                          XGColor colour) = 0;
    // Metrics of the current font in whole pixels (0 without a font).
    virtual std::int32_t GetAscent() = 0;
    virtual std::int32_t GetDescent() = 0;
    // Advance width in pixels of UTF-8 text of length bytes.
    virtual std::int32_t MeasureText(const char* text, std::uint32_t length) = 0;
};
