/*
 * Appends one XGDrawOp to m_ops for each state or drawing call, in call order, and draws nothing.
 * Record stamps the op with the current origin and clip depth, and the calling method then fills
 * in the fields its kind uses. Origin, clip depth and font persist between calls and survive
 * Clear, which empties only the list. The metric queries add no op and answer from the font size
 * or from values fixed by SetTextMetrics.
 */
#include "xg/XGDrawContextRecording.h"

#include <algorithm>

// The returned reference points into m_ops, so it must be filled in before the next Record, which
// may move the vector's storage.
XGDrawOp& XGDrawContextRecording::Record(XGDrawOp::Kind kind) {
    XGDrawOp& op = m_ops.emplace_back();
    op.kind = kind;
    op.origin = m_origin;
    op.clipDepth = m_clipDepth;
    return op;
}

void XGDrawContextRecording::SetOrigin(const XGPoint& origin) {
    // The member changes before Record runs, so the op is stamped with the new origin rather than
    // the old one.
    m_origin = origin;
    Record(XGDrawOp::Kind::SetOrigin).point = origin;
}

void XGDrawContextRecording::OffsetOrigin(const XGPoint& delta) {
    m_origin = XGOffsetPoint(m_origin, delta);
    Record(XGDrawOp::Kind::OffsetOrigin).point = delta;
}

void XGDrawContextRecording::PushClipRect(const XGRect& rect) {
    ++m_clipDepth;
    Record(XGDrawOp::Kind::PushClipRect).rect = rect;
}

void XGDrawContextRecording::PushClipRects(const XGRect* rects, std::uint32_t count) {
    // An empty push is logged but does not raise the depth. It must not be paired with a PopClip,
    // which would count off an outer push instead.
    if (count == 0 || !rects) {
        Record(XGDrawOp::Kind::PushClipRects);
        return;
    }
    ++m_clipDepth;
    Record(XGDrawOp::Kind::PushClipRects).rects.assign(rects, rects + count);
}

void XGDrawContextRecording::PushExcludeRect(const XGRect& rect) {
    ++m_clipDepth;
    Record(XGDrawOp::Kind::PushExcludeRect).rect = rect;
}

void XGDrawContextRecording::PopClip() {
    // The depth stops at 0, yet a surplus pop is still logged, so a test can find it by its kind.
    if (m_clipDepth > 0)
        --m_clipDepth;
    Record(XGDrawOp::Kind::PopClip);
}

void XGDrawContextRecording::DrawImageScaled(XGImage* image, const XGRect& destRect,
                                             std::int32_t frameIndex, float opacity) {
    XGDrawOp& op = Record(XGDrawOp::Kind::DrawImageScaled);
    op.image = image;
    op.rect = destRect;
    op.frameIndex = frameIndex;
    op.opacity = opacity;
}

void XGDrawContextRecording::DrawImage(XGImage* image, const XGPoint& topLeft,
                                       std::int32_t frameIndex, float opacity) {
    XGDrawOp& op = Record(XGDrawOp::Kind::DrawImage);
    op.image = image;
    op.point = topLeft;
    op.frameIndex = frameIndex;
    op.opacity = opacity;
}

void XGDrawContextRecording::SetPixel(const XGPoint& point, XGColor colour) {
    XGDrawOp& op = Record(XGDrawOp::Kind::SetPixel);
    op.point = point;
    op.colour = colour;
}

void XGDrawContextRecording::FillRect(const XGRect& rect, XGColor colour) {
    XGDrawOp& op = Record(XGDrawOp::Kind::FillRect);
    op.rect = rect;
    op.colour = colour;
}

void XGDrawContextRecording::FrameRect(const XGRect& rect, XGColor colour, std::uint32_t penWidth) {
    XGDrawOp& op = Record(XGDrawOp::Kind::FrameRect);
    op.rect = rect;
    op.colour = colour;
    op.penWidth = penWidth;
}

