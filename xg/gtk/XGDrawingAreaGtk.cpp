/*
 * Registers two GObject types at run time: a drawing area that carries a pointer to its window
 * port, and the accessible GTK makes for it. ATK's questions about children, states and hit tests
 * go from the accessible to its widget, to the port and on to the port's bridge. If a step on that
 * path gives null, the answer is empty, or the one inherited from GTK. The port pointer is
 * borrowed, and the port sets it to null in its destructor.
 */
#include "xg/gtk/XGDrawingAreaGtk.h"

#include <gtk/gtk-a11y.h>

#include "xg/gtk/XGAccessibleAtk.h"
#include "xg/gtk/XGWindowPortGtk.h"

namespace {

// parent must stay the first field, because GObject uses one address for the instance and its
// base. New instances are zero-filled, so port is null until XGDrawingAreaNew stores it.
struct XGDrawingArea {
    GtkDrawingArea parent;
    XGWindowPortGtk* port;
};

struct XGDrawingAreaClass {
    GtkDrawingAreaClass parentClass;
};

struct XGDrawingAreaAccessible {
    GtkWidgetAccessible parent;
};

struct XGDrawingAreaAccessibleClass {
    GtkWidgetAccessibleClass parentClass;
};

GType AreaType();
GType AccessibleType();

// Set in the class initialiser, which runs before the first instance exists; the overrides chain
// up through it.
gpointer g_accessibleParentClass = nullptr;
AtkComponentIface* g_parentComponent = nullptr;

// Callers must expect null: the widget may be gone, the port detached, or no bridge wanted.
// GetAccessibleBridge creates the bridge on demand, so even a plain query can bring it into being.
XGAccessibleAtkBridge* BridgeOf(gpointer accessible) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    XGWindowPortGtk* port = widget ? XGDrawingAreaGetPort(widget) : nullptr;
    return port ? port->GetAccessibleBridge() : nullptr;
}

void AccessibleInitialize(AtkObject* object, gpointer data) {
    ATK_OBJECT_CLASS(g_accessibleParentClass)->initialize(object, data);
    // From now on an assistive technology can hear of the widgets: the tree starts listening.
    if (GtkWidget* widget = GTK_WIDGET(data)) {
        // The returned bridge is ignored, as the call is made to create it. It gives null while
        // the port has no root yet; a later query then tries again.
        if (XGWindowPortGtk* port = XGDrawingAreaGetPort(widget))
            port->GetAccessibleBridge();
    }
}

gint AccessibleChildCount(AtkObject* object) {
    XGAccessibleAtkBridge* bridge = BridgeOf(object);
    return bridge ? static_cast<gint>(bridge->ChildrenOf(object).size()) : 0;
}

AtkObject* AccessibleRefChild(AtkObject* object, gint index) {
    XGAccessibleAtkBridge* bridge = BridgeOf(object);
    if (!bridge || index < 0)
        return nullptr;
    const std::vector<AtkObject*>& children = bridge->ChildrenOf(object);
    if (static_cast<std::size_t>(index) >= children.size())
        return nullptr;
    // ATK's ref_child gives the caller a reference of its own, so one is added to the pointer
    // borrowed from the list.
    return ATK_OBJECT(g_object_ref(children[static_cast<std::size_t>(index)]));
}

AtkStateSet* AccessibleRefStateSet(AtkObject* object) {
    // The parent returns a reference that passes on to the caller, so the set is edited in place
    // and not released here.
    AtkStateSet* states = ATK_OBJECT_CLASS(g_accessibleParentClass)->ref_state_set(object);
    // One object has the focus: a widget inside the area, when one has it.
    XGAccessibleAtkBridge* bridge = BridgeOf(object);
    if (bridge && bridge->GetTree().GetFocus() != nullptr)
        atk_state_set_remove_state(states, ATK_STATE_FOCUSED);
    return states;
}

