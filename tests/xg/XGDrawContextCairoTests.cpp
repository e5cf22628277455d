// Pixel rules of the Cairo drawing context, checked on real image surfaces.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "xg/XGImage.h"
#include "xg/XGImageRef.h"
#include "xg/cairo/XGDrawContextCairo.h"

#include "XGFontLeakSuppressions.h"

namespace {

// Draws through the Cairo context onto in-memory ARGB32 surfaces and judges the result by the
// pixels read back. The usual path is to make a Surface, put an XGDrawContextCairo over its cairo
// surface, draw, and then compare a count, a bounding box or single pixel values. The test
// pictures carry their own origin: colours encode source coordinates or tell two frames apart, so
// a read from the wrong place shows up as a wrong colour. HiDPI tests set a device scale of 2 on
// the surface; the context then works in window pixels, while the readers go on counting device
// pixels.
constexpr XGColor kRed{255, 0, 0, 255};
constexpr XGColor kBlue{0, 0, 255, 255};
constexpr XGColor kWhite{255, 255, 255, 255};

// A transparent ARGB32 surface and readers of its premultiplied pixels.
class Surface {
public:
    // cairo zero-fills a new image surface, so a nonzero alpha later means that something was
    // painted there.
    Surface(int width, int height)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}
    ~Surface() { cairo_surface_destroy(m_surface); }
    // A copy would hold the same pointer and destroy the surface a second time.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    cairo_surface_t* Get() const { return m_surface; }
    // Both sizes are in device pixels; a device scale set on the surface does not change them.
    int Width() const { return cairo_image_surface_get_width(m_surface); }
    int Height() const { return cairo_image_surface_get_height(m_surface); }

    std::uint32_t Pixel(int x, int y) const {
        // cairo may hold drawing back, so the pixel memory must not be read directly before a
        // flush.
        cairo_surface_flush(m_surface);
        const unsigned char* data = cairo_image_surface_get_data(m_surface);
        const int stride = cairo_image_surface_get_stride(m_surface);
        // The stride counts bytes, so the row is found before the cast to 32-bit pixels. ARGB32 is
        // a native-endian word, which is why alpha is the top eight bits on any byte order.
        return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
    }
    int Alpha(int x, int y) const { return static_cast<int>(Pixel(x, y) >> 24); }

    int CountPixels(const std::function<bool(std::uint32_t)>& test) const {
        int n = 0;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                n += test(Pixel(x, y)) ? 1 : 0;
        return n;
    }
    // Counts by alpha alone: opaque black counts as painted, and painting over a painted pixel
    // does not raise the number.
    int CountPainted() const {
        return CountPixels([](std::uint32_t p) { return (p >> 24) != 0; });
    }
    // Bounding box {left, top, right, bottom} (inclusive) of painted pixels.
    XGRect PaintedBounds() const {
        // Starts inverted so that the first painted pixel replaces all four edges. With nothing
        // painted the inverted box is returned, {20, 20, -1, -1} for a 20 by 20 surface.
        XGRect r{Width(), Height(), -1, -1};
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (Alpha(x, y) != 0)
                    r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x),
                         std::max(r.bottom, y)};
        return r;
    }

private:
    cairo_surface_t* m_surface;
};

// Gives the word Pixel returns for an opaque colour, such as 0xFFFF0000 for kRed. The channels are
// not multiplied by alpha, so a translucent colour would not match the premultiplied surface.
constexpr std::uint32_t Argb(XGColor c) {
    // Widened before the shift, because 255 << 24 does not fit a signed 32-bit int.
    return static_cast<std::uint32_t>(c.alpha) << 24 | static_cast<std::uint32_t>(c.red) << 16 |
           static_cast<std::uint32_t>(c.green) << 8 | c.blue;
}

// push_back rather than an initializer-list insert, which g++ 12 -O3 misreads as an overflow.
void AppendPixel(std::vector<std::uint8_t>& pixels, std::uint8_t b, std::uint8_t g, std::uint8_t r,
                 std::uint8_t a) {
    // Image pixels are stored blue first, so the arguments follow that order and not red, green,
    // blue.
    pixels.push_back(b);
    pixels.push_back(g);
    pixels.push_back(r);
    pixels.push_back(a);
}

