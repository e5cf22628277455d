// xg-demo-art: draws the demo's pictures and writes them as PNG files with an imb-pack manifest.
//
//   xg-demo-art <output folder>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "xg/XGPngEncoder.h"

namespace {

// Pixels lie row by row from the top with no padding, four bytes each in the order blue, green,
// red, alpha. Colours are stored as given, not multiplied by alpha.
struct Picture {
    int width, height;
    std::vector<std::uint8_t> bgra;

    // The zero fill makes every pixel start fully transparent. Widening w first carries the whole
    // size calculation out in size_t.
    Picture(int w, int h) : width(w), height(h), bgra(static_cast<std::size_t>(w) * h * 4, 0) {}
    // x and y must lie inside the picture, as the offset is used directly. Channels must already
    // be within 0 to 255, because the casts keep just the low byte: 260 would turn into 4.
    void Set(int x, int y, int r, int g, int b, int a) {
        // In a picture 96 wide, pixel (48, 1) starts at byte (1 * 96 + 48) * 4 = 576.
        std::uint8_t* p = bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4;
        p[0] = static_cast<std::uint8_t>(b);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(r);
        p[3] = static_cast<std::uint8_t>(a);
    }
};

Picture Background() {
    Picture pic(480, 300);
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const bool grid = x % 40 == 0 || y % 40 == 0;
            // Multiplying before dividing keeps the integer ramp smooth: shade goes from 40 in the
            // top row to 40 + 299 * 60 / 300 = 99 in the bottom one. The brightest blue, on a grid
            // line there, is 99 + 40 + 25 = 164.
            const int shade = 40 + y * 60 / pic.height;
            pic.Set(x, y, shade / 2, shade / 2 + 10, shade + 40 + (grid ? 25 : 0), 255);
        }
    return pic;
}

// Two frames side by side: raised and pressed, with rounded transparent corners.
Picture ButtonStrip() {
    Picture pic(96, 32);
    for (int frame = 0; frame < 2; ++frame)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) {
                // dx and dy measure how far the pixel lies beyond an inner rectangle, 4 to 43 by 4
                // to 27, and are zero within it. Subtracting the radius 4 from their length gives
                // a distance to the rounded outline. Pixel (0, 0) gets 5.66 - 4 = 1.66 and is
                // transparent; (1, 1) gets 0.24 and is half transparent, as are the outermost rows
                // and columns, where the distance is 0.
                const double dx = std::max(0.0, std::max(4.0 - x, x - 43.0));
                const double dy = std::max(0.0, std::max(4.0 - y, y - 27.0));
                const double outside = std::sqrt(dx * dx + dy * dy) - 4.0;
                const int alpha = outside > 0.5 ? 0 : outside > -0.5 ? 128 : 255;
                const bool edge = x < 2 || y < 2 || x > 45 || y > 29;
                // The raised face darkens downwards, from 200 to 138, and the pressed one
                // lightens, from 120 to 151, so the light seems to reverse when the button goes
                // in.
                const int base = frame == 0 ? 200 - y * 2 : 120 + y;
                const int v = edge ? base - 60 : base;
                pic.Set(frame * 48 + x, y, v, v, std::min(255, v + 30), alpha);
            }
    return pic;
}

// Two round lamps: off and on.
Picture LampStrip() {
    Picture pic(32, 16);
    for (int frame = 0; frame < 2; ++frame)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // The centre 7.5 falls between pixels 7 and 8, which keeps the disc symmetric in a
                // 16-pixel frame.
                const double d = std::hypot(x - 7.5, y - 7.5);
                const int alpha = d > 7.5 ? 0 : d > 6.5 ? 160 : 255;
                // The lit lamp's green falls from about 120 in the middle to 45 at the rim. Even
                // in the transparent corners, where d is about 10.6, it stays positive, so the
                // cast in Set does not wrap.
                if (frame == 0)
                    pic.Set(frame * 16 + x, y, 60, 30, 30, alpha);
                else
                    pic.Set(frame * 16 + x, y, 255, static_cast<int>(120 - d * 10), 40, alpha);
            }
    return pic;
}

