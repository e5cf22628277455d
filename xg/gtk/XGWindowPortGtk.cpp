#include "xg/gtk/XGWindowPortGtk.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "xg/XGDropTracker.h"
#include "xg/XGEvents.h"
#include "xg/XGImage.h"
#include "xg/XGPostLink.h"
#include "xg/XGRootWidget.h"
#include "xg/XGToolkit.h"
#include "xg/cairo/XGDrawContextCairo.h"
#include "xg/cairo/XGImageCairo.h"
#include "xg/gtk/XGAccessibilityBusGtk.h"
#include "xg/gtk/XGAccessibleAtk.h"
#include "xg/gtk/XGDrawingAreaGtk.h"
#include "xg/gtk/XGKeyTranslatorGtk.h"

namespace {

constexpr int kGdkButtonLeft = 1;
constexpr int kGdkButtonRight = 3;

const char* CursorName(std::uint32_t kind) {
    switch (kind) {
    case kXGCursorVerticalResize:
        return "ns-resize";
    case kXGCursorHorizontalResize:
        return "ew-resize";
    case kXGCursorHand:
        return "pointer";
    case kXGCursorIBeam:
        return "text";
    default:
        return "default";
    }
}

XGPoint EventPoint(double x, double y) {
    return {static_cast<std::int32_t>(std::floor(x)), static_cast<std::int32_t>(std::floor(y))};
}

} // namespace

// Carries a posted message to the window's thread; the link says whether the port still exists
// when it arrives.
struct XGWindowPortGtk::PostedMessage {
    std::shared_ptr<XGPostLink> link;
    XGWindowPortGtk* port;
    std::uint32_t wParam;
    std::uint32_t lParam;
};

void XGWindowPortGtk::PrepareProcess() {
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // Every variable is added now: adding one later may move the environment while another
    // thread reads it.
    g_setenv("GDK_GL", "disable", FALSE);
    XGAccessibilityBusGtk::StartCheck();
}

void XGWindowPortGtk::PrepareGtk() {
    PrepareProcess();
    XGAccessibilityBusGtk::PrepareGtk();
}

void XGWindowPortGtk::Install() {
    XGAccessibilityBusGtk::AfterGtkInit();
    XGSetWindowPortFactory(&XGWindowPortGtk::Attach);
}

XGWindowPort* XGWindowPortGtk::Attach(void* window, std::uint32_t toolkitFlags) {
    if (!window || !GTK_IS_WINDOW(window))
        return nullptr;
    auto* port = new XGWindowPortGtk(GTK_WINDOW(window), toolkitFlags);
    if (!port->AttachToWindow()) {
        delete port;
        return nullptr;
    }
    return port;
}

XGWindowPortGtk::XGWindowPortGtk(GtkWindow* window, std::uint32_t flags)
    : m_window(window), m_flags(flags),
      m_postLink(std::make_shared<XGPostLink>([this](std::uint32_t wParam, std::uint32_t lParam) {
          return QueueMessage(wParam, lParam);
      })) {
    m_startMs = XGGetMilliseconds();
}

bool XGWindowPortGtk::AttachToWindow() {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(m_window));
    if (child && !GTK_IS_BOX(child))
        return false;
    m_overlay = gtk_overlay_new();
    m_drawingArea = XGDrawingAreaNew(this);
    gtk_container_add(GTK_CONTAINER(m_overlay), m_drawingArea);
    // As large as the drawing area asks, unless SetMaximumClientSize says less: then it scrolls,
    // with scroll bars beside it that are always there to be seen.
    m_scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(m_scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_NEVER);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(m_scroller), FALSE);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(m_scroller), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(m_scroller), TRUE);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(m_scroller), GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(m_scroller), m_overlay); // inside a viewport of its own
    if (GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(m_scroller)); GTK_IS_VIEWPORT(viewport))
        gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    if (child) {
        // Below the menu bar; a click on the bar is a click on the window's frame.
        GList* siblings = gtk_container_get_children(GTK_CONTAINER(child));
        for (GList* item = siblings; item; item = item->next) {
            gtk_widget_add_events(GTK_WIDGET(item->data), GDK_BUTTON_PRESS_MASK);
            g_signal_connect(item->data, "button-press-event", G_CALLBACK(OnFramePress), this);
        }
        g_list_free(siblings);
        gtk_box_pack_start(GTK_BOX(child), m_scroller, TRUE, TRUE, 0);
    } else {
        gtk_container_add(GTK_CONTAINER(m_window), m_scroller);
    }
    ConnectDrawingArea();
    gtk_widget_show_all(m_scroller);
    g_signal_connect(m_window, "destroy", G_CALLBACK(OnWindowDestroy), this);
    g_signal_connect(m_window, "notify::is-active", G_CALLBACK(OnActiveChanged), this);
    g_signal_connect(m_window, "focus-out-event", G_CALLBACK(OnWindowFocusOut), this);
    XGRegisterWindowPort(m_window, this);

    GtkAllocation allocation;
    gtk_widget_get_allocation(m_drawingArea, &allocation);
    const int width = std::max(1, allocation.width);
    const int height = std::max(1, allocation.height);
    EnsureBuffer(width, height);
    m_root = new XGRootWidget(this, width, height);
    m_root->SetKeyboardEnabled((m_flags & kXGToolkitNoKeyboard) == 0);
    m_root->SetTickListListener([this](bool hasTickWidgets) { SetTickTimer(hasTickWidgets); });
    SetTickTimer(m_root->HasTickWidgets());
    return true;
}

