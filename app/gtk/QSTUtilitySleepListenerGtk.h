#pragma once
// Suspend and resume from logind: its PrepareForSleep(true) and PrepareForSleep(false) on the
// system bus reach the shell as the power notices "suspending" (4) and "resumed" (18), which
// become events 7 and 8: the connection to the controller is dropped before the sleep and made
// again after it. While it listens it holds a "delay" inhibitor lock, given back once the
// suspend event has been handled, so that the system waits for the connection to close.
// Without a system bus (or logind) nothing is heard and nothing fails. User-interface thread.
#include <gio/gio.h>

#include <cstdint>
#include <string>

#include "support/TvStatus.h"

class IQSTUtilityWindowMessages;

class QSTUtilitySleepListenerGtk {
public:
    static constexpr std::uint32_t kPowerSuspend = 4;
    static constexpr std::uint32_t kPowerResumeAutomatic = 18;

    explicit QSTUtilitySleepListenerGtk(IQSTUtilityWindowMessages& shell) : m_shell(shell) {}
    ~QSTUtilitySleepListenerGtk() { Stop(); }
    QSTUtilitySleepListenerGtk(const QSTUtilitySleepListenerGtk&) = delete;
    QSTUtilitySleepListenerGtk& operator=(const QSTUtilitySleepListenerGtk&) = delete;

    // Connects in the background to the bus at busAddress (empty: the system bus); start-up
    // never waits for the bus.
    void Start(const std::string& busAddress = {});
    void Stop();

    bool IsListening() const { return m_subscription != 0; }
    bool HoldsInhibitor() const { return m_inhibitor >= 0; }

private:
    static void OnSystemBus(GObject* source, GAsyncResult* result, gpointer self);
    static void OnPrivateBus(GObject* source, GAsyncResult* result, gpointer self);
    static void Connected(GDBusConnection* connection, GError* error, gpointer self);
    static void OnSignal(GDBusConnection* connection, const gchar* sender, const gchar* path,
                         const gchar* interface, const gchar* signal, GVariant* parameters,
                         gpointer self);
    static void OnInhibited(GObject* source, GAsyncResult* result, gpointer self);
    static gboolean OnSuspendHandled(gpointer self);
    void Subscribe(GDBusConnection* connection);
    void TakeInhibitor();
    void ReleaseInhibitor();

    IQSTUtilityWindowMessages& m_shell;
    GCancellable* m_cancellable = nullptr;
    GDBusConnection* m_connection = nullptr;
    guint m_subscription = 0;
    guint m_releaseIdle = 0;
    int m_inhibitor = -1;
};
