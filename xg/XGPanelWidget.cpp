/*
 * Paints a panel's background colour with its image on top, and a separate overlay over its bounds
 * when it is disabled.
 */
#include "xg/XGPanelWidget.h"

#include "xg/XGDrawContext.h"

XGPanelWidget::XGPanelWidget(std::uint32_t id, const XGRect& frame, XGColor background,
                             XGImage* image)
    : XGWidget(id, frame, background, image), m_disabledOverlay{180, 180, 180, 128} {}

XGPanelWidget::XGPanelWidget(std::uint32_t id, const XGPoint& topLeft, XGImage* image)
    : XGWidget(id, topLeft, image), m_disabledOverlay{0, 0, 0, 255} {}

void XGPanelWidget::Draw(XGDrawContext& context) {
    if (GetBackgroundColor().alpha != 0)
        context.FillRect(GetLocalBounds(), GetBackgroundColor());
    if (GetImage())
        context.DrawImage(GetImage(), {0, 0}, -1, 1.0f);
}

void XGPanelWidget::DrawOverlay(XGDrawContext& context) {
    // A disabled panel inside a disabled parent adds no overlay of its own, so translucent
    // overlays do not pile up and darken nested panels.
    if (!IsEnabled() && (!GetParent() || GetParent()->IsEnabled()))
        context.FillRect(GetLocalBounds(), m_disabledOverlay);
}