// Two frames side by side, red then blue, each 4 x 4.
std::vector<std::uint8_t> RedBluePixels() {
    // Each row holds four red and then four blue pixels, so a read one column past frame 0 yields
    // blue.
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            if (x < 4)
                AppendPixel(pixels, 0, 0, 255, 255);
            else
                AppendPixel(pixels, 255, 0, 0, 255);
        }
    return pixels;
}

// An image whose every pixel is colour (straight alpha).
XGImageRef SolidImage(int width, int height, XGColor c, std::uint32_t rows = 1,
                      std::uint32_t columns = 1) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        AppendPixel(pixels, c.blue, c.green, c.red, c.alpha);
    // The transparency argument follows from the colour: false for alpha 255, true for anything
    // below.
    return XGImageRef::Adopt(XGImage::CreateImageFromPixels(std::move(pixels), width, height,
                                                            c.alpha != 255, rows, columns));
}

// A 64x32 image of 4 x 2 frames of 16 x 16 whose pixel (x, y) encodes red = x, green = y.
XGImageRef CoordinateImage() {
    // The largest coordinates, 63 and 31, fit a byte, so every pixel has a colour of its own.
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            AppendPixel(pixels, 0, static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x), 255);
    return XGImageRef::Adopt(
        XGImage::CreateImageFromPixels(std::move(pixels), 64, 32, false, 2, 4));
}

// A picture whose pixel (x, y) encodes red = x, green = y, blue = 99, in a grid of frames.
XGImage* CoordinatePicture(int width, int height, std::uint32_t rows, std::uint32_t columns) {
    // Blue 99 (0x63) occurs in neither frame of RedBluePixels, so it proves that a pixel came from
    // this picture. The result is a raw pointer whose reference the caller must pass on or
    // release.
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            AppendPixel(pixels, 99, static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x),
                        255);
    return XGImage::CreateImageFromPixels(std::move(pixels), width, height, false, rows, columns);
}

// Hands out a prepared picture and counts how often it was asked for.
class CountingHiDPISource : public XGImageHiDPISource {
public:
    // Takes over the caller's reference to the picture, which may be null. The counter belongs to
    // the test and must outlive this source.
    CountingHiDPISource(XGImage* picture, int* loads) : m_picture(picture), m_loads(loads) {}
    // Releases the picture only if Load never handed it out.
    ~CountingHiDPISource() override {
        if (m_picture)
            m_picture->Release();
    }
    // Hands the picture over with its reference and leaves null behind, so a second call returns
    // null and the destructor has nothing left to release. The counter rises even when there is no
    // picture, so failed reads are counted too.
    XGImage* Load() override {
        ++*m_loads;
        return std::exchange(m_picture, nullptr);
    }

private:
    XGImage* m_picture;
    int* m_loads;
};

// Red and blue frames of 4 x 4 at 1x, with a HiDPI picture of the given size and grid.
XGImageRef RedBlueWithHiDPI(XGImage* sharp, int* loads) {
    // The image keeps the source, and the source writes to loads, so the counter must be declared
    // before the image.
    XGImageRef image =
        XGImageRef::Adopt(XGImage::CreateImageFromPixels(RedBluePixels(), 8, 4, false, 1, 2));
    image->SetHiDPISource(std::make_unique<CountingHiDPISource>(sharp, loads));
    return image;
}

} // namespace

