// XGWindowPortGtk: native pop-up menus and drag and drop.
//
// Drops: the drawing area is a GTK drag destination without GTK's default handling. When a drag
// enters, every target the port understands (text/uri-list, the private item targets) is asked
// for; GTK delivers the data later, so until all of it has arrived the drag is answered with no
// action, and then the widgets are asked. A drop that comes before the data waits for it.
// GTK sends drag-leave just before drag-drop, so a leave is acted on only when no drop follows
// in the same turn of the main loop.
//
// While a modal window of the program (a question, a file dialog) holds the input, the window
// takes no drops: a drop would start another command inside the one that asks.
//
// Drags from the port: GTK runs the drag in the main loop; StartDrag returns at once and the
// completion hears the chosen action at drag-end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "xg/XGDropTracker.h"
#include "xg/XGImage.h"
#include "xg/XGToolkit.h"
#include "xg/XGUriList.h"
#include "xg/cairo/XGImageCairo.h"
#include "xg/gtk/XGKeyTranslatorGtk.h"
#include "xg/gtk/XGWindowPortGtk.h"

namespace {

constexpr const char* kUriListTarget = "text/uri-list";
constexpr const char* kPrivateTargetPrefix = "application/x-tavrin-xg-item-";

std::uint8_t EffectOfAction(GdkDragAction action) {
    if (action & GDK_ACTION_COPY)
        return kXGDropEffectCopy;
    if (action & GDK_ACTION_MOVE)
        return kXGDropEffectMove;
    return kXGDropEffectNone;
}

GdkDragAction ActionOfEffect(std::uint8_t effect) {
    if (effect == kXGDropEffectCopy)
        return GDK_ACTION_COPY;
    if (effect == kXGDropEffectMove)
        return GDK_ACTION_MOVE;
    return static_cast<GdkDragAction>(0);
}

std::uint8_t AllowedOperations(GdkDragAction actions) {
    std::uint8_t allowed = 0;
    if (actions & GDK_ACTION_MOVE)
        allowed |= kXGDropEffectMove;
    if (actions & GDK_ACTION_COPY)
        allowed |= kXGDropEffectCopy;
    return allowed;
}

// The item type of a private target, or 0 for any other target.
std::uint32_t PrivateTargetType(const char* name) {
    const std::size_t prefixLength = std::strlen(kPrivateTargetPrefix);
    if (!name || std::strncmp(name, kPrivateTargetPrefix, prefixLength) != 0)
        return 0;
    const char* hex = name + prefixLength;
    if (std::strlen(hex) != 8 || std::strspn(hex, "0123456789abcdef") != 8)
        return 0;
    return static_cast<std::uint32_t>(std::strtoul(hex, nullptr, 16));
}

bool IsUriListTarget(GdkAtom target) {
    gchar* name = gdk_atom_name(target);
    const bool is = name && std::strcmp(name, kUriListTarget) == 0;
    g_free(name);
    return is;
}

std::uint32_t PrivateTypeOfAtom(GdkAtom target) {
    gchar* name = gdk_atom_name(target);
    const std::uint32_t type = PrivateTargetType(name);
    g_free(name);
    return type;
}

} // namespace

bool XGWindowPortGtk::ShowNativeMenu(XGNativeMenu*, const XGPoint&) {
    // Native pop-up menus are not used by the editor's views yet; nothing is shown.
    return false;
}

std::string XGWindowPortGtk::PrivateTargetName(std::uint32_t type) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", type);
    return std::string(kPrivateTargetPrefix) + hex;
}

void XGWindowPortGtk::ConnectDragAndDrop() {
    GtkWidget* area = m_drawingArea;
    g_signal_connect(area, "drag-motion", G_CALLBACK(OnDragMotion), this);
    g_signal_connect(area, "drag-leave", G_CALLBACK(OnDragLeave), this);
    g_signal_connect(area, "drag-drop", G_CALLBACK(OnDragDrop), this);
    g_signal_connect(area, "drag-data-received", G_CALLBACK(OnDragDataReceived), this);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(OnDragDataGet), this);
    g_signal_connect(area, "drag-failed", G_CALLBACK(OnDragFailed), this);
    g_signal_connect(area, "drag-end", G_CALLBACK(OnDragEnd), this);
}

// Before the tree goes: a drag over the window ends, and a drag of the port's own ends with no
// effect (its data lives in the tree).
void XGWindowPortGtk::DisconnectDragAndDrop() {
    SetDropEnabled(false);
    m_outgoing = nullptr;
    if (DragCompletion end = std::exchange(m_dragEnd, nullptr))
        end(kXGDropEffectNone);
}

// ---- Drop side ---------------------------------------------------------------------------------

void XGWindowPortGtk::SetDropEnabled(bool enabled) {
    if (enabled == m_dropEnabled)
        return;
    m_dropEnabled = enabled;
    if (enabled) {
        if (!m_drop)
            m_drop = std::make_unique<XGDropTracker>(m_root);
        // Targets are chosen per drag from what the source offers, so none are listed here.
        gtk_drag_dest_set(m_drawingArea, static_cast<GtkDestDefaults>(0), nullptr, 0,
                          static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE));
        return;
    }
    if (m_dropContext) {
        m_drop->Leave();
        ForgetIncomingDrag();
    }
    if (!m_windowDestroyed && m_drawingArea)
        gtk_drag_dest_unset(m_drawingArea);
}

