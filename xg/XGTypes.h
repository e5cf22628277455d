#pragma once
// Value types shared by the whole toolkit: pixel points, rectangles, colours, four-character
// codes. Rectangles keep right and bottom as coordinates that belong to the rectangle for fills
// and hit tests; layout width is right - left.
#include <algorithm>
#include <cstdint>

struct XGPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend constexpr bool operator==(const XGPoint&, const XGPoint&) = default;
};

struct XGRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    friend constexpr bool operator==(const XGRect&, const XGRect&) = default;
};

// Red, green, blue, alpha; alpha 255 is opaque.
struct XGColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;

    friend constexpr bool operator==(const XGColor&, const XGColor&) = default;
};

constexpr std::int32_t XGRectWidth(const XGRect& r) {
    return r.right - r.left;
}
constexpr std::int32_t XGRectHeight(const XGRect& r) {
    return r.bottom - r.top;
}
constexpr XGPoint XGRectTopLeft(const XGRect& r) {
    return {r.left, r.top};
}

// Both edges included: left <= x <= right and top <= y <= bottom.
constexpr bool XGRectContainsPoint(const XGRect& r, const XGPoint& p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// True when the overlap is at least one pixel in both axes (right - left measure).
constexpr bool XGRectsIntersect(const XGRect& a, const XGRect& b) {
    return std::min(a.right, b.right) - std::max(a.left, b.left) >= 1 &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) >= 1;
}

// The overlapping rectangle, or {0,0,0,0} when it would have left > right or top > bottom.
constexpr XGRect XGIntersectRect(const XGRect& a, const XGRect& b) {
    XGRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
    if (r.left > r.right || r.top > r.bottom)
        return {};
    return r;
}

// Bounding box of both rectangles.
constexpr XGRect XGUnionRect(const XGRect& a, const XGRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

constexpr XGRect XGOffsetRect(const XGRect& r, std::int32_t dx, std::int32_t dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

constexpr XGRect XGOffsetRect(const XGRect& r, const XGPoint& delta) {
    return XGOffsetRect(r, delta.x, delta.y);
}

constexpr XGPoint XGOffsetPoint(const XGPoint& p, const XGPoint& delta) {
    return {p.x + delta.x, p.y + delta.y};
}

// 'DIAL' -> 0x4449414C: the first character is the most significant byte.
constexpr std::uint32_t XGFourCC(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[3]));
}
