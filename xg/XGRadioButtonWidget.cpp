/*
 * Turns on the base toggle's radio behaviour and derives the focus look from value and parent.
 */
#include "xg/XGRadioButtonWidget.h"

XGRadioButtonWidget::XGRadioButtonWidget(std::uint32_t id, const XGRect& frame, XGImage* image)
    : XGToggleWidget(id, frame, image) {
    SetRadioBehaviour(true);
    SetFlags(kXGFlagFocusable, false);
}

bool XGRadioButtonWidget::ShowsFocus() const {
    return GetValue() != 0 && GetParent() && GetParent()->HasFocus();
}