void XGWindowPortGtk::ConnectDrawingArea() {
    GtkWidget* area = m_drawingArea;
    gtk_widget_set_can_focus(area, TRUE);
    gtk_widget_set_hexpand(area, TRUE);
    gtk_widget_set_vexpand(area, TRUE);
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                    GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                    GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(area, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(area, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
    g_signal_connect(area, "notify::scale-factor", G_CALLBACK(OnScaleChanged), this);
    g_signal_connect(area, "realize", G_CALLBACK(OnRealize), this);
    g_signal_connect(area, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(area, "button-release-event", G_CALLBACK(OnButtonRelease), this);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(area, "scroll-event", G_CALLBACK(OnScroll), this);
    g_signal_connect(area, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(area, "key-release-event", G_CALLBACK(OnKeyRelease), this);
    g_signal_connect(area, "focus-in-event", G_CALLBACK(OnFocusIn), this);
    g_signal_connect(area, "focus-out-event", G_CALLBACK(OnFocusOut), this);
    g_signal_connect(area, "grab-broken-event", G_CALLBACK(OnGrabBroken), this);
    // The widgets' tips are shown by GTK itself: its delay, its look, its scale.
    gtk_widget_set_has_tooltip(area, TRUE);
    g_signal_connect(area, "query-tooltip", G_CALLBACK(OnQueryTooltip), this);
    g_signal_connect(m_overlay, "get-child-position", G_CALLBACK(OnOverlayChildPosition), this);
    ConnectDragAndDrop();
    m_im = gtk_im_context_simple_new();
    g_signal_connect(m_im, "commit", G_CALLBACK(OnImCommit), this);
}

XGWindowPortGtk::~XGWindowPortGtk() {
    m_detaching = true;
    m_postLink->Close();
    // The drawing area's accessible may outlive the port: it has no children from now on.
    m_accessible.reset();
    if (m_drawingArea)
        XGDrawingAreaSetPort(m_drawingArea, nullptr);
    SetTickTimer(false);
    // The tree goes with the port: nothing typed is committed into it any more.
    CancelTextEdit();
    DisconnectDragAndDrop();
    // The tree may still redraw or ask for the cursor while it is torn down; BeginDraw refuses.
    if (m_root)
        m_root->SetTickListListener(nullptr);
    delete m_root;
    m_root = nullptr;
    m_context.reset();
    XGUnregisterWindowPort(m_window);
    if (m_im) {
        g_signal_handlers_disconnect_by_data(m_im, this);
        gtk_im_context_set_client_window(m_im, nullptr);
        g_object_unref(m_im);
    }
    if (!m_windowDestroyed) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(m_window));
        if (m_scroller && child && child != m_scroller && GTK_IS_CONTAINER(child)) {
            GList* siblings = gtk_container_get_children(GTK_CONTAINER(child));
            for (GList* item = siblings; item; item = item->next)
                g_signal_handlers_disconnect_by_data(item->data, this);
            g_list_free(siblings);
        }
        if (m_overlay) {
            g_signal_handlers_disconnect_by_data(m_overlay, this);
            g_signal_handlers_disconnect_by_data(m_drawingArea, this);
            gtk_widget_destroy(m_scroller);
        }
    }
    if (m_buffer)
        cairo_surface_destroy(m_buffer);
}

// ---- Buffer and drawing ------------------------------------------------------------------------

bool XGWindowPortGtk::EnsureBuffer(int width, int height) {
    const int scale = m_drawingArea ? std::max(1, gtk_widget_get_scale_factor(m_drawingArea)) : 1;
    width = std::max(1, width);
    height = std::max(1, height);
    if (m_buffer && width == m_bufferWidth && height == m_bufferHeight && scale == m_bufferScale)
        return false;
    cairo_surface_t* buffer =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    if (cairo_surface_status(buffer) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(buffer);
        buffer = nullptr;
    } else {
        cairo_surface_set_device_scale(buffer, scale, scale);
        cairo_t* cr = cairo_create(buffer);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    // A context lent out holds its own reference and keeps drawing into the old buffer.
    if (m_buffer)
        cairo_surface_destroy(m_buffer);
    m_buffer = buffer;
    m_bufferWidth = width;
    m_bufferHeight = height;
    m_bufferScale = scale;
    return true;
}

XGDrawContext* XGWindowPortGtk::BeginDraw() {
    if (m_context || !m_buffer || m_detaching) {
        ++m_refusedDraws;
        return nullptr;
    }
    m_context = std::make_unique<XGDrawContextCairo>(m_buffer);
    return m_context.get();
}

void XGWindowPortGtk::EndDraw() {
    if (m_refusedDraws > 0) {
        --m_refusedDraws;
        return;
    }
    m_context.reset();
}

void XGWindowPortGtk::Present(const XGRect* rect) {
    if (!m_drawingArea || m_detaching)
        return;
    if (!rect) {
        gtk_widget_queue_draw(m_drawingArea);
        return;
    }
    if (XGRectWidth(*rect) > 0 && XGRectHeight(*rect) > 0)
        gtk_widget_queue_draw_area(m_drawingArea, rect->left, rect->top, XGRectWidth(*rect),
                                   XGRectHeight(*rect));
}

gboolean XGWindowPortGtk::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (!port->m_buffer)
        return TRUE;
    // The clip is the region that was presented: only those rectangles are copied.
    cairo_set_source_surface(cr, port->m_buffer, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    return TRUE;
}

void XGWindowPortGtk::OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    const bool recreated = port->EnsureBuffer(allocation->width, allocation->height);
    if (!port->m_root)
        return;
    const XGRect frame{0, 0, port->m_bufferWidth, port->m_bufferHeight};
    if (port->m_root->GetFrame() != frame)
        port->m_root->SetFrame(frame, true);
    else if (recreated)
        port->m_root->Redraw();
}

void XGWindowPortGtk::OnScaleChanged(GObject*, GParamSpec*, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (port->EnsureBuffer(port->m_bufferWidth, port->m_bufferHeight) && port->m_root)
        port->m_root->Redraw();
}

void XGWindowPortGtk::OnRealize(GtkWidget* widget, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    gtk_im_context_set_client_window(port->m_im, gtk_widget_get_window(widget));
    port->ApplyCursor();
}

void XGWindowPortGtk::SetMaximumClientSize(std::int32_t width, std::int32_t height) {
    m_maxClientWidth = width;
    m_maxClientHeight = height;
    ApplyClientSize();
    if (m_window != nullptr)
        gtk_window_resize(m_window, 1, 1);
}

// A window that is not resizable takes its minimum size: the scroller's minimum is the client
// size (as much of it as the maximum allows) and its maximum the same.
void XGWindowPortGtk::ApplyClientSize() {
    if (m_scroller == nullptr)
        return;
    const auto shown = [](std::int32_t size, std::int32_t maximum) {
        return maximum > 0 && (size <= 0 || maximum < size) ? maximum : size;
    };
    const std::int32_t width = shown(m_clientWidth, m_maxClientWidth);
    const std::int32_t height = shown(m_clientHeight, m_maxClientHeight);
    GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(m_scroller);
    // A scroll bar only where the client is cut: the window keeps the root's size otherwise.
    const auto cut = [](std::int32_t size, std::int32_t maximum) {
        return maximum > 0 && size > maximum;
    };
    gtk_scrolled_window_set_policy(
        scroller, cut(m_clientWidth, m_maxClientWidth) ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
        cut(m_clientHeight, m_maxClientHeight) ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER);
    // The minimum first: GTK refuses a maximum below it.
    gtk_scrolled_window_set_min_content_width(scroller, -1);
    gtk_scrolled_window_set_min_content_height(scroller, -1);
    gtk_scrolled_window_set_max_content_width(scroller, width > 0 ? width : -1);
    gtk_scrolled_window_set_max_content_height(scroller, height > 0 ? height : -1);
    gtk_scrolled_window_set_min_content_width(scroller, width > 0 ? width : -1);
    gtk_scrolled_window_set_min_content_height(scroller, height > 0 ? height : -1);
}

void XGWindowPortGtk::SetClientSize(std::int32_t width, std::int32_t height) {
    if (!m_drawingArea || width <= 0 || height <= 0)
        return;
    // The buffer takes the size now, so that what the root draws next is ready before the window
    // shows (no frame of it black); the root follows when the size is allocated.
    (void)EnsureBuffer(width, height);
    gtk_widget_set_size_request(m_drawingArea, width, height);
    m_clientWidth = width;
    m_clientHeight = height;
    ApplyClientSize();
    // The window shrinks to what its children ask for: the menu bar plus this client area.
    gtk_window_resize(m_window, 1, 1);
    gtk_widget_queue_draw(m_drawingArea);
}

XGImage* XGWindowPortGtk::CaptureImage(const XGRect& rect) {
    if (!m_buffer || XGRectWidth(rect) <= 0 || XGRectHeight(rect) <= 0)
        return nullptr;
    // Captured in window pixels whatever the buffer's scale.
    cairo_surface_t* copy =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, XGRectWidth(rect), XGRectHeight(rect));
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, m_buffer, -rect.left, -rect.top);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    XGImage* image =
        XGImageCairo::CaptureSurface(copy, {0, 0, XGRectWidth(rect), XGRectHeight(rect)});
    cairo_surface_destroy(copy);
    return image;
}

