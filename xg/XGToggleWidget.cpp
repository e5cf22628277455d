/*
 * Turns pointer, Space and focus events into a two-state value and picks the strip frame that
 * shows it. A press is only remembered while the button or key is held; the value changes on
 * release, through SetValue, which notifies receivers. Pointer and keyboard share m_pressed, and
 * m_pressedByKey records that Space set it. A radio toggle that is on ignores pointer presses, so
 * a click cannot switch it off.
 */
#include "xg/XGToggleWidget.h"

#include "xg/XGDrawContext.h"
#include "xg/XGImage.h"

XGToggleWidget::XGToggleWidget(std::uint32_t id, const XGRect& frame, XGImage* image)
    : XGWidget(id, frame, XGColor{}, image),
      m_label(this, nullptr, XGFontDesc{}, 12, XGColor{0, 0, 0, 255}) {
    SetRange(0, 1, false);
    SetFlags(kXGFlagFocusable | kXGFlagDoubleClickAsPress, true);
    // Disabled toggles draw their picture at half opacity; a redraw must then repaint what lies
    // behind instead of blending over the previous picture.
    SetTranslucentContent(true);
}

std::int32_t XGToggleWidget::ChooseFrame() const {
    const std::int32_t frames = GetImage() ? GetImage()->GetFrameCount() : 0;
    const std::int32_t on = IsOn() ? 1 : 0;
    if (m_pressed || m_shownPressed) {
        // With fewer than three frames the other value's picture stands in for the press: a toggle
        // that is on shows frame 0 while held. With exactly three, both values share frame 2.
        if (frames < 3)
            return 1 - on;
        return frames == 3 ? 2 : 2 + on;
    }
    // Hover frames need the full strip of eight; with six or seven a hovered toggle falls through
    // to the focus test.
    if (m_hover && frames == 8)
        return 6 + on;
    if (frames > 5 && ShowsFocus())
        return 4 + on;
    return on;
}

void XGToggleWidget::Draw(XGDrawContext& context) {
    if (GetImage())
        context.DrawImage(GetImage(), {0, 0}, ChooseFrame(), IsEnabled() ? 1.0f : 0.5f);
    if (m_label.GetText())
        m_label.Layout(context, GetLocalBounds(), true, IsEnabled());
}

void XGToggleWidget::SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) {
    // Cleared before the base call, so that the redraw made there no longer picks a hover frame.
    if (m_radio && value >= 1)
        m_hover = false;
    XGWidget::SetValue(value, notifyCode, redraw);
}

void XGToggleWidget::SetPressed(bool pressed) {
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    Redraw();
}

void XGToggleWidget::ShowPressed(bool shown) {
    if (m_shownPressed == shown)
        return;
    m_shownPressed = shown;
    Redraw();
}

bool XGToggleWidget::Press() {
    if (!IsEnabled())
        return false;
    m_hover = false;
    // No member is touched after this call, since a receiver told of the change may delete the
    // widget.
    SetValue(m_radio ? 1 : (GetValue() < 1 ? 1 : 0), kXGNotifyCommitted, true);
    return true;
}

void XGToggleWidget::OnMouseDown(const XGPoint&, std::int32_t button, std::uint8_t) {
    if (button == kXGButtonLeft && !IgnoresPress())
        SetPressed(true);
}

void XGToggleWidget::OnMouseDrag(bool inside, const XGPoint&, const XGPoint&, std::uint8_t) {
    SetPressed(inside && !IgnoresPress());
}

void XGToggleWidget::OnMouseUp(bool inside, const XGPoint&, std::int32_t button, std::uint8_t) {
    // A press dragged outside was already taken back by OnMouseDrag, so its release ends here.
    if (button != kXGButtonLeft || !m_pressed)
        return;
    m_pressed = false;
    m_hover = false;
    Watch self(this);
    // Without a redraw: the one below paints value, press and hover together.
    if (inside)
        SetValue(m_radio ? 1 : (GetValue() < 1 ? 1 : 0), kXGNotifyCommitted, false);
    if (!self.IsAlive())
        return;
    // Tested after the change: a radio toggle just switched on now ignores presses and gets no
    // hover.
    m_hover = inside && !IgnoresPress();
    Redraw();
}

void XGToggleWidget::OnMouseEnter(const XGPoint&, std::uint8_t) {
    if (!IsEnabled() || IgnoresPress() || m_hover)
        return;
    m_hover = true;
    Redraw();
}

void XGToggleWidget::OnMouseLeave(const XGPoint&, std::uint8_t) {
    if (!m_hover)
        return;
    m_hover = false;
    Redraw();
}

void XGToggleWidget::OnKeyDown(std::uint32_t key, std::uint8_t, bool) {
    // Testing m_pressed also drops key repeats and a Space typed during a pointer press.
    if (key != kXGKeySpace || m_radio || m_pressed)
        return;
    m_pressedByKey = true;
    SetPressed(true);
}

void XGToggleWidget::OnKeyUp(std::uint32_t key, std::uint8_t) {
    // Only a Space that pressed this toggle releases it: one pressed elsewhere and released
    // here must not flip it.
    if (key != kXGKeySpace || m_radio || !m_pressedByKey)
        return;
    m_pressedByKey = false;
    // Cleared before SetValue, whose redraw would otherwise still show the pressed frame.
    m_pressed = false;
    SetValue(GetValue() < 1 ? 1 : 0, kXGNotifyCommitted, true);
}

void XGToggleWidget::OnFocusChanged(bool focused) {
    // Focus leaving with Space held takes the press back without a change.
    if (!focused && m_pressedByKey) {
        m_pressedByKey = false;
        m_pressed = false;
        Redraw();
    }
}
