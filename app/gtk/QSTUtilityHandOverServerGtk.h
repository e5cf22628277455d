#pragma once
// The running copy's end of the hand-over: listens on the user's socket of the main window's
// class in GLib's main loop, takes the event blocks that other copies of the user's send, posts
// them through the shell's copy-data path and brings the main window to the front. A peer of
// another user, a block that is short, oversized or malformed, and any event but the open-file
// one (and the empty one that only raises the window) is answered "refused" and changes
// nothing; a connection that sends nothing within 2 s is dropped.
// User-interface thread only.
#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "support/TvHandOverSocket.h"

class IQSTUtilityWindowMessages;

class QSTUtilityHandOverServerGtk {
public:
    static constexpr std::uint32_t kConnectionTimeoutMs = 2000;
    // More waiting connections than this are refused at once.
    static constexpr std::size_t kMaxConnections = 8;

    explicit QSTUtilityHandOverServerGtk(IQSTUtilityWindowMessages& shell) : m_shell(shell) {}
    ~QSTUtilityHandOverServerGtk() { Stop(); }
    QSTUtilityHandOverServerGtk(const QSTUtilityHandOverServerGtk&) = delete;
    QSTUtilityHandOverServerGtk& operator=(const QSTUtilityHandOverServerGtk&) = delete;

    // Only the holder of the single-instance semaphore starts it. Empty path: the socket of
    // the window class "QSTUTILITY" in the runtime folder.
    [[nodiscard]] TvStatus Start(const std::string& path = {});
    void Stop();
    bool IsListening() const { return m_listener.IsListening(); }
    const std::string& GetPath() const { return m_listener.GetPath(); }

    // From now on every block taken restores and raises this window (with a dialog it may
    // show on top of it); null raises nothing, as during start-up.
    void SetWindow(GtkWindow* window) { m_window = window; }

private:
    struct Pending {
        QSTUtilityHandOverServerGtk* server = nullptr;
        TvHandOverConnection connection;
        guint watch = 0;
        guint timer = 0;
    };

    static gboolean OnListenerReady(gint fd, GIOCondition condition, gpointer self);
    static gboolean OnConnectionReady(gint fd, GIOCondition condition, gpointer pending);
    static gboolean OnConnectionTimeout(gpointer pending);
    void AcceptWaiting();
    // False while the connection waits for its block.
    bool Serve(Pending& pending);
    void Drop(Pending* pending);
    void Present();

    IQSTUtilityWindowMessages& m_shell;
    TvHandOverListener m_listener;
    guint m_listenerWatch = 0;
    std::list<std::unique_ptr<Pending>> m_pending;
    GtkWindow* m_window = nullptr;
};