// ---- Mouse -------------------------------------------------------------------------------------

bool XGWindowPortGtk::IsDoubleClick(const GdkEventButton& event) {
    gint time = 400, distance = 5;
    g_object_get(gtk_widget_get_settings(m_drawingArea), "gtk-double-click-time", &time,
                 "gtk-double-click-distance", &distance, nullptr);
    const bool isDouble = m_lastPressValid && event.button == m_lastPressButton &&
                          event.time - m_lastPressTime <= static_cast<guint32>(time) &&
                          std::fabs(event.x - m_lastPressX) <= distance &&
                          std::fabs(event.y - m_lastPressY) <= distance;
    // A third click starts over with a plain press.
    m_lastPressValid = !isDouble;
    m_lastPressTime = event.time;
    m_lastPressButton = event.button;
    m_lastPressX = event.x;
    m_lastPressY = event.y;
    return isDouble;
}

gboolean XGWindowPortGtk::OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    // GDK reports the second press of a double-click twice (as a press, then as a double press);
    // the double-click is recognised at the first of them, like the original's message order.
    if (event->type != GDK_BUTTON_PRESS)
        return TRUE;
    if (event->button != kGdkButtonLeft && event->button != kGdkButtonRight)
        return FALSE;
    gtk_widget_grab_focus(widget);
    port->EndTextEdit(); // normally already ended by the entry's focus-out
    const std::int32_t button = event->button == kGdkButtonRight ? kXGButtonRight : kXGButtonLeft;
    const std::int32_t type = port->IsDoubleClick(*event) ? kXGMouseDoubleClick : kXGMousePress;
    if (port->m_root)
        port->m_root->HandleMouse(type, button, EventPoint(event->x, event->y),
                                  XGKeyTranslatorGtk::TranslateModifiers(event->state));
    return TRUE;
}