AtkObject* AccessibleAtPoint(AtkComponent* component, gint x, gint y, AtkCoordType coordinates) {
    XGAccessibleAtkBridge* bridge = BridgeOf(component);
    if (!bridge)
        return nullptr;
    // The origin is asked for in the caller's coordinate system, so the subtraction gives a point
    // inside the area: with the origin at (100, 50), the point (130, 70) becomes (30, 20).
    gint left = 0, top = 0;
    bridge->GetAreaOrigin(&left, &top, coordinates);
    XGAccessible* node = bridge->GetTree().NodeAt({x - left, y - top});
    AtkObject* object = bridge->ObjectOf(node);
    // The area itself is no answer to which child lies at the point, so that case gives null.
    return object && object != ATK_OBJECT(component) ? ATK_OBJECT(g_object_ref(object)) : nullptr;
}

void AccessibleClassInit(gpointer klass, gpointer) {
    g_accessibleParentClass = g_type_class_peek_parent(klass);
    auto* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = AccessibleInitialize;
    atk->get_n_children = AccessibleChildCount;
    atk->ref_child = AccessibleRefChild;
    atk->ref_state_set = AccessibleRefStateSet;
}

void AccessibleComponentInit(gpointer iface, gpointer) {
    auto* component = static_cast<AtkComponentIface*>(iface);
    g_parentComponent = static_cast<AtkComponentIface*>(g_type_interface_peek_parent(iface));
    // GObject starts this table as a copy of the parent's, so the component functions not replaced
    // here keep GTK's behaviour.
    component->ref_accessible_at_point = AccessibleAtPoint;
}

GType AccessibleType() {
    static GType type = 0;
    if (type == 0) {
        // The parent's sizes are queried at run time and used unchanged, so this type has no room
        // for fields of its own; whatever it needs it reaches through the widget.
        GTypeQuery parent;
        g_type_query(GTK_TYPE_WIDGET_ACCESSIBLE, &parent);
        const GTypeInfo info{static_cast<guint16>(parent.class_size),
                             nullptr,
                             nullptr,
                             AccessibleClassInit,
                             nullptr,
                             nullptr,
                             static_cast<guint16>(parent.instance_size),
                             0,
                             nullptr,
                             nullptr};
        type = g_type_register_static(GTK_TYPE_WIDGET_ACCESSIBLE, "XGDrawingAreaAccessible", &info,
                                      GTypeFlags(0));
        const GInterfaceInfo component{AccessibleComponentInit, nullptr, nullptr};
        // The parent already implements AtkComponent; adding it again lets this type override part
        // of it.
        g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
    }
    return type;
}

void AreaClassInit(gpointer klass, gpointer) {
    auto* widget = GTK_WIDGET_CLASS(klass);
    // Has to be set in class initialisation, before GTK creates an accessible for an instance.
    gtk_widget_class_set_accessible_type(widget, AccessibleType());
    gtk_widget_class_set_accessible_role(widget, ATK_ROLE_PANEL);
}

GType AreaType() {
    static GType type = 0;
    if (type == 0) {
        const GTypeInfo info{
            sizeof(XGDrawingAreaClass), nullptr, nullptr, AreaClassInit, nullptr, nullptr,
            sizeof(XGDrawingArea),      0,       nullptr, nullptr};
        type = g_type_register_static(GTK_TYPE_DRAWING_AREA, "XGDrawingArea", &info, GTypeFlags(0));
    }
    return type;
}

} // namespace

GtkWidget* XGDrawingAreaNew(XGWindowPortGtk* port) {
    auto* area = static_cast<XGDrawingArea*>(g_object_new(AreaType(), nullptr));
    area->port = port;
    return GTK_WIDGET(area);
}

// A null port detaches the area; a widget of another type is left alone.
void XGDrawingAreaSetPort(GtkWidget* area, XGWindowPortGtk* port) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(area, AreaType()))
        reinterpret_cast<XGDrawingArea*>(area)->port = port;
}

XGWindowPortGtk* XGDrawingAreaGetPort(GtkWidget* area) {
    return G_TYPE_CHECK_INSTANCE_TYPE(area, AreaType())
               ? reinterpret_cast<XGDrawingArea*>(area)->port
               : nullptr;
}
