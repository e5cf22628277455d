#pragma once
// Bookkeeping between Present and the next paint of a window port: which rectangles the widgets
// presented, and whether the system's update region can be copied rectangle by rectangle or as
// one paint rectangle.
#include <cstdint>
#include <vector>

#include "xg/XGTypes.h"

class XGUpdateRegion {
public:
    // The region is copied piecewise only up to this many rectangles.
    static constexpr std::size_t kMaxRects = 32;

    // Records one presented rectangle (empty ones are ignored).
    void Invalidate(const XGRect& rect);
    // Rectangles presented since the last paint (counted even beyond kMaxRects).
    std::int32_t GetInvalidatedCount() const { return m_invalidatedCount; }
    // The presented rectangles, up to kMaxRects.
    const std::vector<XGRect>& GetRects() const { return m_rects; }
    // Their bounding box ({0,0,0,0} when none).
    XGRect GetBounds() const;
    bool IsEmpty() const { return m_invalidatedCount == 0; }

    // For a paint: the region's own rectangles when there are at most kMaxRects of them and no
    // more than were presented, otherwise the single paint rectangle. Resets the count.
    std::vector<XGRect> TakeRectsToCopy(const std::vector<XGRect>& regionRects,
                                        const XGRect& paintRect);
    void Reset();

private:
    std::vector<XGRect> m_rects;
    std::int32_t m_invalidatedCount = 0;
};