TEST(XGDrawContextCairo, FillIncludesRightAndBottom) {
    struct Case {
        const char* name;
        XGRect rect;
        int painted;
    };
    // Width is right - left + 1: {2, 3, 6, 3} is 5 wide and 1 high, while {5, 5, 3, 8} comes to -1
    // and paints nothing. The extreme rectangle is 2^32 wide, which 32-bit arithmetic cannot hold;
    // cut to the surface it is 20 x 20 = 400.
    const Case cases[] = {
        {"empty rectangle is one pixel", {0, 0, 0, 0}, 1},
        {"0..9 is 10 by 10", {0, 0, 9, 9}, 100},
        {"one row", {2, 3, 6, 3}, 5},
        {"right left of left paints nothing", {5, 5, 3, 8}, 0},
        {"extreme coordinates cover the surface",
         {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh surface for each case, as the counts would otherwise add up.
        Surface s(20, 20);
        XGDrawContextCairo context(s.Get());
        context.FillRect(c.rect, kRed);
        EXPECT_EQ(s.CountPainted(), c.painted);
    }
}

TEST(XGDrawContextCairo, ClipExcludesRightAndBottom) {
    Surface s(20, 20);
    XGDrawContextCairo context(s.Get());
    // The same numbers mean different areas: as a clip they cover 0..9, as a fill 0..10. The 121
    // pixels of the fill are cut to 100.
    context.PushClipRect({0, 0, 10, 10});
    context.FillRect({0, 0, 10, 10}, kRed);
    EXPECT_EQ(s.CountPainted(), 100);
    EXPECT_EQ(s.PaintedBounds(), (XGRect{0, 0, 9, 9}));
}

TEST(XGDrawContextCairo, OriginMovesDrawingButNotWithClipPops) {
    Surface s(20, 20);
    XGDrawContextCairo context(s.Get());
    context.SetOrigin({5, 5});
    context.OffsetOrigin({2, 1});
    context.PushClipRect({0, 0, 4, 4});
    context.PopClip();
    // The origin is 5 + 2 and 5 + 1, and the push and pop in between leave it alone. The all-zero
    // rectangle is one pixel, so it marks the origin itself.
    EXPECT_EQ(context.GetOrigin(), (XGPoint{7, 6}));
    context.FillRect({0, 0, 0, 0}, kRed);
    EXPECT_EQ(s.Pixel(7, 6), Argb(kRed));
    EXPECT_EQ(s.CountPainted(), 1);
}

TEST(XGDrawContextCairo, ClipStackRestoresInOrder) {
    Surface s(20, 20);
    XGDrawContextCairo context(s.Get());
    context.PopClip(); // nothing saved: no effect
    context.PushClipRect({0, 0, 10, 10});
    context.PushClipRect({5, 5, 20, 20});
    context.FillRect({0, 0, 19, 19}, kRed);
    // The second clip narrows the first instead of replacing it: 5..9 in both directions is 5 x 5.
    EXPECT_EQ(s.CountPainted(), 25);
    context.PopClip();
    context.FillRect({0, 0, 19, 19}, kBlue);
    // Blue covers the 25 red pixels again, so the total is 100 and not 125.
    EXPECT_EQ(s.CountPainted(), 100);
    context.PopClip();
    // One pop more than there were pushes; the corner pixel drawn next shows that no clip is left.
    context.PopClip();
    context.FillRect({19, 19, 19, 19}, kBlue);
    EXPECT_EQ(s.CountPainted(), 101);
}

TEST(XGDrawContextCairo, PushClipRectsWithNoRectanglesChangesNothing) {
    Surface s(20, 20);
    XGDrawContextCairo context(s.Get());
    context.PushClipRect({0, 0, 10, 10});
    context.PushClipRects(nullptr, 0);
    // An empty push saves no state, so it must not be paired with a pop of its own: that pop would
    // take the clip pushed before it.
    EXPECT_EQ(context.GetClipDepth(), 1);
    context.FillRect({0, 0, 19, 19}, kRed);
    EXPECT_EQ(s.CountPainted(), 100);
    // The pop belongs to the first clip: afterwards nothing clips.
    context.PopClip();
    context.FillRect({0, 0, 19, 19}, kRed);
    EXPECT_EQ(s.CountPainted(), 400);
}

TEST(XGDrawContextCairo, PushClipRectsClipsToTheUnion) {
    Surface s(20, 20);
    XGDrawContextCairo context(s.Get());
    const XGRect rects[] = {{0, 0, 4, 4}, {2, 2, 6, 6}, {10, 10, 11, 11}};
    context.PushClipRects(rects, 3);
    context.FillRect({0, 0, 19, 19}, kRed);
    // Two overlapping 4x4 squares (16 + 16 - 4) and a single pixel; the overlap is not a hole.
    EXPECT_EQ(s.CountPainted(), 29);
    // (3, 3) lies in both squares. Under an even-odd rule the shared 2 x 2 area would drop out and
    // the count would be 25.
    EXPECT_NE(s.Alpha(3, 3), 0);
}

TEST(XGDrawContextCairo, ExcludeRectCutsAHole) {
    Surface s(10, 10);
    XGDrawContextCairo context(s.Get());
    context.SetOrigin({1, 1});
    context.PushExcludeRect({1, 1, 4, 4});
    // The hole is placed by the origin in force when it is pushed, here at 2..4 in both
    // directions, which is 9 pixels. Moving the origin back afterwards does not move it.
    context.SetOrigin({0, 0});
    context.FillRect({0, 0, 9, 9}, kRed);
    EXPECT_EQ(s.CountPainted(), 100 - 9);
    EXPECT_EQ(s.Alpha(2, 2), 0);
    EXPECT_EQ(s.Alpha(4, 4), 0);
    EXPECT_NE(s.Alpha(5, 5), 0);
}

TEST(XGDrawContextCairo, ClipStackRecordsAtMost1024States) {
    Surface s(20, 20);
    XGDrawContextCairo context(s.Get());
    for (int i = 0; i < XGDrawContextCairo::kMaxClipStates; ++i)
        context.PushClipRect({0, 0, 20, 20});
    EXPECT_EQ(context.GetClipDepth(), 1024);
    // Beyond the limit the clip still narrows...
    context.PushClipRect({0, 0, 1, 1});
    EXPECT_EQ(context.GetClipDepth(), 1024);
    context.FillRect({0, 0, 19, 19}, kRed);
    EXPECT_EQ(s.CountPainted(), 1);
    // ...but its pop restores the state saved before the last recorded push.
    context.PopClip();
    EXPECT_EQ(context.GetClipDepth(), 1023);
    context.FillRect({0, 0, 19, 19}, kRed);
    // The state saved by push 1024 still had the 20 by 20 clip, so the unrecorded 1 by 1 clip
    // disappears together with that push.
    EXPECT_EQ(s.CountPainted(), 400);
    // Far more pops than the 1023 states left; the surplus has no effect and the depth stops at 0.
    for (int i = 0; i < 2000; ++i)
        context.PopClip();
    EXPECT_EQ(context.GetClipDepth(), 0);
}

TEST(XGDrawContextCairo, FramesAndLinesCoverBothEnds) {
    Surface s(20, 20);
    XGDrawContextCairo context(s.Get());
    context.FrameRect({0, 0, 9, 9}, kRed, 1);
    // A 10 by 10 outline without its 8 by 8 inside: 100 - 64.
    EXPECT_EQ(s.CountPainted(), 36);
    EXPECT_EQ(s.PaintedBounds(), (XGRect{0, 0, 9, 9}));
    EXPECT_EQ(s.Alpha(5, 5), 0);

    Surface line(20, 20);
    XGDrawContextCairo lineContext(line.Get());
    lineContext.DrawLine({2, 5}, {12, 5}, kRed, 1);
    // Both end points are drawn: 12 - 2 + 1.
    EXPECT_EQ(line.CountPainted(), 11);
    EXPECT_EQ(line.PaintedBounds(), (XGRect{2, 5, 12, 5}));
}

TEST(XGDrawContextCairo, PolygonsAreNotAntialiased) {
    Surface s(20, 20);
    XGDrawContextCairo context(s.Get());
    const XGPoint triangle[] = {{0, 0}, {16, 0}, {0, 16}};
    context.FillPolygon(triangle, 3, XGColor{0, 255, 0, 255});
    // The triangle's area is 16 * 16 / 2 = 128; the lower bound leaves room for how pixels on the
    // slanted edge are chosen.
    EXPECT_GT(s.CountPainted(), 100);
    // Smoothed edges would show as alpha values between 0 and 255.
    EXPECT_EQ(s.CountPixels([](std::uint32_t p) {
        const auto a = p >> 24;
        return a != 0 && a != 255;
    }),
              0);
    context.FramePolygon(triangle, 3, kRed, 1);
    EXPECT_EQ(s.Pixel(0, 0), Argb(kRed));
}

TEST(XGDrawContextCairo, SetPixelBlendsBelowFullAlpha) {
    Surface s(4, 4);
    XGDrawContextCairo context(s.Get());
    // An opaque white ground keeps the blended pixel opaque, so only its colour shows the mixing.
    context.FillRect({0, 0, 3, 3}, kWhite);
    context.SetPixel({1, 1}, XGColor{0, 0, 0, 255});
    context.SetPixel({2, 2}, XGColor{0, 0, 0, 128});
    EXPECT_EQ(s.Pixel(1, 1), 0xFF000000u);
    const std::uint32_t blended = s.Pixel(2, 2);
    EXPECT_EQ(blended >> 24, 255u);
    // White under black at alpha 128 leaves 255 - 128 = 127, give or take one for rounding.
    EXPECT_NEAR(static_cast<int>((blended >> 16) & 0xFF), 127, 1);
    EXPECT_EQ(s.CountPixels([](std::uint32_t p) { return p != 0xFFFFFFFFu; }), 2);
}

TEST(XGDrawContextCairo, FrameFiveOfAFourByTwoStripComesFrom16_16) {
    XGImageRef image = CoordinateImage();
    Surface s(40, 40);
    XGDrawContextCairo context(s.Get());
    // With 4 columns, frame 5 is row 5 / 4 = 1 and column 5 % 4 = 1, so its corner is at (16, 16),
    // or 0x10 in red and green.
    context.DrawImage(image.Get(), {4, 4}, 5, 1.0f);
    EXPECT_EQ(s.CountPainted(), 256);
    EXPECT_EQ(s.PaintedBounds(), (XGRect{4, 4, 19, 19}));
    // Red carries the source x, green the source y.
    EXPECT_EQ(s.Pixel(4, 4), 0xFF101000u);
    // 0x1F is 31, the last column and row of the frame.
    EXPECT_EQ(s.Pixel(19, 19), 0xFF1F1F00u);
}

TEST(XGDrawContextCairo, WholeImageForNegativeIndexOrSingleFrame) {
    XGImageRef strip = CoordinateImage();
    XGImageRef single = SolidImage(6, 3, kBlue);
    Surface s(80, 80);
    XGDrawContextCairo context(s.Get());
    context.DrawImage(strip.Get(), {0, 0}, -1, 1.0f);
    EXPECT_EQ(s.CountPainted(), 64 * 32);
    // The index is past the only frame, yet the whole 6 x 3 picture is drawn, adding 18 pixels.
    context.DrawImage(single.Get(), {0, 40}, 3, 1.0f);
    EXPECT_EQ(s.CountPainted(), 64 * 32 + 18);
    // A null image is accepted and paints nothing.
    context.DrawImage(nullptr, {0, 60}, 0, 1.0f);
    EXPECT_EQ(s.CountPainted(), 64 * 32 + 18);
}

TEST(XGDrawContextCairo, OpacityScalesAlpha) {
    XGImageRef image = SolidImage(4, 4, XGColor{255, 0, 0, 200});
    Surface s(4, 4);
    XGDrawContextCairo context(s.Get());
    context.DrawImage(image.Get(), {0, 0}, -1, 0.5f);
    // 200 * 0.5 = 100, with one step allowed for rounding.
    EXPECT_NEAR(s.Alpha(0, 0), 100, 1);
    EXPECT_NEAR(s.Alpha(3, 3), 100, 1);

    Surface full(4, 4);
    XGDrawContextCairo fullContext(full.Get());
    // An opacity above 1 counts as 1: the picture's own alpha of 200 comes through unchanged.
    fullContext.DrawImage(image.Get(), {0, 0}, -1, 3.0f);
    EXPECT_EQ(full.Alpha(0, 0), 200);
}

TEST(XGDrawContextCairo, ScaledFrameFillsDestinationWithoutNeighbours) {
    // Two frames side by side, red then blue; frame 0 scaled up must show no blue at its edge.
    std::vector<std::uint8_t> pixels = RedBluePixels();
    XGImageRef image =
        XGImageRef::Adopt(XGImage::CreateImageFromPixels(std::move(pixels), 8, 4, false, 1, 2));
    Surface s(40, 40);
    XGDrawContextCairo context(s.Get());
    // The destination excludes its right and bottom, so the 4 x 4 frame becomes 32 x 32.
    // Interpolating across the frame's right edge would mix in the blue column beside it.
    context.DrawImageScaled(image.Get(), {2, 2, 34, 34}, 0, 1.0f);
    EXPECT_EQ(s.PaintedBounds(), (XGRect{2, 2, 33, 33}));
    EXPECT_EQ(s.CountPixels([](std::uint32_t p) { return (p & 0xFF) != 0; }), 0);
    EXPECT_EQ(s.Pixel(33, 17), Argb(kRed));
}

TEST(XGDrawContextCairo, HiDpiBufferMagnifiesFramesWithoutNeighbours) {
    std::vector<std::uint8_t> pixels = RedBluePixels();
    XGImageRef image =
        XGImageRef::Adopt(XGImage::CreateImageFromPixels(std::move(pixels), 8, 4, false, 1, 2));
    Surface s(20, 20);
    // From here one window pixel covers 2 x 2 device pixels.
    cairo_surface_set_device_scale(s.Get(), 2, 2);
    XGDrawContextCairo context(s.Get());
    context.DrawImage(image.Get(), {1, 1}, 0, 1.0f);
    // One window pixel at x 6 is device pixels 12..13, which sets the right and top edges of the
    // bounds below.
    context.FillRect({6, 0, 6, 0}, kBlue);
    // Window pixel (1,1) is device pixels (2,2)..(3,3); a 4x4 frame covers 8x8 device pixels.
    EXPECT_EQ(s.PaintedBounds(), (XGRect{2, 0, 13, 9}));
    EXPECT_EQ(s.CountPixels([](std::uint32_t p) { return p == Argb(kRed); }), 64);
}

TEST(XGDrawContextCairo, TextSitsOnTheBaseline) {
    Surface s(120, 60);
    XGDrawContextCairo context(s.Get());
    context.SetFont(XGMakeFontDesc("Verdana", kXGFontFamilySans, 0), 20);
    const int ascent = context.GetAscent();
    const int descent = context.GetDescent();
    // Ranges instead of exact values, because the font that fontconfig picks depends on the
    // machine.
    EXPECT_GT(ascent, 10);
    EXPECT_GT(descent, 0);
    EXPECT_LE(ascent + descent, 30);
    // The y coordinate is the baseline and not the top of the text.
    context.DrawText({10, 40}, "HH", 2, XGColor{0, 0, 0, 255});
    const XGRect ink = s.PaintedBounds();
    // Capital letters stand on the baseline and stay within the ascent.
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.left, 13);
    EXPECT_LE(ink.bottom, 40);
    EXPECT_GE(ink.bottom, 38);
    EXPECT_GE(ink.top, 40 - ascent);
    const int width = context.MeasureText("HH", 2);
    EXPECT_GE(width, ink.right - ink.left);
    EXPECT_GT(context.MeasureText("HHHH", 4), width);
    EXPECT_EQ(context.MeasureText("", 0), 0);
}

TEST(XGDrawContextCairo, TextAlphaAndFontRequirement) {
    Surface s(120, 40);
    XGDrawContextCairo context(s.Get());
    // Drawn before any SetFont: nothing appears, and the measurements are 0 instead of failing.
    context.DrawText({5, 30}, "Hello", 5, XGColor{0, 0, 0, 255});
    EXPECT_EQ(s.CountPainted(), 0) << "no font selected";
    EXPECT_EQ(context.MeasureText("Hello", 5), 0);
    EXPECT_EQ(context.GetAscent(), 0);

    context.SetFont(XGMakeFontDesc("Lucida Grande", kXGFontFamilySans, kXGFontStyleBold), 24);
    context.DrawText({5, 30}, "Hello", 5, XGColor{0, 0, 0, 128});
    int maxAlpha = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            maxAlpha = std::max(maxAlpha, s.Alpha(x, y));
    EXPECT_GT(maxAlpha, 100);
    // Fully covered glyph pixels reach the colour's alpha of 128 and smoothed edges stay below it;
    // one step is allowed for rounding.
    EXPECT_LE(maxAlpha, 129);
}

TEST(XGDrawContextCairo, InvalidUtf8AndNewlinesStayOnOneLine) {
    Surface s(200, 40);
    XGDrawContextCairo context(s.Get());
    context.SetFont(XGMakeFontDesc("", kXGFontFamilyFixed, 0), 12);
    // The literal is split because the hex escape would otherwise swallow the c and d that follow
    // it.
    const char broken[] = "ab\xff\xfe"
                          "cd";
    context.DrawText({2, 20}, broken, sizeof broken - 1, XGColor{0, 0, 0, 255});
    EXPECT_GT(context.MeasureText(broken, sizeof broken - 1), 0);
    const char twoLines[] = "top\nbottom";
    Surface lines(200, 60);
    XGDrawContextCairo linesContext(lines.Get());
    linesContext.SetFont(XGMakeFontDesc("", kXGFontFamilyFixed, 0), 12);
    linesContext.DrawText({2, 20}, twoLines, sizeof twoLines - 1, XGColor{0, 0, 0, 255});
    // A second line would leave ink below the descent of the first.
    EXPECT_LE(lines.PaintedBounds().bottom, 20 + linesContext.GetDescent());
}

TEST(XGDrawContextCairo, ContextWithoutSurfaceDoesNothing) {
    XGDrawContextCairo context(nullptr);
    XGImageRef image = SolidImage(2, 2, kRed);
    context.PushClipRect({0, 0, 4, 4});
    context.FillRect({0, 0, 4, 4}, kRed);
    context.DrawImage(image.Get(), {0, 0}, 0, 1.0f);
    context.SetFont(XGMakeFontDesc("Verdana", 4, 0), 12);
    context.DrawText({0, 10}, "x", 1, kRed);
    context.PopClip();
    // A font was set, but without a surface the metrics still stay 0.
    EXPECT_EQ(context.MeasureText("x", 1), 0);
    EXPECT_EQ(context.GetAscent(), 0);
}

TEST(XGDrawContextCairo, ImageSurfaceIsRebuiltAfterPixelAccess) {
    XGImageRef image = SolidImage(2, 2, kRed);
    Surface before(2, 2);
    // The temporary context is gone at the end of the statement, before the pixels are read.
    XGDrawContextCairo(before.Get()).DrawImage(image.Get(), {0, 0}, -1, 1.0f);
    EXPECT_EQ(before.Pixel(0, 0), Argb(kRed));
    ASSERT_NE(image->GetNativeCache(), nullptr);
    // The access buffer is ordered alpha, red, green, blue, unlike the stored pixels, so index 1
    // is red and index 3 blue.
    std::uint8_t* argb = image->BeginPixelAccess();
    argb[1] = 0; // pixel 0: red off, blue on
    argb[3] = 255;
    image->EndPixelAccess();
    // Ending the access drops the cached surface; a stale one would go on drawing the old red
    // pixel.
    EXPECT_EQ(image->GetNativeCache(), nullptr);
    Surface after(2, 2);
    XGDrawContextCairo(after.Get()).DrawImage(image.Get(), {0, 0}, -1, 1.0f);
    EXPECT_EQ(after.Pixel(0, 0), Argb(kBlue));
    EXPECT_EQ(after.Pixel(1, 0), Argb(kRed));
}

TEST(XGDrawContextCairo, HiDpiBufferDrawsTheSharpPictureAtTheSmallRectangle) {
    int loads = 0;
    // Exactly twice the 8 x 4 picture with the same 1 x 2 grid, as the HiDPI picture has to be.
    XGImageRef image = RedBlueWithHiDPI(CoordinatePicture(16, 8, 1, 2), &loads);
    Surface small(20, 20);
    XGDrawContextCairo(small.Get()).DrawImage(image.Get(), {1, 1}, 1, 1.0f);
    EXPECT_EQ(small.Pixel(1, 1), Argb(kBlue));
    EXPECT_EQ(loads, 0) << "a 1x buffer never reads the HiDPI picture";

    Surface hidpi(20, 20);
    cairo_surface_set_device_scale(hidpi.Get(), 2, 2);
    XGDrawContextCairo context(hidpi.Get());
    context.DrawImage(image.Get(), {1, 1}, 1, 1.0f);
    // Window rectangle {1, 1, 5, 5} is device pixels 2..9, one per pixel of frame 1 (x 8..15).
    EXPECT_EQ(hidpi.PaintedBounds(), (XGRect{2, 2, 9, 9}));
    EXPECT_EQ(hidpi.CountPainted(), 64);
    EXPECT_EQ(hidpi.Pixel(2, 2), 0xFF080063u);
    EXPECT_EQ(hidpi.Pixel(9, 9), 0xFF0F0763u);
    // Device (5, 3) lies 3 right and 1 below the corner (2, 2): x is 8 + 3 = 0x0B, y is 1, and
    // 0x63 marks the sharp picture.
    EXPECT_EQ(hidpi.Pixel(5, 3), 0xFF0B0163u);
    context.DrawImage(image.Get(), {6, 1}, 1, 1.0f);
    EXPECT_EQ(loads, 1) << "read once, then kept";
    // Window x 6 is device x 12, where frame 1 begins again.
    EXPECT_EQ(hidpi.Pixel(12, 2), 0xFF080063u);
}

TEST(XGDrawContextCairo, HiDpiBufferMagnifiesWhenTheSharpPictureIsMissingOrWrong) {
    struct Case {
        const char* name;
        XGImage* sharp;
    };
    // A usable picture would be 16 x 8 in a 1 x 2 grid; each entry misses that in one way. Its
    // reference passes to the image made in the loop.
    const Case cases[] = {
        {"none", nullptr},
        {"one pixel short", CoordinatePicture(15, 8, 1, 2)},
        {"three times the size", CoordinatePicture(24, 12, 1, 2)},
        {"other frame grid", CoordinatePicture(16, 8, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int loads = 0;
        XGImageRef image = RedBlueWithHiDPI(c.sharp, &loads);
        Surface s(20, 20);
        cairo_surface_set_device_scale(s.Get(), 2, 2);
        XGDrawContextCairo context(s.Get());
        context.DrawImage(image.Get(), {1, 1}, 0, 1.0f);
        // The second drawing is there for the load count, which must stay at 1.
        context.DrawImage(image.Get(), {1, 1}, 0, 1.0f);
        EXPECT_EQ(s.PaintedBounds(), (XGRect{2, 2, 9, 9}));
        EXPECT_EQ(s.CountPixels([](std::uint32_t p) { return p == Argb(kRed); }), 64);
        EXPECT_EQ(loads, 1) << "a failed read is not retried on every redraw";
        EXPECT_EQ(image->GetHiDPIVariant(), nullptr);
    }
}

TEST(XGDrawContextCairo, EditedPixelsDropTheSharpPicture) {
    int loads = 0;
    XGImageRef image = RedBlueWithHiDPI(CoordinatePicture(16, 8, 1, 2), &loads);
    ASSERT_NE(image->GetHiDPIVariant(), nullptr);
    // Opening and closing the access is enough to drop the sharp picture, even though no byte
    // changes.
    image->BeginPixelAccess();
    image->EndPixelAccess();
    EXPECT_EQ(image->GetHiDPIVariant(), nullptr);
    Surface s(20, 20);
    cairo_surface_set_device_scale(s.Get(), 2, 2);
    XGDrawContextCairo(s.Get()).DrawImage(image.Get(), {0, 0}, 0, 1.0f);
    // The sharp picture would have given 0xFF000063 here; red shows that the 1x frame was
    // magnified.
    EXPECT_EQ(s.Pixel(0, 0), Argb(kRed));
}
