// Suspend and resume on a private message bus (a dbus-daemon of the test's own) where the test
// plays logind: PrepareForSleep(true) drops the connection to a simulated controller and
// PrepareForSleep(false) makes it again; the delay inhibitor is held while awake and given
// back once the suspend was handled. Signals from anyone but logind are not heard.
#include "app/gtk/QSTUtilitySleepListenerGtk.h"

#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityAppStartup.h"
#include "app/QSTUtilityControllerRig.h"
#include "app/support/FakeProgramWindow.h"
#include "common/TempFolder.h"
#include "common/WaitUntil.h"

namespace {

using namespace qsttest;
using Answer = IQSTUtilityMainWindow::Answer;

// A message bus of the test's own; empty address when dbus-daemon is missing.
class PrivateBus {
public:
    // Returns only once the daemon has printed its address, so a client may connect right after
    // construction. A failed pipe, fork or exec leaves the address empty, which SetUp turns into a
    // skipped test.
    PrivateBus() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // The setting survives the exec, so the daemon is also ended when the test crashes and
            // the destructor never runs.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const std::string fd = "--print-address=" + std::to_string(fds[1]);
            // The pipe was made without close-on-exec, so its write end stays open under the same
            // number in the daemon, which is told that number on its command line.
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", fd.c_str(),
                   static_cast<char*>(nullptr));
            // Reached only if the exec failed. _exit leaves without running the exit handlers or
            // flushing the stdio buffers copied from the test process.
            _exit(127);
        }
        // The parent has to drop its own write end; otherwise the read below would never see the
        // end of the pipe when the exec fails, and would block for good.
        close(fds[1]);
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            m_address += c;
        close(fds[0]);
    }
    ~PrivateBus() {
        // The check matters beyond tidiness: kill with -1, the value left by a failed pipe or
        // fork, would signal every process the user may signal.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Address() const { return m_address; }

private:
    pid_t m_pid = -1;
    std::string m_address;
};

// Each call makes a separate connection with its own unique name on the bus, unlike the shared one
// of g_bus_get. The caller owns the reference; the result is null when connecting fails.
GDBusConnection* Connect(const std::string& address) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// logind as far as the listener uses it: the name, PrepareForSleep and Inhibit, whose lock is
// the write end of a pipe the test watches.
class FakeLogind {
public:
    explicit FakeLogind(const std::string& address) : m_bus(Connect(address)) {
        if (m_bus == nullptr)
            return;
        // The call is synchronous, so the bus has answered the request for the name before a
        // listener can be started by a test.
        GVariant* reply = g_dbus_connection_call_sync(
            m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr)
            g_variant_unref(reply);
        // GDBus checks incoming calls against this description, so OnCall can unpack four strings
        // without checking the signature. The 'h' result is an index into the descriptors sent
        // along with the reply.
        static const char kXml[] =
            "<node><interface name='org.freedesktop.login1.Manager'>"
            "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='h' direction='out'/></method></interface></node>";
        m_info = g_dbus_node_info_new_for_xml(kXml, nullptr);
        static const GDBusInterfaceVTable kVTable = {&OnCall, nullptr, nullptr, {}};
        // Calls are dispatched from the main context, so Inhibit is answered only while the test
        // runs the main loop, as RunUntil does. The object gets a raw pointer to this, which the
        // destructor withdraws first.
        m_object = g_dbus_connection_register_object(m_bus, "/org/freedesktop/login1",
                                                     m_info->interfaces[0], &kVTable, this, nullptr,
                                                     nullptr);
    }
    ~FakeLogind() {
        if (m_object != 0)
            g_dbus_connection_unregister_object(m_bus, m_object);
        if (m_info != nullptr)
            g_dbus_node_info_unref(m_info);
        if (m_lock >= 0)
            close(m_lock);
        if (m_bus != nullptr)
            g_object_unref(m_bus);
    }
    bool Ready() const { return m_bus != nullptr && m_object != 0; }