gboolean XGWindowPortGtk::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (event->button != kGdkButtonLeft && event->button != kGdkButtonRight)
        return FALSE;
    const std::int32_t button = event->button == kGdkButtonRight ? kXGButtonRight : kXGButtonLeft;
    if (port->m_root)
        port->m_root->HandleMouse(kXGMouseRelease, button, EventPoint(event->x, event->y),
                                  XGKeyTranslatorGtk::TranslateModifiers(event->state));
    return TRUE;
}

gboolean XGWindowPortGtk::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (port->m_root)
        port->m_root->HandleMouse(kXGMouseMove, kXGButtonLeft, EventPoint(event->x, event->y),
                                  XGKeyTranslatorGtk::TranslateModifiers(event->state));
    return TRUE;
}

gboolean XGWindowPortGtk::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    double notches = 0.0;
    switch (event->direction) {
    case GDK_SCROLL_UP:
        notches = 1.0;
        break;
    case GDK_SCROLL_DOWN:
        notches = -1.0;
        break;
    case GDK_SCROLL_SMOOTH:
        // GDK's smooth delta grows towards the user; a notch is 1.0.
        notches = -event->delta_y;
        break;
    default:
        return FALSE;
    }
    // Where the window cuts the view and no widget under the pointer takes the wheel, the wheel
    // scrolls the view, as in any scrolled window, instead of reaching the focused widget.
    const XGPoint at = EventPoint(event->x, event->y);
    if (port->IsClientCut() && port->m_root && !port->m_root->IsModalActive() &&
        port->m_root->HitTest(at, kXGAcceptWheel) == nullptr)
        return FALSE;
    const std::int32_t steps = port->m_wheel.Add(notches);
    if (steps != 0 && port->m_root)
        port->m_root->HandleMouse(kXGMouseWheel, steps, at,
                                  XGKeyTranslatorGtk::TranslateModifiers(event->state));
    return TRUE;
}

