#pragma once
// XGPanelWidget: a plain container that fills its background and draws its image, and dims
// itself while disabled (only the topmost disabled panel of a chain is dimmed).
#include "xg/XGWidget.h"

class XGPanelWidget : public XGWidget {
public:
    // Disabled overlay {180,180,180,128}.
    XGPanelWidget(std::uint32_t id, const XGRect& frame, XGColor background, XGImage* image);
    // Frame from the image's frame size; disabled overlay {0,0,0,255}.
    XGPanelWidget(std::uint32_t id, const XGPoint& topLeft, XGImage* image);

    std::uint32_t GetType() const override { return kXGTypePanel; }
    void Draw(XGDrawContext& context) override;
    void DrawOverlay(XGDrawContext& context) override;

    XGColor GetDisabledOverlayColor() const { return m_disabledOverlay; }
    void SetDisabledOverlayColor(XGColor colour) { m_disabledOverlay = colour; }

private:
    XGColor m_disabledOverlay;
};
