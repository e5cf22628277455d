#pragma once
// The small filled triangles of menus and scroll buttons.
#include <cstdint>

#include "xg/XGTypes.h"

class XGDrawContext;

constexpr std::int32_t kXGArrowUp = 0;
constexpr std::int32_t kXGArrowRight = 1;
constexpr std::int32_t kXGArrowDown = 2;
constexpr std::int32_t kXGArrowLeft = 3;

// A triangle on a grid of 3 x scale pixels per unit with its corner cell at topLeft. Right and
// down arrows sit one unit left of and above topLeft respectively, as callers place them.
void XGDrawArrow(XGDrawContext& context, const XGPoint& topLeft, std::int32_t direction,
                 std::int32_t scale, XGColor colour);
