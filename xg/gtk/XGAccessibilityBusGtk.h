#pragma once
// The accessibility bus, checked while GTK starts. GTK's ATK bridge looks for the bus in
// gtk_init and waits there without end when a session bus takes the connection and never
// answers (seen as a start-up that never shows a window). So the bridge is kept out of gtk_init,
// and a thread looks for the bus meanwhile, as the bridge would (the AT_SPI_BUS_ADDRESS
// variable, the X root window's AT_SPI_BUS property, then the session bus's org.a11y.Bus), and
// makes sure it answers. After gtk_init, with at most a second gone:
// - the bus answered: the bridge starts at once, straight on that bus;
// - it cannot answer (no bus, refused): the bridge stays off;
// - no answer yet: the bridge starts from the main loop once the bus answers, so a slow bus
//   costs no more start-up time and accessibility comes late instead of never.
// A user's NO_AT_BRIDGE=1 is kept: no check, no bridge.
#include <cstdint>

class XGAccessibilityBusGtk {
public:
    // How long the start waits for the check, counted from gtk_init's start (gtk_init runs
    // meanwhile); a bus that answers later gets the bridge late.
    static constexpr std::int32_t kWaitBeforeGtkMs = 1000;
    // How long a late answer is waited for.
    static constexpr std::int32_t kGiveUpMs = 25000;

    enum class State { kNotChecked, kChecking, kAnswered, kNoBus, kOff };

    // Starts the check. Call once, before other threads run (it adds the variables GTK's bridge
    // reads to the environment) and after XInitThreads.
    static void StartCheck();
    // Before gtk_init (starts the check if needed): keeps the bridge out of gtk_init.
    static void PrepareGtk();
    // After gtk_init: waits for the check as long as allowed and starts the bridge accordingly;
    // the environment is the user's again (child programs inherit it).
    static void AfterGtkInit();
    // The bridge runs or will run: only then is building an accessibility tree worth it.
    static bool IsBridgeWanted();
    static State GetState();
};