// A slide switch, 40 x 20 per frame: off, on, pressed off, pressed on, focused off, focused on,
// hover off, hover on (the order of the toggle's frames).
Picture ToggleStrip() {
    Picture pic(40 * 8, 20);
    for (int frame = 0; frame < 8; ++frame) {
        const bool on = frame % 2 == 1;
        const bool pressed = frame == 2 || frame == 3;
        const bool focused = frame == 4 || frame == 5;
        const bool hover = frame >= 6;
        const int knob = on ? 30 : 10;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                // The track is a capsule: dx is the distance beyond the stretch from x = 10 to 29,
                // and every point within 9.5 of that stretch belongs to it.
                const double dx = std::max(0.0, std::max(10.0 - x, x - 29.0));
                const double track = std::hypot(dx, y - 9.5) - 9.5;
                // Negative k means inside the knob, whose radius shrinks from 7.5 to 6 while
                // pressed.
                const double k = std::hypot(x - knob, y - 9.5) - (pressed ? 6.0 : 7.5);
                const int alpha = track > 0.5 ? 0 : track > -0.5 ? 128 : 255;
                int r = on ? 60 : 110, g = on ? 170 : 110, b = on ? 90 : 120;
                // The order matters: hover lightens the track, focus then replaces the colour near
                // its rim, and the knob is painted last over both.
                if (hover)
                    r += 30, g += 30, b += 30;
                if (focused && track > -2.0)
                    r = 255, g = 170, b = 0;
                if (k < 0)
                    r = g = b = pressed ? 200 : 245;
                pic.Set(frame * 40 + x, y, std::min(r, 255), std::min(g, 255), std::min(b, 255),
                        alpha);
            }
    }
    return pic;
}

// A round radio button, 20 x 20 per frame: off, on, pressed off, pressed on, focused off, focused
// on.
Picture RadioStrip() {
    Picture pic(20 * 6, 20);
    for (int frame = 0; frame < 6; ++frame) {
        const bool on = frame % 2 == 1;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const double d = std::hypot(x - 9.5, y - 9.5);
                const int alpha = d > 9.5 ? 0 : d > 8.5 ? 160 : 255;
                // Working outwards, a pixel belongs to the dot below 4.5 (in the on frames), then
                // to the plain face, then to the ring beyond 7.
                const bool ring = d > 7.0;
                const bool dot = on && d < 4.5;
                int v = frame == 2 || frame == 3 ? 170 : 235;
                if (ring)
                    v = frame >= 4 ? 0 : 70;
                // The focused ring takes precedence and is orange whatever v holds; next comes the
                // blue dot, and the grey v is left for the rest.
                const int r = ring && frame >= 4 ? 255 : dot ? 40 : v;
                const int g = ring && frame >= 4 ? 170 : dot ? 90 : v;
                const int b = ring && frame >= 4 ? 0 : dot ? 200 : v;
                pic.Set(frame * 20 + x, y, r, g, b, alpha);
            }
    }
    return pic;
}

bool Write(const std::string& folder, const char* name, const Picture& pic) {
    std::vector<std::uint8_t> png;
    if (TvFailed(XGPngEncoder::Encode(pic.bgra.data(), pic.width, pic.height, png)))
        return false;
    const std::string path = folder + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // The file is closed even after a short write, and the result of closing counts too, because
    // buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xg-demo-art <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The chain stops at the first failure, so pictures already written stay in the folder but no
    // manifest follows them.
    if (!Write(folder, "background.png", Background()) ||
        !Write(folder, "button.png", ButtonStrip()) || !Write(folder, "lamp.png", LampStrip()) ||
        !Write(folder, "toggle.png", ToggleStrip()) || !Write(folder, "radio.png", RadioStrip())) {
        std::fprintf(stderr, "xg-demo-art: cannot write the pictures to %s\n", folder.c_str());
        return 1;
    }
    const std::string manifest = folder + "/demo.manifest";
    std::FILE* f = std::fopen(manifest.c_str(), "w");
    if (!f)
        return 1;
    // The file names must match those written above, and the column counts must divide the widths
    // evenly: button.png is 96 wide, so 2 columns give frames of 48.
    std::fputs("# id  picture  frame rows  frame columns\n"
               "0x10005 background.png 1 1\n"
               "0x10006 button.png 1 2\n"
               "LAMP lamp.png 1 2\n"
               "TOGL toggle.png 1 8\n"
               "RADI radio.png 1 6\n",
               f);
    return std::fclose(f) == 0 ? 0 : 1;
}