    void PrepareForSleep(bool sleeping) { Emit(m_bus, sleeping); }
    // Static and given its connection, so that a test can send the very same signal from a
    // connection that does not own logind's name. The null destination makes it a broadcast.
    static void Emit(GDBusConnection* bus, bool sleeping) {
        g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep",
                                      g_variant_new("(b)", sleeping), nullptr);
        // Pushes the signal out before returning, since no main loop iteration is needed for it to
        // leave.
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    // Counts granted locks only; a call refused in OnCall leaves it as it was.
    int inhibitCalls = 0;
    // Whether the listener still holds the last lock it was given.
    bool LockHeld() const {
        if (m_lock < 0)
            return false;
        // Nothing is ever written to the pipe, so the read end can become ready only by the
        // hang-up that follows the closing of the last write end. The zero timeout makes this a
        // mere look.
        pollfd p{m_lock, POLLIN, 0};
        return poll(&p, 1, 0) == 0; // the read end sees the end once the lock is closed
    }

private:
    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* call,
                       gpointer data) {
        auto* self = static_cast<FakeLogind*>(data);
        const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
        int fds[2];
        // pipe2 comes last, so it runs only for a call with the expected arguments, and the error
        // path has no descriptors to close.
        if (g_strcmp0(method, "Inhibit") != 0 || g_strcmp0(what, "sleep") != 0 ||
            g_strcmp0(mode, "delay") != 0 || pipe2(fds, O_CLOEXEC) != 0) {
            g_dbus_method_invocation_return_dbus_error(call, "org.test.Error", "unexpected");
            return;
        }
        ++self->inhibitCalls;
        // Only the newest lock is watched; the read end of the one before is given up here.
        if (self->m_lock >= 0)
            close(self->m_lock);
        self->m_lock = fds[0];
        GUnixFDList* list = g_unix_fd_list_new_from_array(&fds[1], 1); // takes the fd
        g_dbus_method_invocation_return_value_with_unix_fd_list(call, g_variant_new("(h)", 0),
                                                                list);
        // With the list gone once the reply is sent, the only write end left is the listener's
        // copy. That is what lets LockHeld tell when the listener closes it.
        g_object_unref(list);
    }

    GDBusConnection* m_bus;
    GDBusNodeInfo* m_info = nullptr;
    guint m_object = 0;
    int m_lock = -1;
};

class SleepListenerTest : public testing::Test {
protected:
    void SetUp() override {
        if (m_bus.Address().empty())
            GTEST_SKIP() << "no dbus-daemon for the test";
        ASSERT_TRUE(m_logind.Ready());
        QSTUtilityStartupServices services;
        services.settingsPath = TvStringEx((m_folder + "/QST Control.ini").c_str());
        services.window = &m_window;
        services.usbNotify = FakeUSBFactory(m_usb);
        services.timing = FastTiming();
        QSTUtilityStartOptions options;
        options.simulate = kModelDravik;
        m_startup = std::make_unique<QSTUtilityAppStartup>(m_shell, options, services);
        ASSERT_EQ(m_startup->Start(), kTvOK);
        // The search moves on through events, so they have to be handled here before a test can
        // rely on the simulated controller being connected.
        ASSERT_TRUE(RunUntil([&] { return m_startup->IsSearchDone(); }));
        ASSERT_TRUE(Connection().IsDevicePresent());
    }
    void TearDown() override {
        // The listener goes quiet before the startup object is destroyed, so no sleep signal is
        // handled for a connection already gone. After a skipped SetUp, m_startup is null and the
        // reset does nothing.
        m_listener.Stop();
        m_startup.reset();
    }
    // The connection as the window sees it: its worker owns it.
    IQSTUtilityControllerLink& Connection() { return *m_startup->GetWorker(); }

    // Runs the main loop, handling the shell's events as its wake-up would, until done().
    bool RunUntil(const std::function<bool()>& done) {
        return WaitUntil(done, kTestPatience, [this] {
            // The iteration does not block, so the condition and the shell's events keep being
            // looked at; the short sleep keeps an idle wait from using the whole processor.
            if (!g_main_context_iteration(nullptr, FALSE))
                usleep(1000);
            m_shell.DrainEvents();
        });
    }

    // The order of these members counts: m_logind reads the address of m_bus while being built,
    // and destruction in reverse order ends the listener before the shell it refers to, and the
    // bus last.
    PrivateBus m_bus;
    FakeLogind m_logind{m_bus.Address()};
    const TempFolder m_temp{"qst-sleep"};
    const std::string m_folder = m_temp.Path();
    std::shared_ptr<FakeUSBNotify::Shared> m_usb = std::make_shared<FakeUSBNotify::Shared>();
    FakeProgramWindow m_window;
    QSTUtilityAppShell m_shell;
    std::unique_ptr<QSTUtilityAppStartup> m_startup;
    QSTUtilitySleepListenerGtk m_listener{m_shell};
};

