#include "xg/gtk/XGAccessibilityBusGtk.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atk-bridge.h>
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

using State = XGAccessibilityBusGtk::State;

constexpr const char* kNoBridge = "NO_AT_BRIDGE";
constexpr const char* kBusAddress = "AT_SPI_BUS_ADDRESS";

// A variable of the environment as the user had it, restored after GTK has read ours.
struct Variable {
    const char* name;
    bool present = false;
    std::string value;

    void Remember() {
        const char* now = std::getenv(name);
        present = now != nullptr;
        value = now ? now : "";
    }
};

// Shared by the main thread and the check's thread, which may outlive every other object: it is
// never freed.
struct Check {
    std::mutex mutex;
    std::condition_variable finished;
    State state = State::kNotChecked;
    std::string address;
    bool gtkStarted = false; // a late answer starts the bridge from the main loop
    std::chrono::steady_clock::time_point deadline;
    GCancellable* cancel = nullptr;
    Variable noBridge{kNoBridge, false, {}};
    Variable busAddress{kBusAddress, false, {}};
};

Check& TheCheck() {
    static Check* check = new Check;
    return *check;
}

// The bus the X root window names (the bus launcher of the session puts it there).
std::string AddressFromX() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    std::string address;
    const Atom property = XInternAtom(display, "AT_SPI_BUS", True);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (property != None &&
        XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False, XA_STRING,
                           &type, &format, &items, &after, &data) == Success &&
        data != nullptr && format == 8)
        address.assign(reinterpret_cast<const char*>(data), items);
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return address;
}

GDBusConnection* ConnectToBus(const char* address, GCancellable* cancel) {
    // Authentication and the bus's Hello: a bus that takes the connection and says nothing is
    // caught here.
    return g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel, nullptr);
}

void Disconnect(GDBusConnection* connection) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}

// The accessibility bus the session bus tells of.
std::string AddressFromSessionBus(GCancellable* cancel) {
    gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancel, nullptr);
    GDBusConnection* connection = session ? ConnectToBus(session, cancel) : nullptr;
    g_free(session);
    if (connection == nullptr)
        return {};
    std::string address;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, XGAccessibilityBusGtk::kGiveUpMs, cancel,
        nullptr);
    if (reply) {
        const gchar* text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        address = text ? text : "";
        g_variant_unref(reply);
    }
    Disconnect(connection);
    return address;
}

bool Answers(const std::string& address, GCancellable* cancel) {
    GDBusConnection* connection = ConnectToBus(address.c_str(), cancel);
    if (connection == nullptr)
        return false;
    Disconnect(connection);
    return true;
}

void RestoreEnvironment(const Check& check) {
    setenv(kNoBridge, check.noBridge.present ? check.noBridge.value.c_str() : "0", 1);
    setenv(kBusAddress, check.busAddress.present ? check.busAddress.value.c_str() : "", 1);
}

void StartBridge(const std::string& address) {
    setenv(kBusAddress, address.c_str(), 1);
    setenv(kNoBridge, "0", 1);
    atk_bridge_adaptor_init(nullptr, nullptr);
}

// On the main loop, after a late answer.
gboolean StartBridgeLate(gpointer) {
    Check& check = TheCheck();
    std::string address;
    {
        std::lock_guard lock(check.mutex);
        address = check.address;
    }
    StartBridge(address);
    std::lock_guard lock(check.mutex);
    RestoreEnvironment(check);
    return G_SOURCE_REMOVE;
}

gboolean GiveUp(gpointer) {
    Check& check = TheCheck();
    std::lock_guard lock(check.mutex);
    if (check.state == State::kChecking) {
        check.state = State::kNoBus;
        g_cancellable_cancel(check.cancel);
    }
    return G_SOURCE_REMOVE;
}

void Finish(bool answered, const std::string& address) {
    Check& check = TheCheck();
    std::lock_guard lock(check.mutex);
    if (check.state != State::kChecking)
        return; // given up on
    check.state = answered ? State::kAnswered : State::kNoBus;
    check.address = address;
    if (answered && check.gtkStarted)
        g_idle_add(StartBridgeLate, nullptr);
    check.finished.notify_all();
}

void RunCheck(std::string given, bool x11, GCancellable* cancel) {
    // The order GTK's bridge looks in. A bus named by the environment or the root window may be
    // left over from another session; one that does not answer gives way to the session's.
    if (given.empty() && x11)
        given = AddressFromX();
    if (!given.empty() && Answers(given, cancel)) {
        Finish(true, given);
        return;
    }
    const std::string address =
        g_cancellable_is_cancelled(cancel) ? std::string() : AddressFromSessionBus(cancel);
    Finish(!address.empty() && Answers(address, cancel), address);
}

} // namespace

void XGAccessibilityBusGtk::StartCheck() {
    Check& check = TheCheck();
    std::lock_guard lock(check.mutex);
    if (check.state != State::kNotChecked)
        return;
    check.noBridge.Remember();
    check.busAddress.Remember();
    if (check.noBridge.present && std::strtoull(check.noBridge.value.c_str(), nullptr, 10) == 1) {
        check.state = State::kOff;
        return;
    }
    // Both variables exist from now on, so that setting them later, with other threads about,
    // replaces a value instead of growing the environment under their feet.
    if (!check.noBridge.present)
        setenv(kNoBridge, "0", 0);
    if (!check.busAddress.present)
        setenv(kBusAddress, "", 0);
    const char* display = std::getenv("DISPLAY");
    const bool x11 = display && *display && std::getenv("WAYLAND_DISPLAY") == nullptr;
    check.state = State::kChecking;
    check.cancel = g_cancellable_new();
    std::thread(RunCheck, check.busAddress.value, x11, check.cancel).detach();
}

void XGAccessibilityBusGtk::PrepareGtk() {
    StartCheck();
    Check& check = TheCheck();
    std::lock_guard lock(check.mutex);
    if (check.state == State::kOff)
        return;
    // gtk_init runs while the check goes on; the bridge is started after it (AfterGtkInit).
    check.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitBeforeGtkMs);
    setenv(kNoBridge, "1", 1);
}

void XGAccessibilityBusGtk::AfterGtkInit() {
    Check& check = TheCheck();
    std::unique_lock lock(check.mutex);
    if (check.state == State::kOff || check.state == State::kNotChecked || check.gtkStarted)
        return;
    check.finished.wait_until(lock, check.deadline,
                              [&check] { return check.state != State::kChecking; });
    check.gtkStarted = true;
    if (check.state == State::kChecking)
        g_timeout_add(kGiveUpMs - kWaitBeforeGtkMs, GiveUp, nullptr);
    if (check.state == State::kAnswered) {
        const std::string address = check.address;
        lock.unlock();
        StartBridge(address);
        lock.lock();
    }
    RestoreEnvironment(check);
}

bool XGAccessibilityBusGtk::IsBridgeWanted() {
    switch (GetState()) {
    case State::kAnswered:
        return true;
    case State::kNotChecked: {
        // GTK started without the check: its bridge runs unless the user turned it off.
        const char* off = std::getenv(kNoBridge);
        return !(off && std::strtoull(off, nullptr, 10) == 1);
    }
    default:
        return false;
    }
}

XGAccessibilityBusGtk::State XGAccessibilityBusGtk::GetState() {
    Check& check = TheCheck();
    std::lock_guard lock(check.mutex);
    return check.state;
}
