#pragma once
// XGModalLayer: the full-window transparent panel that holds pop-ups while the root is modal. A
// press on the layer itself (outside every pop-up) ends the modal state.
#include "xg/XGPanelWidget.h"

class XGModalLayer : public XGPanelWidget {
public:
    XGModalLayer();

    void OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override;
};
