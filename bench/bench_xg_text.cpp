// The text widgets' layout on the Cairo context: a one-line label as the rows draw it, and a
// wrapped paragraph (the word-wrap walk measures the text at every space), measured and drawn.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <string>

#include "xg/XGTextStyle.h"
#include "xg/cairo/XGDrawContextCairo.h"

namespace {

const XGFontDesc kFont = XGMakeFontDesc("Verdana", kXGFontFamilySans, 0);

// Builds a repeatable mix of short and long words: the first seven are switch, pedal, pedal,
// switch, pedal, pedal, controller. Each word carries its own space, so the text also ends with
// one; zero words give an empty string.
std::string Paragraph(int words) {
    std::string text;
    for (int i = 0; i < words; ++i)
        text += (i % 7 == 6 ? "controller " : i % 3 ? "pedal " : "switch ");
    return text;
}

// Shared body of the four benchmarks. Surface, context and style are set up once outside the loop,
// so only Layout is timed; draw selects whether it also paints or just measures.
void RunLayout(benchmark::State& state, const std::string& text, std::uint8_t alignment,
               std::int32_t width, bool draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 400);
    XGDrawContextCairo context(surface);
    XGTextStyle style(nullptr, text.c_str(), kFont, 12, {20, 20, 20, 255});
    style.SetAlignment(alignment, false);
    std::int32_t lines = 0;
    // The line count is kept from the last pass and reported as a counter, which shows how far the
    // text wrapped.
    for (auto _ : state)
        benchmark::DoNotOptimize(lines = style.Layout(context, {0, 0, width, 400}, draw, true));
    state.counters["lines"] = lines;
    cairo_surface_destroy(surface);
}

void BM_LabelDraw(benchmark::State& state) {
    RunLayout(state, "Control Change", 0x11, 120, true);
}
BENCHMARK(BM_LabelDraw);

// Same text and width as BM_LabelDraw but without painting, so the difference between the two is
// the cost of drawing.
void BM_LabelLayout(benchmark::State& state) {
    RunLayout(state, "Control Change", 0x11, 120, false);
}
BENCHMARK(BM_LabelLayout);

void BM_WrappedParagraphLayout(benchmark::State& state) {
    RunLayout(state, Paragraph(static_cast<int>(state.range(0))), kXGAlignWordWrap, 200, false);
}
// Ten and forty words at the same width show how the cost grows with the length of the text.
BENCHMARK(BM_WrappedParagraphLayout)->Arg(10)->Arg(40);

void BM_WrappedParagraphDraw(benchmark::State& state) {
    RunLayout(state, Paragraph(static_cast<int>(state.range(0))), kXGAlignWordWrap, 200, true);
}
BENCHMARK(BM_WrappedParagraphDraw)->Arg(10)->Arg(40);

} // namespace

BENCHMARK_MAIN();
