// XGWindowPortGtk: native pop-up menus and drag and drop.
#include "xg/gtk/XGWindowPortGtk.h"

bool XGWindowPortGtk::ShowNativeMenu(XGNativeMenu*, const XGPoint&) {
    // Native pop-up menus are not used by the editor's views yet; nothing is shown.
    return false;
}

std::uint8_t XGWindowPortGtk::StartDrag(XGDragData*, std::uint8_t, XGImage*, const XGPoint&) {
    // Drag and drop is not wired to GTK yet: no drag starts and no operation is chosen.
    return 0;
}

void XGWindowPortGtk::SetDropEnabled(bool) {
    // Drag and drop is not wired to GTK yet: the window accepts no drops.
}
