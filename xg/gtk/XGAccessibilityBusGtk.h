#pragma once
// The accessibility bus, checked before GTK starts. GTK's ATK bridge looks for the bus in
// gtk_init and waits there without end when a session bus takes the connection and never
// answers (seen as a start-up that never shows a window). The check looks for the bus on a
// thread of its own, as the bridge would (the AT_SPI_BUS_ADDRESS variable, the X root window's
// AT_SPI_BUS property, or the session bus's org.a11y.Bus), and makes sure it answers:
// - answered in time: the bridge starts in gtk_init, straight on that bus;
// - cannot answer (no bus, refused): the bridge stays off;
// - no answer yet when GTK starts: the bridge is off in gtk_init and is started from the main
//   loop once the bus answers, so a slow bus costs no start-up time and accessibility comes
//   late instead of never.
// A user's NO_AT_BRIDGE=1 is kept: no check, no bridge.
#include <cstdint>

class XGAccessibilityBusGtk {
public:
    // How long gtk_init waits for the check; a bus that answers later gets the bridge late.
    static constexpr std::int32_t kWaitBeforeGtkMs = 1000;
    // How long a late answer is waited for.
    static constexpr std::int32_t kGiveUpMs = 25000;

    enum class State { kNotChecked, kChecking, kAnswered, kNoBus, kOff };

    // Starts the check. Call once, early in main, before other threads run (it prepares the
    // environment GTK's bridge reads) and after XInitThreads.
    static void StartCheck();
    // Before gtk_init: waits for the check as long as allowed (starting it if needed) and sets
    // up the bridge accordingly.
    static void PrepareGtk();
    // After gtk_init: the environment as the user had it (child programs inherit it).
    static void AfterGtkInit();
    // The bridge runs or will run: only then is building an accessibility tree worth it.
    static bool IsBridgeWanted();
    static State GetState();
};