gboolean XGWindowPortGtk::OnFramePress(GtkWidget*, GdkEventButton*, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (port->m_root)
        port->m_root->EndModal();
    return FALSE;
}

void XGWindowPortGtk::OnActiveChanged(GObject*, GParamSpec*, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (port->m_root && !gtk_window_is_active(port->m_window))
        port->m_root->EndModal();
}

gboolean XGWindowPortGtk::OnWindowFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (port->m_root) {
        port->m_root->CancelCapture();
        port->m_root->EndModal();
    }
    return FALSE;
}

gboolean XGWindowPortGtk::OnGrabBroken(GtkWidget*, GdkEventGrabBroken*, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (port->m_root)
        port->m_root->CancelCapture();
    return FALSE;
}

// ---- Keyboard and text -------------------------------------------------------------------------

gboolean XGWindowPortGtk::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    // Held keys repeat as further presses without releases.
    const bool repeat = !port->m_keysDown.insert(event->hardware_keycode).second;
    if (port->m_root && (port->m_flags & kXGToolkitNoKeyboard) == 0) {
        const std::uint32_t key = XGKeyTranslatorGtk::TranslateKeyEvent(*event);
        if (key != kXGKeyOther)
            port->m_root->HandleKey(repeat ? kXGKeyEventRepeat : kXGKeyEventDown, key,
                                    XGKeyTranslatorGtk::TranslateModifiers(event->state));
    }
    // The typed character follows the key, as a character message follows its key message.
    if (!gtk_im_context_filter_keypress(port->m_im, event)) {
        if (const char c = XGKeyTranslatorGtk::ControlCharacter(event->keyval, event->state)) {
            const char text[2] = {c, '\0'};
            port->DispatchText(text);
        }
    }
    // F10 still opens the menu bar; everything else stays with the widgets (Tab must not move
    // GTK's focus away from the drawing area).
    return event->keyval == GDK_KEY_F10 ? FALSE : TRUE;
}

gboolean XGWindowPortGtk::OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    port->m_keysDown.erase(event->hardware_keycode);
    gtk_im_context_filter_keypress(port->m_im, event);
    if (port->m_root && (port->m_flags & kXGToolkitNoKeyboard) == 0) {
        const std::uint32_t key = XGKeyTranslatorGtk::TranslateKeyEvent(*event);
        if (key != kXGKeyOther)
            port->m_root->HandleKey(kXGKeyEventUp, key,
                                    XGKeyTranslatorGtk::TranslateModifiers(event->state));
    }
    return TRUE;
}

gboolean XGWindowPortGtk::OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    gtk_im_context_focus_in(port->m_im);
    if (port->m_accessible)
        port->m_accessible->OnAreaFocusChanged();
    return FALSE;
}

gboolean XGWindowPortGtk::OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    port->m_keysDown.clear();
    gtk_im_context_focus_out(port->m_im);
    if (port->m_accessible)
        port->m_accessible->OnAreaFocusChanged();
    return FALSE;
}

XGAccessibleAtkBridge* XGWindowPortGtk::GetAccessibleBridge() {
    if (!m_accessible && m_root && !m_detaching && XGAccessibilityBusGtk::IsBridgeWanted())
        m_accessible = std::make_unique<XGAccessibleAtkBridge>(*m_root, m_drawingArea);
    return m_accessible.get();
}

void XGWindowPortGtk::DispatchText(const char* utf8) {
    if (!m_root)
        return;
    // One character at a time, as the widgets expect.
    for (const char* p = utf8; *p;) {
        const char* next = g_utf8_find_next_char(p, nullptr);
        const auto length = static_cast<std::int32_t>(next ? next - p : std::strlen(p));
        m_root->HandleText(p, length);
        if (!next)
            break;
        p = next;
    }
}

