// Cost of the pop-up menu on the Cairo context, as a text menu of the editor opens it: the first
// frame of a 129-item pop-up, one wheel step in it, and a hover move between two neighbouring
// items. Each reports its time and the area it repainted (pixels presented per step); a hover
// move must repaint only the two items.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "CairoBenchPort.h"
#include "xg/XGPanelWidget.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGTextMenuWidget.h"

namespace {

constexpr std::int32_t kWidth = 900;
constexpr std::int32_t kHeight = 620;
constexpr std::int32_t kItems = 129;

// A window with a row-coloured background and one text menu of 129 items, like the editor's
// controller-number menu.
struct MenuWindow {
    MenuWindow() {
        root = port.GetRootWidget();
        root->AddChild(new XGPanelWidget(1, XGRect{0, 0, kWidth, kHeight},
                                         XGColor{248, 217, 124, 255}, nullptr),
                       false);
        menu = new XGTextMenuWidget(2, {100, 40, 275, 55}, "", XGMakeFontDesc("Verdana", 4, 0), 10,
                                    XGColor{68, 50, 6, 255}, XGColor{248, 217, 124, 0}, nullptr);
        root->AddChild(menu, false);
        char text[40];
        for (std::int32_t i = 0; i < kItems; ++i) {
            std::snprintf(text, sizeof text, "%03d - Controller number %d", static_cast<int>(i),
                          static_cast<int>(i));
            menu->GetPopupMenu()->AddItem(text, -1, i, 0, 0, 0);
        }
        menu->SetValue(0, 0, false);
        root->SetVisible(true, false);
        root->Redraw();
        port.TakeArea();
    }

    void Open() { root->HandleMouse(kXGMousePress, kXGButtonLeft, {150, 47}, 0); }
    void Close() {
        root->HandleMouse(kXGMouseRelease, kXGButtonLeft, {150, 47}, 0);
        root->EndModal();
    }
    XGPoint ItemCentre(std::int32_t index) const {
        const XGPopupMenuWidget* popup = menu->GetPopupMenu();
        const XGRect r = XGOffsetRect(popup->GetItemRect(index), popup->GetAbsoluteOrigin());
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    CairoBenchPort port{kWidth, kHeight};
    XGRootWidget* root = nullptr;
    XGTextMenuWidget* menu = nullptr;
};

void ReportArea(benchmark::State& state, std::int64_t area, std::int64_t steps) {
    state.counters["area_px"] = static_cast<double>(area) / static_cast<double>(steps);
}

void BM_OpenLongPopup(benchmark::State& state) {
    MenuWindow window;
    std::int64_t area = 0;
    for (auto _ : state) {
        window.Open();
        state.PauseTiming();
        area += window.port.TakeArea();
        window.Close();
        window.port.TakeArea();
        state.ResumeTiming();
    }
    ReportArea(state, area, state.iterations());
    state.counters["rows"] = window.menu->GetPopupMenu()->GetVisibleRows();
}
BENCHMARK(BM_OpenLongPopup)->Unit(benchmark::kMicrosecond);

void BM_WheelStep(benchmark::State& state) {
    MenuWindow window;
    window.Open();
    window.root->HandleMouse(kXGMouseRelease, kXGButtonLeft, {150, 47}, 0);
    const XGPoint over = window.ItemCentre(5);
    window.root->HandleMouse(kXGMouseMove, 0, over, 0);
    window.port.TakeArea();
    std::int32_t direction = -1;
    for (auto _ : state) {
        window.root->HandleMouse(kXGMouseWheel, direction, over, 0);
        direction = -direction;
    }
    ReportArea(state, window.port.TakeArea(), state.iterations());
}
BENCHMARK(BM_WheelStep)->Unit(benchmark::kMicrosecond);

void BM_HoverMove(benchmark::State& state) {
    MenuWindow window;
    window.Open();
    window.root->HandleMouse(kXGMouseRelease, kXGButtonLeft, {150, 47}, 0);
    const XGPoint points[] = {window.ItemCentre(5), window.ItemCentre(6)};
    window.root->HandleMouse(kXGMouseMove, 0, points[0], 0);
    window.port.TakeArea();
    std::size_t next = 1;
    for (auto _ : state) {
        window.root->HandleMouse(kXGMouseMove, 0, points[next], 0);
        next ^= 1;
    }
    ReportArea(state, window.port.TakeArea(), state.iterations());
    const XGRect item = window.menu->GetPopupMenu()->GetItemRect(0);
    state.counters["two_items_px"] = 2.0 * XGRectWidth(item) * XGRectHeight(item);
}
BENCHMARK(BM_HoverMove)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
