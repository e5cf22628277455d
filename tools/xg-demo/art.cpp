// xg-demo-art: draws the demo's pictures and writes them as PNG files with an imb-pack manifest.
//
//   xg-demo-art <output folder>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "xg/XGPngEncoder.h"

namespace {

struct Picture {
    int width, height;
    std::vector<std::uint8_t> bgra;

    Picture(int w, int h) : width(w), height(h), bgra(static_cast<std::size_t>(w) * h * 4, 0) {}
    void Set(int x, int y, int r, int g, int b, int a) {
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
                const double dx = std::max(0.0, std::max(4.0 - x, x - 43.0));
                const double dy = std::max(0.0, std::max(4.0 - y, y - 27.0));
                const double outside = std::sqrt(dx * dx + dy * dy) - 4.0;
                const int alpha = outside > 0.5 ? 0 : outside > -0.5 ? 128 : 255;
                const bool edge = x < 2 || y < 2 || x > 45 || y > 29;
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
                const double d = std::hypot(x - 7.5, y - 7.5);
                const int alpha = d > 7.5 ? 0 : d > 6.5 ? 160 : 255;
                if (frame == 0)
                    pic.Set(frame * 16 + x, y, 60, 30, 30, alpha);
                else
                    pic.Set(frame * 16 + x, y, 255, static_cast<int>(120 - d * 10), 40, alpha);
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
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xg-demo-art <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!Write(folder, "background.png", Background()) ||
        !Write(folder, "button.png", ButtonStrip()) || !Write(folder, "lamp.png", LampStrip())) {
        std::fprintf(stderr, "xg-demo-art: cannot write the pictures to %s\n", folder.c_str());
        return 1;
    }
    const std::string manifest = folder + "/demo.manifest";
    std::FILE* f = std::fopen(manifest.c_str(), "w");
    if (!f)
        return 1;
    std::fputs("# id  picture  frame rows  frame columns\n"
               "0x10005 background.png 1 1\n"
               "0x10006 button.png 1 2\n"
               "LAMP lamp.png 1 2\n",
               f);
    return std::fclose(f) == 0 ? 0 : 1;
}
