/*
 * Collects the rectangles presented since the last paint and decides how that paint copies them.
 * TakeRectsToCopy ends one round and starts the next.
 */
#include "xg/XGUpdateRegion.h"

void XGUpdateRegion::Invalidate(const XGRect& rect) {
    if (XGRectWidth(rect) <= 0 || XGRectHeight(rect) <= 0)
        return;
    ++m_invalidatedCount;
    if (m_rects.size() < kMaxRects)
        m_rects.push_back(rect);
}

XGRect XGUpdateRegion::GetBounds() const {
    if (m_rects.empty())
        return {};
    // Starts from a real rectangle: an empty one would pull the box out to 0,0.
    XGRect bounds = m_rects.front();
    for (const XGRect& r : m_rects)
        bounds = XGUnionRect(bounds, r);
    return bounds;
}

std::vector<XGRect> XGUpdateRegion::TakeRectsToCopy(const std::vector<XGRect>& regionRects,
                                                    const XGRect& paintRect) {
    // Must be decided before Reset clears the count. Three region rectangles after two presented
    // ones give the single paint rectangle.
    const bool piecewise = !regionRects.empty() && regionRects.size() <= kMaxRects &&
                           regionRects.size() <= static_cast<std::size_t>(m_invalidatedCount);
    Reset();
    if (piecewise)
        return regionRects;
    return {paintRect};
}

void XGUpdateRegion::Reset() {
    m_rects.clear();
    m_invalidatedCount = 0;
}