void XGWindowPortGtk::BeginIncomingDrag(GdkDragContext* context, guint time) {
    if (m_dropContext) {
        m_drop->Leave();
        ForgetIncomingDrag();
    }
    m_dropContext = GDK_DRAG_CONTEXT(g_object_ref(context));
    m_drop->Enter();
    if (m_outgoing && gtk_drag_get_source_widget(context) == m_drawingArea) {
        m_drop->SetOutgoing(m_outgoing);
        return;
    }
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
        const GdkAtom target = GDK_POINTER_TO_ATOM(t->data);
        if (!IsUriListTarget(target) && PrivateTypeOfAtom(target) == 0)
            continue;
        ++m_pendingData;
        gtk_drag_get_data(m_drawingArea, context, target, time);
    }
}

void XGWindowPortGtk::ForgetIncomingDrag() {
    if (m_leaveSource) {
        g_source_remove(m_leaveSource);
        m_leaveSource = 0;
    }
    if (m_drop)
        m_drop->SetOutgoing(nullptr);
    if (m_dropContext)
        g_object_unref(m_dropContext);
    m_dropContext = nullptr;
    m_pendingData = 0;
    m_dropPending = false;
}

std::uint8_t XGWindowPortGtk::DragModifiers(GdkDragContext* context) const {
    GdkWindow* window = gtk_widget_get_window(m_drawingArea);
    GdkDevice* device = gdk_drag_context_get_device(context);
    if (!window || !device)
        return 0;
    GdkModifierType mask = static_cast<GdkModifierType>(0);
    gdk_window_get_device_position(window, device, nullptr, nullptr, &mask);
    return XGKeyTranslatorGtk::TranslateModifiers(mask);
}

bool XGWindowPortGtk::IsBehindModalWindow() const {
    GtkWidget* grab = gtk_grab_get_current();
    return grab && gtk_widget_get_toplevel(grab) != GTK_WIDGET(m_window);
}

void XGWindowPortGtk::SendDragStatus() {
    GdkDragContext* context = m_dropContext;
    const GdkDragAction offered = gdk_drag_context_get_actions(context);
    const std::uint8_t effect =
        m_drop->Over(m_dragPoint, DragModifiers(context), AllowedOperations(offered));
    // An action the source does not offer would be refused at the drop anyway.
    const GdkDragAction action = ActionOfEffect(effect);
    gdk_drag_status(context, (action & offered) ? action : static_cast<GdkDragAction>(0),
                    m_dragTime);
}

gboolean XGWindowPortGtk::OnDragMotion(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                       guint time, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (!port->m_dropEnabled || !port->m_root)
        return FALSE;
    if (port->IsBehindModalWindow()) {
        if (port->m_dropContext) {
            port->m_drop->Leave();
            port->ForgetIncomingDrag();
        }
        gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
        return TRUE;
    }
    if (context != port->m_dropContext)
        port->BeginIncomingDrag(context, time);
    port->m_dragPoint = {x, y};
    port->m_dragTime = time;
    if (port->m_pendingData > 0)
        gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    else
        port->SendDragStatus();
    return TRUE;
}

void XGWindowPortGtk::OnDragLeave(GtkWidget*, GdkDragContext* context, guint, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (context != port->m_dropContext || port->m_leaveSource)
        return;
    port->m_leaveSource = g_idle_add_full(G_PRIORITY_HIGH, OnDeferredDragLeave, port, nullptr);
}

gboolean XGWindowPortGtk::OnDeferredDragLeave(gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    port->m_leaveSource = 0;
    if (!port->m_dropPending) {
        port->m_drop->Leave();
        port->ForgetIncomingDrag();
    }
    return G_SOURCE_REMOVE;
}

gboolean XGWindowPortGtk::OnDragDrop(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                     guint time, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (!port->m_dropEnabled || !port->m_root)
        return FALSE;
    if (port->m_leaveSource) {
        g_source_remove(port->m_leaveSource);
        port->m_leaveSource = 0;
    }
    if (port->IsBehindModalWindow()) {
        if (port->m_dropContext) {
            port->m_drop->Leave();
            port->ForgetIncomingDrag();
        }
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }
    if (context != port->m_dropContext)
        port->BeginIncomingDrag(context, time);
    port->m_dragPoint = {x, y};
    port->m_dragTime = time;
    port->m_dropPending = true;
    if (port->m_pendingData == 0)
        port->FinishDrop();
    return TRUE;
}

void XGWindowPortGtk::FinishDrop() {
    GdkDragContext* context = GDK_DRAG_CONTEXT(g_object_ref(m_dropContext));
    const guint time = m_dragTime;
    // The widgets see the drop where it happened, also when the pointer jumped there.
    m_drop->Over(m_dragPoint, DragModifiers(context),
                 AllowedOperations(gdk_drag_context_get_actions(context)));
    const std::uint8_t effect = m_drop->Drop(m_dragPoint, DragModifiers(context));
    ForgetIncomingDrag();
    gtk_drag_finish(context, effect != kXGDropEffectNone, effect == kXGDropEffectMove, time);
    g_object_unref(context);
}

