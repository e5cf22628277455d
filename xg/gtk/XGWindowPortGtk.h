#pragma once
// Window port over a GtkWindow the application created: a drawing area below the window's menu
// bar, a Cairo off-screen buffer at the window's scale factor, GDK events turned into the root
// widget's events, a GtkEntry over a widget for text editing, and a GLib timeout for ticks that
// exists only while some widget wants ticks. The class is split by concern: XGWindowPortGtk.cpp
// (window, buffer, events, ticks, messages), XGWindowPortGtkTextEdit.cpp (the edit control) and
// XGWindowPortGtkDragDrop.cpp (native menus, drag and drop).
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "xg/XGWheelAccumulator.h"
#include "xg/XGWindowPort.h"

class XGAccessibleAtkBridge;
class XGDrawContextCairo;
class XGDropTracker;
class XGPostLink;

class XGWindowPortGtk : public XGWindowPort {
public:
    // Tick period while the tick list is not empty.
    static constexpr guint kTickIntervalMs = 10;

    // Call first in main, before any other thread starts (and after XInitThreads): sets what
    // GTK reads from the environment (the toolkit draws with Cairo only, so GDK need not probe
    // OpenGL) and starts looking for the accessibility bus (XGAccessibilityBusGtk).
    static void PrepareProcess();
    // Call before gtk_init (PrepareProcess first if it was not called): GTK's accessibility
    // bridge is kept out of gtk_init, which could wait for a mute bus without end.
    static void PrepareGtk();
    // Call after gtk_init: starts the accessibility bridge on a bus that answered, and makes
    // XGAttachWindow attach GtkWindows through this port.
    static void Install();
    // Attaches a port to window (a GtkWindow*); null when window is not a GtkWindow or its child
    // is neither absent nor a GtkBox. The port deletes itself when the window is destroyed.
    static XGWindowPort* Attach(void* window, std::uint32_t toolkitFlags);

    ~XGWindowPortGtk() override;
    XGWindowPortGtk(const XGWindowPortGtk&) = delete;
    XGWindowPortGtk& operator=(const XGWindowPortGtk&) = delete;

    void* GetNativeWindow() const override { return m_window; }
    void* GetNativeView() const override { return m_window; }
    XGDrawContext* BeginDraw() override;
    void EndDraw() override;
    void Present(const XGRect* rect) override;
    XGRootWidget* GetRootWidget() const override { return m_root; }
    void SetClientSize(std::int32_t width, std::int32_t height) override;
    XGImage* CaptureImage(const XGRect& rect) override;
    bool ShowNativeMenu(XGNativeMenu* menu, const XGPoint& point) override;
    void BeginTextEdit(XGTextEditWidget* widget) override;
    XGTextEditWidget* GetTextEditWidget() const override { return m_editWidget; }
    void CancelTextEdit() override;
    bool StartDrag(XGDragData* dragData, std::uint8_t allowedOperations, XGImage* image,
                   const XGPoint& hotSpot, DragCompletion onEnd) override;
    void SetDropEnabled(bool enabled) override;
    bool PostMessageToHandler(std::uint32_t wParam, std::uint32_t lParam) override;
    std::shared_ptr<XGPostLink> GetPostLink() const override { return m_postLink; }
    void SetMessageHandler(IMsgHandler* handler, std::uint32_t userValue) override;
    void SetMessageCallback(MessageCallback callback, std::uint32_t userValue) override;
    void SetCursor(std::uint32_t kind) override;

    // The client area shows at most width x height (0: no limit) and scrolls when the root is
    // larger, so that a window never grows past the screen.
    void SetMaximumClientSize(std::int32_t width, std::int32_t height);
    GtkWidget* GetScroller() const { return m_scroller; }
    GtkWidget* GetDrawingArea() const { return m_drawingArea; }
    // The widget tree as ATK objects, made on first use while GTK's accessibility bridge runs;
    // null otherwise.
    XGAccessibleAtkBridge* GetAccessibleBridge();
    GtkWidget* GetEditEntry() const { return m_entry; }
    cairo_surface_t* GetBuffer() const { return m_buffer; }
    bool IsTickTimerRunning() const { return m_tickSource != 0; }
    // The cursor name last shown, e.g. "default" or "pointer".
    const char* GetShownCursorName() const { return m_cursorName; }
    bool IsDropEnabled() const { return m_dropEnabled; }
    // The drop side's state: what the drag over the window carries and how often widgets were
    // asked; null until drops were first enabled.
    XGDropTracker* GetDropTracker() const { return m_drop.get(); }
    // The private drag target of an application item type.
    static std::string PrivateTargetName(std::uint32_t type);

private:
    struct PostedMessage;

