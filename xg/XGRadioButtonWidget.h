#pragma once
// XGRadioButtonWidget: a toggle of a radio group. The user can switch it on but not off; it is
// not focusable itself (its group takes the focus) and shows focus while it is on and its group
// has the focus.
#include "xg/XGToggleWidget.h"

class XGRadioButtonWidget : public XGToggleWidget {
public:
    XGRadioButtonWidget(std::uint32_t id, const XGRect& frame, XGImage* image);

protected:
    bool ShowsFocus() const override;
};