void XGWindowPortGtk::ReceiveDragData(GtkSelectionData* selection) {
    const GdkAtom target = gtk_selection_data_get_target(selection);
    const guchar* bytes = gtk_selection_data_get_data(selection);
    const gint length = gtk_selection_data_get_length(selection);
    if (!bytes || length <= 0)
        return;
    XGDragData& received = m_drop->GetReceived();
    if (IsUriListTarget(target)) {
        const std::vector<std::string> paths = XGUriList::FilePaths(
            std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
        // Added last first, so the group's first item is the list's first file.
        for (auto path = paths.rbegin(); path != paths.rend(); ++path)
            received.AddFile(path->c_str());
        return;
    }
    if (const std::uint32_t type = PrivateTypeOfAtom(target))
        (void)received.DecodePrivateBlock(type, bytes, static_cast<std::size_t>(length));
}

void XGWindowPortGtk::OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint,
                                         GtkSelectionData* selection, guint, guint, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    // Data of a drag that has left since it was asked for.
    if (context != port->m_dropContext || port->m_pendingData == 0)
        return;
    port->ReceiveDragData(selection);
    if (--port->m_pendingData > 0)
        return;
    if (port->m_dropPending) {
        port->FinishDrop();
        return;
    }
    port->m_drop->Refresh();
    port->SendDragStatus();
}

// ---- Source side -------------------------------------------------------------------------------

bool XGWindowPortGtk::StartDrag(XGDragData* dragData, std::uint8_t allowedOperations,
                                XGImage* image, const XGPoint& hotSpot, DragCompletion onEnd) {
    if (!dragData || m_outgoing || m_detaching || (m_flags & kXGToolkitDragAndDrop) == 0)
        return false;
    GdkDragAction actions = static_cast<GdkDragAction>(0);
    if (allowedOperations & kXGDropEffectMove)
        actions = static_cast<GdkDragAction>(actions | GDK_ACTION_MOVE);
    if (allowedOperations & kXGDropEffectCopy)
        actions = static_cast<GdkDragAction>(actions | GDK_ACTION_COPY);
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    // The info of each target is the item type it carries.
    for (const std::uint32_t* type = dragData->GetTypes(); *type; ++type) {
        const std::string name =
            *type == kXGDragTypeFile ? std::string(kUriListTarget) : PrivateTargetName(*type);
        gtk_target_list_add(targets, gdk_atom_intern(name.c_str(), FALSE), 0, *type);
    }
    GdkDragContext* context = nullptr;
    if (actions != 0 && dragData->GetTypeCount() > 0) {
        GdkEvent* event = gtk_get_current_event();
        context =
            gtk_drag_begin_with_coordinates(m_drawingArea, targets, actions, 1, event, -1, -1);
        if (event)
            gdk_event_free(event);
    }
    gtk_target_list_unref(targets);
    if (!context)
        return false;
    if (cairo_surface_t* picture = image ? XGImageCairo::GetSurface(image) : nullptr) {
        cairo_surface_set_device_offset(picture, -hotSpot.x, -hotSpot.y);
        gtk_drag_set_icon_surface(context, picture);
        cairo_surface_set_device_offset(picture, 0, 0);
    }
    m_outgoing = dragData;
    m_dragEnd = std::move(onEnd);
    m_dragFailed = false;
    return true;
}

void XGWindowPortGtk::OnDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection,
                                    guint info, guint, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (!port->m_outgoing)
        return;
    std::string bytes;
    if (info == kXGDragTypeFile) {
        std::vector<std::string> paths;
        for (auto* item = port->m_outgoing->GetItems(kXGDragTypeFile); item; item = item->next) {
            if (XGDragData::EnsureData(item) && XGDragData::FilePath(item))
                paths.emplace_back(XGDragData::FilePath(item));
        }
        bytes = XGUriList::FromPaths(paths);
    } else {
        const std::vector<std::uint8_t> block = port->m_outgoing->EncodePrivateBlock(info);
        bytes.assign(block.begin(), block.end());
    }
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(bytes.data()),
                           static_cast<gint>(bytes.size()));
}

gboolean XGWindowPortGtk::OnDragFailed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer self) {
    static_cast<XGWindowPortGtk*>(self)->m_dragFailed = true;
    return FALSE;
}

void XGWindowPortGtk::OnDragEnd(GtkWidget*, GdkDragContext* context, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (!port->m_outgoing)
        return;
    const std::uint8_t effect = port->m_dragFailed
                                    ? kXGDropEffectNone
                                    : EffectOfAction(gdk_drag_context_get_selected_action(context));
    port->m_outgoing = nullptr;
    if (port->m_drop)
        port->m_drop->SetOutgoing(nullptr);
    // Last: the completion may start another drag or change the tree.
    if (DragCompletion end = std::exchange(port->m_dragEnd, nullptr))
        end(effect);
}
