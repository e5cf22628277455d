// The editor's pictures from the staged bundles (build/share/Tavrin/QST/res): decoding every
// picture, and drawing the Dravik's view (panels, picture, 17 switch and pedal frames, table) at
// scale 1, at scale 2 from the HiDPI bundle, and at scale 2 magnifying the 1x pictures.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "xg/XGImage.h"
#include "xg/XGImageDB.h"
#include "xg/cairo/XGDrawContextCairo.h"

namespace {

const std::string kResources = QST_BINARY_DIR "/share/Tavrin/QST/res";
constexpr std::uint32_t kFirstId = 0x10002, kLastId = 0x10011;

struct Place {
    std::uint32_t id;
    XGPoint at;
    std::int32_t frame;
};

// The view as the editor lays it out, with switch frames 0 and the first one selected.
constexpr Place kDravikView[] = {
    {0x10005, {0, 1}, -1},    {0x10003, {0, 283}, -1},  {0x10004, {22, 25}, -1},
    {0x10006, {151, 57}, 5},  {0x10006, {241, 57}, 0},  {0x10006, {59, 57}, 0},
    {0x10006, {59, 123}, 0},  {0x10006, {59, 190}, 0},  {0x10006, {151, 190}, 0},
    {0x10006, {241, 190}, 0}, {0x10006, {331, 190}, 0}, {0x10006, {422, 190}, 0},
    {0x10006, {151, 123}, 0}, {0x10006, {241, 123}, 0}, {0x10006, {331, 123}, 0},
    {0x10006, {422, 123}, 0}, {0x10008, {544, 60}, 0},  {0x10009, {477, 58}, 0},
    {0x1000A, {477, 95}, 0},  {0x10007, {638, 95}, 0},  {0x10002, {22, 290}, -1},
};
constexpr std::int32_t kViewWidth = 739, kViewHeight = 628;

// A database of the 1x bundle, with or without its HiDPI bundle beside it.
class Bundles {
public:
    explicit Bundles(bool hiDPI) {
        const std::string bundle = kResources + "/App.imb";
        if (hiDPI) {
            m_ok = !TvFailed(m_db.Load(bundle));
            return;
        }
        char pattern[] = "/tmp/bench-art-XXXXXX";
        m_copy = mkdtemp(pattern);
        std::filesystem::copy_file(bundle, m_copy + "/App.imb");
        m_ok = !TvFailed(m_db.Load(m_copy + "/App.imb"));
    }
    ~Bundles() {
        if (!m_copy.empty())
            std::filesystem::remove_all(m_copy);
    }
    XGImageDB& Get() { return m_db; }
    bool Ok() const { return m_ok; }

private:
    XGImageDB m_db;
    std::string m_copy;
    bool m_ok = false;
};

// What a picture holds in memory (one that waits to be decoded holds nothing).
std::size_t HeldBytes(const XGImage* image) {
    return image && image->IsDecoded()
               ? static_cast<std::size_t>(image->GetWidth()) * image->GetHeight() * 4
               : 0;
}

// Every picture for the scale: at scale 2 only the HiDPI pictures are decoded.
void BM_DecodeAllPictures(benchmark::State& state) {
    const bool hiDPI = state.range(0) == 2;
    std::size_t bytes = 0;
    for (auto _ : state) {
        Bundles bundles(true);
        if (!bundles.Ok()) {
            state.SkipWithError("no staged bundle: build the images target first");
            return;
        }
        bundles.Get().SetScale(hiDPI ? XGImage::kHiDPIScale : 1);
        bytes = 0;
        for (std::uint32_t id = kFirstId; id <= kLastId; ++id) {
            XGImage* image = bundles.Get().GetImage(id);
            XGImage* sharp = image && hiDPI ? image->GetHiDPIVariant() : nullptr;
            bytes += HeldBytes(image) + HeldBytes(sharp);
        }
    }
    state.counters["pixel_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_DecodeAllPictures)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// range(0): buffer scale; range(1): 1 when the HiDPI bundle is there.
void BM_DrawDravikView(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    Bundles bundles(state.range(1) == 1);
    if (!bundles.Ok()) {
        state.SkipWithError("no staged bundle: build the images target first");
        return;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kViewWidth * scale, kViewHeight * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    for (auto _ : state) {
        XGDrawContextCairo context(surface);
        for (const Place& p : kDravikView)
            context.DrawImage(bundles.Get().GetImage(p.id), p.at, p.frame, 1.0f);
        cairo_surface_flush(surface);
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_DrawDravikView)
    ->ArgNames({"scale", "hidpi_bundle"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
