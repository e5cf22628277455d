/*
 * Keeps a set of radio buttons and the group's value in step. Presses on hit areas, keys and
 * commits from a button all end in SetValue, which sets the buttons, raises the chosen one and
 * then hands the value and notification code to the base class. m_buttons keeps the order of
 * adding and so defines the indices, while the child order changes as buttons are raised.
 */
#include "xg/XGRadioWidget.h"

#include <algorithm>

#include "xg/XGImage.h"
#include "xg/XGRadioButtonWidget.h"

XGRadioWidget::XGRadioWidget(std::uint32_t id, const XGRect& frame, XGColor background,
                             XGImage* image)
    : XGPanelWidget(id, frame, background, image) {
    SetFlags(kXGFlagFocusable, true);
    SetRange(0, 0, false);
}

XGRadioButtonWidget* XGRadioWidget::GetButton(std::int32_t index) const {
    if (index < 0 || index >= GetButtonCount())
        return nullptr;
    return m_buttons[static_cast<std::size_t>(index)];
}

std::int32_t XGRadioWidget::IndexOfButton(const XGWidget* widget) const {
    const auto it = std::find(m_buttons.begin(), m_buttons.end(), widget);
    return it == m_buttons.end() ? -1 : static_cast<std::int32_t>(it - m_buttons.begin());
}

XGRadioButtonWidget* XGRadioWidget::AddButton(const XGPoint& topLeft, XGImage* image, bool redraw) {
    const std::int32_t w = image ? image->GetFrameWidth() : 1;
    const std::int32_t h = image ? image->GetFrameHeight() : 1;
    const auto index = static_cast<std::uint32_t>(m_buttons.size());
    auto* button = new XGRadioButtonWidget(
        kFirstButtonID + index, {topLeft.x, topLeft.y, topLeft.x + w, topLeft.y + h}, image);
    AddChild(button, false);
    m_buttons.push_back(button);
    // With three buttons the range is 0 to 2; SetValue would ignore the new index without this.
    SetRange(0, GetButtonCount() - 1, false);
    if (redraw)
        Redraw();
    return button;
}

void XGRadioWidget::AddHitArea(const XGRect& area, std::vector<std::int32_t> buttons) {
    m_hitAreas.push_back({area, std::move(buttons)});
}

std::int32_t XGRadioWidget::ButtonForPoint(const XGPoint& point) const {
    for (const HitArea& hit : m_hitAreas) {
        if (hit.buttons.empty() || !XGRectContainsPoint(hit.area, point))
            continue;
        // For an area listing buttons 1 and 2, value 2 stays 2, while value 0 gives 1.
        const bool onIsAmong =
            std::find(hit.buttons.begin(), hit.buttons.end(), GetValue()) != hit.buttons.end();
        return onIsAmong ? GetValue() : hit.buttons.front();
    }
    return -1;
}

void XGRadioWidget::OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t) {
    const std::int32_t index = button == kXGButtonLeft ? ButtonForPoint(point) : -1;
    if (index >= 0 && GetButton(index) != nullptr && GetButton(index)->IsEnabled())
        SetValue(index, kXGNotifyCommitted, true);
}

void XGRadioWidget::SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) {
    if (value < GetMinimum() || value > GetMaximum())
        return;
    Watch self(this);
    XGRadioButtonWidget* on = nullptr;
    for (std::int32_t i = 0; i < GetButtonCount() && self.IsAlive(); ++i) {
        XGRadioButtonWidget* button = m_buttons[static_cast<std::size_t>(i)];
        button->SetValueNotify(i == value ? 1 : 0, false, false);
        if (i == value)
            on = button;
    }
    if (!self.IsAlive())
        return;
    // On top, so that its picture covers the neighbours it overlaps.
    if (on && GetChildAt(GetChildCount() - 1) != on) {
        // Removing and adding again puts the button last among the children. m_buttons is not
        // touched, so its index still holds.
        RemoveChild(on, false);
        AddChild(on, false);
    }
    XGPanelWidget::SetValue(value, notifyCode, false);
    if (self.IsAlive() && redraw)
        Redraw();
}

void XGRadioWidget::OnChildNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument) {
    const std::int32_t index = IndexOfButton(sender);
    // Both codes stop here, so the group's parent does not hear a button's own change. Only a
    // button that commits to on sets the group's value.
    if (index >= 0 && (code == kXGNotifyCommitted || code == kXGNotifyValueChanged)) {
        if (code == kXGNotifyCommitted && sender->GetValue() != 0)
            SetValue(index, kXGNotifyCommitted, true);
        return;
    }
    XGPanelWidget::OnChildNotify(code, sender, argument);
}

void XGRadioWidget::OnKeyDown(std::uint32_t key, std::uint8_t, bool) {
    std::int32_t step = 0;
    switch (key) {
    case kXGKeyMinus:
    case kXGKeyPageUp:
    case kXGKeyUp:
    case kXGKeyLeft:
        step = -1;
        break;
    case kXGKeyEquals:
    case kXGKeyPageDown:
    case kXGKeyDown:
    case kXGKeyRight:
        step = 1;
        break;
    default:
        return;
    }
    // There is no wrap-around: at index 0 a step of -1 asks for -1, which SetValue ignores, and a
    // step past the last button is ignored too.
    SetValue(GetValue() + step, kXGNotifyCommitted, true);
}
