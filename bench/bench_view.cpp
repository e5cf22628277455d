// The editor view itself: a full redraw of the Dravik's view on the Cairo context at scale 1 and
// 2; the refresh of every row after a dump (two different dumps in turn, so every row changes),
// with and without a window to draw in; and the time from a committed choice in a row to the
// write-one message leaving the MIDI layer, through the shell, the document and the device
// connection over loopback MIDI to a simulated controller.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/IQSTUtilityEditorView.h"
#include "app/QSTUtilityAppEvents.h"
#include "app/QSTUtilityAppShell.h"
#include "app/editor/QSTUtilityButtonRow.h"
#include "app/editor/QSTUtilityControlTable.h"
#include "app/editor/QSTUtilityGUI.h"
#include "app/support/FakeProgramWindow.h"
#include "device/QSTUtilityControllerWorker.h"
#include "device/QSTUtilityMIDIController.h"
#include "device/QSTUtilityNoControllerLink.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "midi/TvMIDISys.h"
#include "midi/loopback/TvMIDISys_Loopback.h"
#include "xg/XGImageDB.h"
#include "xg/XGRootWidget.h"
#include "xg/XGTextMenuWidget.h"
#include "xg/XGWindowPortTest.h"
#include "xg/cairo/XGDrawContextCairo.h"

namespace {

using Clock = std::chrono::steady_clock;

using NoController = QSTUtilityNoControllerLink;

void LoadPictures() {
    static const bool loaded =
        XGImageDB::Get().Load(QST_BINARY_DIR "/share/Tavrin/QST/res/App.imb") == kTvOK;
    (void)loaded;
}

// Two dumps in which every record differs: MIDI CC on distinct controllers, then program
// changes (pedals stay on MIDI CC with other controllers).
ControllerSettings Dump(int which) {
    ControllerSettings s;
    for (std::uint8_t c = 0; c < kControllerSettingsCount; ++c) {
        const auto n = static_cast<std::uint8_t>(c + 1 + which * 40);
        const auto channel = static_cast<std::uint8_t>(c % 16);
        if (IsPedalControl(c))
            s[c] = {c, kMsgMidiCC, 0, kModePedal, 0, channel, {n, 127, 0, 0}};
        else if (which == 0)
            s[c] = {c, kMsgMidiCC, 0, kModeToggle, 0, channel, {n, 127, n, 0}};
        else
            s[c] = {c, kMsgProgramChange, kStepFixed, kModeSingle, 1, 2, {n, 0, 0, 0}};
    }
    return s;
}

void BM_ViewFullRedraw(benchmark::State& state) {
    LoadPictures();
    const int scale = static_cast<int>(state.range(0));
    NoController connection;
    QSTUtilityAppShell shell;
    shell.SetControllerLink(&connection);
    shell.Settings().Assign(Dump(0));
    QSTUtilityGUI view(&shell);
    const XGRect bounds = view.GetLocalBounds();
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, XGRectWidth(bounds) * scale, XGRectHeight(bounds) * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    XGDrawContextCairo context(surface);
    for (auto _ : state) {
        view.DrawTree(context, false);
        cairo_surface_flush(surface);
    }
    cairo_surface_destroy(surface);
    state.SetLabel(scale == 1 ? "739x628 at 1x" : "739x628 at 2x");
}
BENCHMARK(BM_ViewFullRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Event 3 as the shell handles it: every row shows its record again. With a window (the test
// port, whose recording context costs little) each changed widget also redraws itself.
void BM_RefreshAllRowsAfterADump(benchmark::State& state) {
    LoadPictures();
    const bool inWindow = state.range(0) != 0;
    NoController connection;
    QSTUtilityAppShell shell;
    FakeProgramWindow window;
    shell.SetControllerLink(&connection);
    shell.SetMainWindow(&window);
    XGWindowPortTest port(760, 640);
    port.ShowRoot();
    auto* view = new QSTUtilityGUI(&shell);
    window.view = view;
    if (inWindow)
        port.GetRootWidget()->AddChild(view, false);
    const ControllerSettings dumps[2] = {Dump(0), Dump(1)};
    int which = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shell.Settings().Assign(dumps[which]);
        which ^= 1;
        port.ClearDrawing();
        state.ResumeTiming();
        shell.DispatchEvent(TvAppEvent(kQSTAppEventSettingsReceived));
    }
    if (!inWindow)
        delete view;
    state.SetLabel(inWindow ? "17 rows, redrawn in a window" : "17 rows, no window");
}
BENCHMARK(BM_RefreshAllRowsAfterADump)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The simulated controller behind a loopback pair; its peer notes when each message of the
// editor leaves the MIDI layer, then answers it as the controller does.
struct LoopbackController {
    static constexpr const char* kPort = "Dravik:Dravik MIDI 1";

    LoopbackController() {
        TvMIDISysStartup();
        TvMIDISysSetPreferredKind(kTvMIDISysLoopback);
        system = TvMIDISysAcquire(kTvMIDISysLoopback);
        loopback = TvMIDISys_Loopback::FromSystem(system);
        (void)loopback->AddPair(kPort);
        (void)loopback->SetPeer(kPort, [this](const std::uint8_t* bytes, std::uint32_t length) {
            left.store(Clock::now().time_since_epoch().count());
            for (const auto& reply : simulator.OnMessage(bytes, length))
                (void)loopback->Inject(kPort, reply.data(),
                                       static_cast<std::uint32_t>(reply.size()));
        });
    }
    ~LoopbackController() {
        TvMIDISysRelease(system);
        TvMIDISysShutdown();
        TvMIDISysSetPreferredKind(kTvMIDISysALSA);
    }

    QSTUtilityDeviceSimulator simulator{kModelDravik};
    ITvMIDISys* system = nullptr;
    TvMIDISys_Loopback* loopback = nullptr;
    std::atomic<Clock::rep> left{0};
};

// From the user's committed choice (the type menu's notification 3) to the moment the write
// leaves the MIDI layer. The reply wait and the pacing between writes come after, or before the
// next iteration, and are not timed.
void BM_EditToWriteLeavingTheMIDILayer(benchmark::State& state) {
    LoadPictures();
    LoopbackController controllerSide;
    QSTUtilityAppShell shell;
    FakeProgramWindow window;
    shell.SetMainWindow(&window);
    QSTUtilityMIDIController connection(shell.Settings());
    if (TvFailed(connection.Init(&shell)) || TvFailed(connection.ScanPorts())) {
        state.SkipWithError("no simulated controller");
        return;
    }
    // Each write made in the edit's own call, so that the time to the wire is the edit's.
    QSTUtilityControllerWorker worker(connection, shell,
                                      QSTUtilityControllerWorker::Mode::kInCaller);
    shell.SetControllerLink(&worker);
    shell.Document().SetDevice(&worker);
    XGWindowPortTest port(760, 640);
    port.ShowRoot();
    auto* view = new QSTUtilityGUI(&shell);
    window.view = view;
    port.GetRootWidget()->AddChild(view, false);
    XGTextMenuWidget* type = view->GetTable()->GetRow(4)->GetTypeMenu();
    const std::int32_t types[2] = {kMsgMMC, kMsgMackie};
    int which = 0;
    for (auto _ : state) {
        // Clear of the previous write's wire time.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Clock::time_point start = Clock::now();
        type->SetValue(types[which], kXGNotifyCommitted, true);
        const Clock::time_point left{Clock::duration(controllerSide.left.load())};
        state.SetIterationTime(std::chrono::duration<double>(left - start).count());
        which ^= 1;
    }
}
BENCHMARK(BM_EditToWriteLeavingTheMIDILayer)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
