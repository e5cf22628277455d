/*
 * Ends the root's modal state on a press of any button, provided the layer is the root's direct
 * child.
 */
#include "xg/XGModalLayer.h"

#include "xg/XGRootWidget.h"

// With alpha 0 and no image, the inherited Draw paints nothing.
XGModalLayer::XGModalLayer() : XGPanelWidget(0, XGRect{0, 0, 1, 1}, XGColor{0, 0, 0, 0}, nullptr) {
    SetFlags(kXGFlagDoubleClickAsPress, true);
}

void XGModalLayer::OnMouseDown(const XGPoint&, std::int32_t, std::uint8_t) {
    XGRootWidget* root = GetRoot();
    if (root && GetParent() == root)
        root->EndModal();
}
