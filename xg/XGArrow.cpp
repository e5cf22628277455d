/*
 * Draws a filled triangle by scaling and shifting one row of a corner table; a direction outside 0
 * to 3 draws nothing.
 */
#include "xg/XGArrow.h"

#include "xg/XGDrawContext.h"

void XGDrawArrow(XGDrawContext& context, const XGPoint& topLeft, std::int32_t direction,
                 std::int32_t scale, XGColor colour) {
    struct Triangle {
        XGPoint corners[3];
        XGPoint shift; // in units
    };
    // Indexed by direction, so the rows must keep the order of the kXGArrow constants.
    static const Triangle kTriangles[] = {
        {{{0, 1}, {1, 0}, {2, 1}}, {0, 0}},  // up
        {{{1, 0}, {2, 1}, {1, 2}}, {-1, 0}}, // right
        {{{2, 1}, {1, 2}, {0, 1}}, {0, -1}}, // down
        {{{1, 2}, {0, 1}, {1, 0}}, {0, 0}},  // left
    };
    if (direction < 0 || direction > 3)
        return;
    const Triangle& t = kTriangles[direction];
    // With scale 2 a unit is 6 pixels.
    const std::int32_t unit = 3 * scale;
    XGPoint points[3];
    for (int i = 0; i < 3; ++i)
        points[i] = {topLeft.x + (t.corners[i].x + t.shift.x) * unit,
                     topLeft.y + (t.corners[i].y + t.shift.y) * unit};
    context.FillPolygon(points, 3, colour);
}