    XGWindowPortGtk(GtkWindow* window, std::uint32_t flags);
    bool AttachToWindow();
    void ApplyClientSize();
    bool IsClientCut() const {
        return (m_maxClientWidth > 0 && m_clientWidth > m_maxClientWidth) ||
               (m_maxClientHeight > 0 && m_clientHeight > m_maxClientHeight);
    }
    void ConnectDrawingArea();
    // True when a new buffer was made.
    bool EnsureBuffer(int width, int height);
    void ApplyCursor();
    void SetTickTimer(bool running);
    void EndTextEdit();
    bool QueueMessage(std::uint32_t wParam, std::uint32_t lParam);
    void DeliverMessage(std::uint32_t wParam, std::uint32_t lParam);
    bool IsDoubleClick(const GdkEventButton& event);
    void DispatchText(const char* utf8);

    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static void OnSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
    static void OnScaleChanged(GObject* object, GParamSpec* pspec, gpointer self);
    static void OnRealize(GtkWidget* widget, gpointer self);
    static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
    static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean OnKeyRelease(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean OnFocusIn(GtkWidget* widget, GdkEventFocus* event, gpointer self);
    static gboolean OnFocusOut(GtkWidget* widget, GdkEventFocus* event, gpointer self);
    static void OnImCommit(GtkIMContext* context, gchar* text, gpointer self);
    static gboolean OnQueryTooltip(GtkWidget* widget, gint x, gint y, gboolean keyboardMode,
                                   GtkTooltip* tooltip, gpointer self);
    static void OnActiveChanged(GObject* object, GParamSpec* pspec, gpointer self);
    static gboolean OnGrabBroken(GtkWidget* widget, GdkEventGrabBroken* event, gpointer self);
    static gboolean OnWindowFocusOut(GtkWidget* widget, GdkEventFocus* event, gpointer self);
    static gboolean OnFramePress(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static void OnWindowDestroy(GtkWidget* widget, gpointer self);
    static gboolean OnTickTimer(gpointer self);
    static gboolean OnDeliverPosted(gpointer message);
    static gboolean OnEntryKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static void OnEntryChanged(GtkEditable* editable, gpointer self);
    static gboolean OnEntryFocusOut(GtkWidget* widget, GdkEventFocus* event, gpointer self);
    // Drag and drop (XGWindowPortGtkDragDrop.cpp).
    void ConnectDragAndDrop();
    void DisconnectDragAndDrop();
    void BeginIncomingDrag(GdkDragContext* context, guint time);
    void ForgetIncomingDrag();
    void SendDragStatus();
    void FinishDrop();
    void ReceiveDragData(GtkSelectionData* selection);
    std::uint8_t DragModifiers(GdkDragContext* context) const;
    bool IsBehindModalWindow() const;
    static gboolean OnDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer self);
    static void OnDragLeave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer self);
    static gboolean OnDeferredDragLeave(gpointer self);
    static gboolean OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                               guint time, gpointer self);
    static void OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                   GtkSelectionData* selection, guint info, guint time,
                                   gpointer self);
    static void OnDragDataGet(GtkWidget* widget, GdkDragContext* context,
                              GtkSelectionData* selection, guint info, guint time, gpointer self);
    static gboolean OnDragFailed(GtkWidget* widget, GdkDragContext* context, GtkDragResult result,
                                 gpointer self);
    static void OnDragEnd(GtkWidget* widget, GdkDragContext* context, gpointer self);
    static gboolean OnOverlayChildPosition(GtkOverlay* overlay, GtkWidget* widget,
                                           GdkRectangle* allocation, gpointer self);

    GtkWindow* m_window = nullptr;
    GtkWidget* m_scroller = nullptr;                    // holds the overlay, in the window's box
    std::int32_t m_clientWidth = 0, m_clientHeight = 0; // 0: as the drawing area asks
    std::int32_t m_maxClientWidth = 0, m_maxClientHeight = 0; // 0: no limit
    GtkWidget* m_overlay = nullptr;
    GtkWidget* m_drawingArea = nullptr;
    GtkIMContext* m_im = nullptr;
    std::uint32_t m_flags = 0;
    bool m_windowDestroyed = false;
    bool m_detaching = false;

    cairo_surface_t* m_buffer = nullptr;
    int m_bufferWidth = 0;
    int m_bufferHeight = 0;
    int m_bufferScale = 1;
    std::unique_ptr<XGDrawContextCairo> m_context;
    int m_refusedDraws = 0;

    XGRootWidget* m_root = nullptr; // owned
    std::unique_ptr<XGAccessibleAtkBridge> m_accessible;

    XGTextEditWidget* m_editWidget = nullptr;
    GtkWidget* m_entry = nullptr;
    GdkRectangle m_editRect{};
    bool m_editCommit = false;

    std::shared_ptr<XGPostLink> m_postLink;
    MessageCallback m_callback = nullptr;
    std::uint32_t m_callbackValue = 0;
    IMsgHandler* m_handler = nullptr;
    std::uint32_t m_handlerValue = 0;

    // Drop side: the drag over the window, the data still on its way, a drop waiting for it.
    bool m_dropEnabled = false;
    std::unique_ptr<XGDropTracker> m_drop;
    GdkDragContext* m_dropContext = nullptr; // referenced
    int m_pendingData = 0;
    bool m_dropPending = false;
    XGPoint m_dragPoint{};
    guint m_dragTime = 0;
    guint m_leaveSource = 0;
    // Source side: the data of the port's own drag and who hears how it ended.
    XGDragData* m_outgoing = nullptr;
    DragCompletion m_dragEnd;
    bool m_dragFailed = false;

    guint m_tickSource = 0;
    std::uint64_t m_startMs = 0;
    const char* m_cursorName = "default";
    XGWheelAccumulator m_wheel;
    std::set<guint16> m_keysDown;
    guint32 m_lastPressTime = 0;
    guint m_lastPressButton = 0;
    double m_lastPressX = 0.0;
    double m_lastPressY = 0.0;
    bool m_lastPressValid = false;
};