void XGDrawContextRecording::DrawLine(const XGPoint& from, const XGPoint& to, XGColor colour,
                                      std::uint32_t penWidth) {
    XGDrawOp& op = Record(XGDrawOp::Kind::DrawLine);
    op.point = from;
    op.point2 = to;
    op.colour = colour;
    op.penWidth = penWidth;
}

void XGDrawContextRecording::FramePolygon(const XGPoint* points, std::uint32_t count,
                                          XGColor colour, std::uint32_t penWidth) {
    XGDrawOp& op = Record(XGDrawOp::Kind::FramePolygon);
    // With null points the op is still recorded, with an empty list. Otherwise the points are
    // copied, so the caller's array need not outlive the call.
    if (points)
        op.points.assign(points, points + count);
    op.colour = colour;
    op.penWidth = penWidth;
}

void XGDrawContextRecording::FillPolygon(const XGPoint* points, std::uint32_t count,
                                         XGColor colour) {
    XGDrawOp& op = Record(XGDrawOp::Kind::FillPolygon);
    if (points)
        op.points.assign(points, points + count);
    op.colour = colour;
}

void XGDrawContextRecording::SetFont(const XGFontDesc& font, std::int32_t pixelSize) {
    m_hasFont = true;
    m_pixelSize = pixelSize;
    XGDrawOp& op = Record(XGDrawOp::Kind::SetFont);
    op.font = font;
    op.pixelSize = pixelSize;
}

void XGDrawContextRecording::DrawText(const XGPoint& baselineLeft, const char* text,
                                      std::uint32_t length, XGColor colour) {
    XGDrawOp& op = Record(XGDrawOp::Kind::DrawText);
    op.point = baselineLeft;
    // Exactly length bytes are copied, so the text needs no terminating NUL.
    if (text)
        op.text.assign(text, length);
    op.colour = colour;
}

std::int32_t XGDrawContextRecording::GetAscent() {
    if (m_ascent >= 0)
        return m_ascent;
    // Ascent takes what descent leaves, so the two defaults add up to the pixel size: size 13
    // gives 13 - 3 = 10 here and 3 for the descent.
    return m_hasFont ? m_pixelSize - m_pixelSize / 4 : 0;
}

std::int32_t XGDrawContextRecording::GetDescent() {
    if (m_descent >= 0)
        return m_descent;
    return m_hasFont ? m_pixelSize / 4 : 0;
}

std::int32_t XGDrawContextRecording::MeasureText(const char* text, std::uint32_t length) {
    if (!text)
        return 0;
    std::int32_t characters = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte character
        // such as C3 A9 counts once.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++characters;
    }
    // The default advance is half the pixel size, rounded up: size 13 gives 7, so three characters
    // measure 21.
    std::int32_t advance = m_advance >= 0 ? m_advance : (m_hasFont ? (m_pixelSize + 1) / 2 : 0);
    return characters * advance;
}

void XGDrawContextRecording::SetTextMetrics(std::int32_t ascent, std::int32_t descent,
                                            std::int32_t advancePerChar) {
    // Each metric falls back to its default separately when negative. Zero counts as a fixed
    // value, so it does not restore the default.
    m_ascent = ascent;
    m_descent = descent;
    m_advance = advancePerChar;
}

// Returns copies in call order, which stay valid when more calls are recorded or the list is
// cleared.
std::vector<XGDrawOp> XGDrawContextRecording::GetOps(XGDrawOp::Kind kind) const {
    std::vector<XGDrawOp> found;
    std::copy_if(m_ops.begin(), m_ops.end(), std::back_inserter(found),
                 [kind](const XGDrawOp& op) { return op.kind == kind; });
    return found;
}

std::size_t XGDrawContextRecording::CountOps(XGDrawOp::Kind kind) const {
    // Counts in place, without the copies that GetOps makes.
    return static_cast<std::size_t>(std::count_if(
        m_ops.begin(), m_ops.end(), [kind](const XGDrawOp& op) { return op.kind == kind; }));
}
