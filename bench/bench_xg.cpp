// Redraw cost of a window-sized widget tree on the Cairo context: the full window (about 200
// panels, images and text cells) and one 16-pixel row of it, both through the synchronous
// Redraw path into a Cairo image surface, as the real window port does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CairoBenchPort.h"
#include "xg/XGImage.h"
#include "xg/XGImageRef.h"
#include "xg/XGImageWidget.h"
#include "xg/XGPanelWidget.h"
#include "xg/XGRootWidget.h"

namespace {

constexpr std::int32_t kWidth = 900;
constexpr std::int32_t kHeight = 620;
constexpr std::int32_t kRowHeight = 16;
constexpr std::int32_t kRows = 18;

// A text cell as the editor's rows show them: font set per draw, text on a baseline.
class BenchText : public XGWidget {
public:
    // The font description is built once here, so Draw pays for setting the font but not for
    // describing it.
    BenchText(const XGRect& frame, std::string text)
        : XGWidget(0, frame, XGColor{0, 0, 0, 0}, nullptr), m_text(std::move(text)),
          m_font(XGMakeFontDesc("Verdana", kXGFontFamilySans, 0)) {}
    std::uint32_t GetType() const override { return kXGTypeText; }
    void Draw(XGDrawContext& context) override {
        context.SetFont(m_font, 11);
        context.DrawText({3, 12}, m_text.data(), static_cast<std::uint32_t>(m_text.size()),
                         XGColor{20, 20, 20, 255});
    }

private:
    std::string m_text;
    XGFontDesc m_font;
};

// width x height pixels in frames columns, with a soft alpha edge so that blending is exercised.
XGImageRef MakeImage(std::int32_t width, std::int32_t height, std::uint32_t frames,
                     bool transparent) {
    // Four bytes per pixel, rows packed without padding. The frame count does not affect the
    // pixels; it is only handed on to the image.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            // The colour bytes wrap at 256, for example x = 100 gives 300, stored as 44, so the
            // picture is a repeating gradient.
            p[0] = static_cast<std::uint8_t>(x * 3);
            p[1] = static_cast<std::uint8_t>(y * 5);
            p[2] = static_cast<std::uint8_t>(x + y);
            // With transparent set, the first two columns of each 16 and the top two rows get
            // alpha 96, the rest 255. At y = 5, x = 17 is soft and x = 18 is opaque. In the
            // 64-pixel icon strip of 4 frames, each frame so gets its own soft left edge.
            p[3] = transparent && (x % 16 < 2 || y < 2) ? 96 : 255;
        }
    }
    return XGImageRef::Adopt(
        XGImage::CreateImageFromPixels(std::move(pixels), width, height, transparent, 1, frames));
}

// Builds the whole widget tree in its constructor, so the benchmarks time redraws of a finished
// tree. The image references are members, which keeps the pictures held while the panels and icons
// use them. The rows vector holds plain pointers to widgets handed to the root; nothing here
// deletes them.
struct EditorLikeTree {
    EditorLikeTree() {
        XGRootWidget* root = port.GetRootWidget();
        header = MakeImage(kWidth, 200, 1, false);
        icons = MakeImage(64, 16, 4, true);
        root->AddChild(new XGPanelWidget(1, XGPoint{0, 0}, header.Get()), false);
        root->AddChild(new BenchText({20, 205, 400, 221}, "Dravik - firmware 1.2.0"), false);
        for (std::int32_t r = 0; r < kRows; ++r) {
            // Rows are 20 pixels apart: the first starts at 230 and the last, at 230 + 17 * 20 =
            // 570, ends at 586, clear of the bottom panel that begins at 596. More rows or a
            // larger height would make them overlap.
            const std::int32_t top = 230 + r * (kRowHeight + 4);
            const XGColor shade = r % 2 ? XGColor{236, 236, 240, 255} : XGColor{250, 250, 250, 255};
            auto* row = new XGPanelWidget(100 + r, {10, top, kWidth - 10, top + kRowHeight}, shade,
                                          nullptr);
            root->AddChild(row, false);
            rows.push_back(row);
            const char* cells[] = {"Switch 12", "MIDI CC", "064 - Sustain Pedal On/Off", "Ch 16"};
            // Cells start at 4, 164, 324 and 484 and are 150 wide, so the last ends at 634, before
            // the icons at 650.
            std::int32_t x = 4;
            for (const char* cell : cells) {
                row->AddChild(new BenchText({x, 0, x + 150, kRowHeight}, cell), false);
                x += 160;
            }
            for (std::int32_t i = 0; i < 3; ++i) {
                auto* icon = new XGImageWidget(0, XGPoint{650 + i * 20, 0}, icons.Get());
                icon->SetValue(i, 0, false);
                row->AddChild(icon, false);
            }
            // Three bars at 720, 760 and 800, each 30 wide. Alpha 128 makes them blend with the
            // row's shade instead of simply covering it.
            for (std::int32_t i = 0; i < 3; ++i)
                row->AddChild(new XGPanelWidget(0, {720 + i * 40, 3, 750 + i * 40, 13},
                                                XGColor{40, 90, 200, 128}, nullptr),
                              false);
        }
        root->AddChild(new XGPanelWidget(2, {0, kHeight - 24, kWidth, kHeight},
                                         XGColor{60, 60, 70, 255}, nullptr),
                       false);
        root->SetVisible(true, false);
    }

    // Counts the widget itself and everything below it. A row gives 1 + 4 cells + 3 icons + 3 bars
    // = 11, and 18 rows give 198 of the full window's total.
    std::int32_t CountWidgets(const XGWidget* w) const {
        std::int32_t n = 1;
        for (std::int32_t i = 0; i < w->GetChildCount(); ++i)
            n += CountWidgets(w->GetChildAt(i));
        return n;
    }

    CairoBenchPort port{kWidth, kHeight};
    XGImageRef header;
    XGImageRef icons;
    std::vector<XGWidget*> rows;
};

void BM_FullRedraw(benchmark::State& state) {
    EditorLikeTree tree;
    XGRootWidget* root = tree.port.GetRootWidget();
    for (auto _ : state)
        root->Redraw();
    // Counted after the loop, so the walk over the tree is not part of the timing.
    state.counters["widgets"] = tree.CountWidgets(root);
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

void BM_RowRedraw(benchmark::State& state) {
    EditorLikeTree tree;
    // Row 9 of 0 to 17, in the middle of the window with its top at 410.
    XGWidget* row = tree.rows[kRows / 2];
    for (auto _ : state)
        row->Redraw();
    state.counters["widgets"] = tree.CountWidgets(row);
}
BENCHMARK(BM_RowRedraw)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