void XGWindowPortGtk::OnImCommit(GtkIMContext*, gchar* text, gpointer self) {
    if (text && g_utf8_validate(text, -1, nullptr))
        static_cast<XGWindowPortGtk*>(self)->DispatchText(text);
}

gboolean XGWindowPortGtk::OnQueryTooltip(GtkWidget*, gint x, gint y, gboolean keyboardMode,
                                         GtkTooltip* tooltip, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (!port->m_root || port->m_detaching)
        return FALSE;
    XGTooltip tip;
    const bool found =
        keyboardMode ? port->m_root->GetFocusTooltip(tip) : port->m_root->GetTooltipAt({x, y}, tip);
    if (!found)
        return FALSE;
    gtk_tooltip_set_text(tooltip, tip.text.c_str());
    // Asked again only once the pointer leaves the area: the next widget's tip replaces this one.
    GdkRectangle area{tip.area.left, tip.area.top, XGRectWidth(tip.area), XGRectHeight(tip.area)};
    gtk_tooltip_set_tip_area(tooltip, &area);
    return TRUE;
}

// ---- Ticks, cursor, messages -------------------------------------------------------------------

void XGWindowPortGtk::SetTickTimer(bool running) {
    if (running && m_tickSource == 0 && !m_detaching)
        m_tickSource = g_timeout_add(kTickIntervalMs, OnTickTimer, this);
    else if (!running && m_tickSource != 0) {
        g_source_remove(m_tickSource);
        m_tickSource = 0;
    }
}

gboolean XGWindowPortGtk::OnTickTimer(gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (port->m_root)
        port->m_root->Tick(static_cast<std::uint32_t>(XGGetMilliseconds() - port->m_startMs));
    return G_SOURCE_CONTINUE;
}

void XGWindowPortGtk::SetCursor(std::uint32_t) {
    ApplyCursor();
}

void XGWindowPortGtk::ApplyCursor() {
    m_cursorName = CursorName(m_root ? m_root->GetCursorKind() : kXGCursorArrow);
    GdkWindow* window = m_drawingArea ? gtk_widget_get_window(m_drawingArea) : nullptr;
    if (!window)
        return;
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), m_cursorName);
    gdk_window_set_cursor(window, cursor);
    if (cursor)
        g_object_unref(cursor);
}

bool XGWindowPortGtk::PostMessageToHandler(std::uint32_t wParam, std::uint32_t lParam) {
    return m_postLink->Post(wParam, lParam);
}

// Runs under the link's lock, so the port cannot go meanwhile.
bool XGWindowPortGtk::QueueMessage(std::uint32_t wParam, std::uint32_t lParam) {
    // Always queued, also from the window's own thread: posting never runs the handler inline.
    g_idle_add_full(G_PRIORITY_DEFAULT, OnDeliverPosted,
                    new PostedMessage{m_postLink, this, wParam, lParam}, nullptr);
    return true;
}

gboolean XGWindowPortGtk::OnDeliverPosted(gpointer data) {
    std::unique_ptr<PostedMessage> message(static_cast<PostedMessage*>(data));
    // The port closes the link on this thread before it goes.
    if (message->link->IsOpen())
        message->port->DeliverMessage(message->wParam, message->lParam);
    return G_SOURCE_REMOVE;
}

void XGWindowPortGtk::DeliverMessage(std::uint32_t wParam, std::uint32_t lParam) {
    if (m_callback)
        m_callback(wParam, lParam, m_callbackValue);
    if (m_handler)
        m_handler->OnMessage(wParam, lParam, m_handlerValue);
}

void XGWindowPortGtk::SetMessageHandler(IMsgHandler* handler, std::uint32_t userValue) {
    m_handler = handler;
    m_handlerValue = userValue;
}

void XGWindowPortGtk::SetMessageCallback(MessageCallback callback, std::uint32_t userValue) {
    m_callback = callback;
    m_callbackValue = userValue;
}

void XGWindowPortGtk::OnWindowDestroy(GtkWidget*, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    port->m_windowDestroyed = true;
    // Other threads may be posting right now: from here on they are refused.
    port->m_postLink->Close();
    g_signal_handlers_disconnect_by_data(port->m_window, port);
    if (port->m_overlay) {
        g_signal_handlers_disconnect_by_data(port->m_overlay, port);
        g_signal_handlers_disconnect_by_data(port->m_drawingArea, port);
    }
    delete port;
}