TEST_F(SleepListenerTest, SleepDropsTheConnectionAndWakingMakesItAgain) {
    m_listener.Start(m_bus.Address());
    // Both sides are asked because LockHeld is already true when OnCall has made the pipe, before
    // the reply has reached the listener.
    ASSERT_TRUE(RunUntil([&] { return m_listener.HoldsInhibitor() && m_logind.LockHeld(); }))
        << "the delay lock is taken while awake";
    const auto requestsBefore = m_startup->GetSimulator()->ReceivedLog().size();

    m_logind.PrepareForSleep(true);
    EXPECT_TRUE(RunUntil([&] { return !Connection().IsDevicePresent(); }))
        << "the connection is dropped before the sleep";
    EXPECT_TRUE(RunUntil([&] { return !m_logind.LockHeld(); }))
        << "the lock is given back once the connection is closed";

    m_logind.PrepareForSleep(false);
    EXPECT_TRUE(RunUntil([&] { return Connection().IsDevicePresent() && m_window.rebuilt >= 1; }))
        << "the connection is made again after waking, and the editor rebuilt for it";
    EXPECT_EQ(Connection().GetModel(), kModelDravik);
    // The controller's settings are asked for again.
    EXPECT_GT(m_startup->GetSimulator()->ReceivedLog().size(), requestsBefore);
    // One call came from Start and the second from waking, hence 2.
    EXPECT_TRUE(RunUntil([&] { return m_logind.inhibitCalls == 2 && m_logind.LockHeld(); }))
        << "a new lock for the next sleep";
}

TEST_F(SleepListenerTest, OnlyLogindIsHeard) {
    m_listener.Start(m_bus.Address());
    ASSERT_TRUE(RunUntil([&] { return m_listener.IsListening(); }));
    // A witness that hears the signal from anyone tells when the bus has passed it on.
    GDBusConnection* witness = Connect(m_bus.Address());
    ASSERT_NE(witness, nullptr);
    int heard = 0;
    // The null sender means no filter on who sent the signal, in contrast to what is expected of
    // the listener.
    const guint watch = g_dbus_connection_signal_subscribe(
        witness, nullptr, "org.freedesktop.login1.Manager", "PrepareForSleep", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           gpointer count) { ++*static_cast<int*>(count); },
        &heard, nullptr);
    GDBusConnection* stranger = Connect(m_bus.Address());
    ASSERT_NE(stranger, nullptr);
    FakeLogind::Emit(stranger, true);
    ASSERT_TRUE(RunUntil([&] { return heard == 1; }));
    // Nothing may follow: a time in which a reaction to the stranger's signal would show.
    const auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // The condition is just the clock, so the loop keeps handling events for the full 200 ms and
    // the result needs no check.
    RunUntil([&] { return std::chrono::steady_clock::now() > grace; });
    EXPECT_TRUE(Connection().IsDevicePresent());
    EXPECT_EQ(m_shell.GetWaitingEventCount(), 0u);
    EXPECT_TRUE(m_logind.LockHeld());
    // The callback writes to the local variable heard, so the subscription ends before that goes
    // out of scope.
    g_dbus_connection_signal_unsubscribe(witness, watch);
    g_object_unref(stranger);
    g_object_unref(witness);
}

// Works without the fixture, so it runs even where there is no dbus-daemon.
TEST(SleepListener, NoBusMeansNothingIsHeardAndNothingFails) {
    QSTUtilityAppShell shell;
    QSTUtilitySleepListenerGtk listener(shell);
    listener.Start("unix:path=/nonexistent/qst-test-bus");
    // The failure to connect may arrive through the main context, so it gets 50 turns that do not
    // block.
    for (int i = 0; i < 50; ++i)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(listener.IsListening());
    listener.Stop();
    // Stopping while the connection is under way leaves nothing behind that calls back.
    listener.Start("unix:path=/nonexistent/qst-test-bus");
    // No loop iteration lies between Start and Stop, so an outcome of the connecting can only be
    // delivered in the turns that follow.
    listener.Stop();
    for (int i = 0; i < 50; ++i)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u);
}

} // namespace
