/*
 * Paints an arrow button and turns a held left press into repeated step notifications. OnMouseDown
 * sends the first step, then sets m_pressed and asks for ticks; OnTick sends the later steps until
 * OnMouseUp clears both. Draw swaps its colours by the same flag.
 */
#include "xg/XGScrollButton.h"

#include "xg/XGDrawContext.h"

XGScrollButton::XGScrollButton(std::uint32_t id, const XGRect& frame, std::int32_t direction,
                               XGColor arrowColour, XGColor background)
    : XGWidget(id, frame, background, nullptr), m_direction(direction), m_arrowColour(arrowColour) {
    SetFlags(kXGFlagDoubleClickAsPress, true);
}

void XGScrollButton::SetArrowColor(XGColor colour, bool redraw) {
    m_arrowColour = colour;
    if (redraw)
        Redraw();
}

void XGScrollButton::Draw(XGDrawContext& context) {
    const XGRect bounds = GetLocalBounds();
    const std::int32_t w = bounds.right;
    const std::int32_t h = bounds.bottom;
    context.FillRect(bounds, m_pressed ? m_arrowColour : GetBackgroundColor());
    const bool upDown = m_direction == kXGArrowUp || m_direction == kXGArrowDown;
    // Centres an 8 by 4 arrow, or 4 by 8 when sideways: on a 16 by 16 button an up arrow starts at
    // (4, 6).
    const XGPoint at =
        upDown ? XGPoint{(w - 8) / 2, (h - 4) / 2} : XGPoint{(w - 4) / 2, (h - 8) / 2};
    XGDrawArrow(context, at, m_direction, 1, m_pressed ? GetBackgroundColor() : m_arrowColour);
    if (!m_pressed)
        context.FrameRect({0, 0, w - 1, h - 1}, m_arrowColour, 1);
}

void XGScrollButton::OnMouseDown(const XGPoint&, std::int32_t button, std::uint8_t) {
    // Only the left button is captured, so only its release is sure to arrive and stop the
    // repeat.
    if (button != kXGButtonLeft)
        return;
    // The handler of this step may delete the button, so members are touched again only once the
    // watch finds it alive.
    Watch self(this);
    Notify(kXGNotifyStepped, 0);
    if (!self.IsAlive())
        return;
    m_pressed = true;
    Redraw();
    m_firstTick = true;
    SetFlags(kXGFlagWantsTicks, true);
}

void XGScrollButton::OnMouseUp(bool, const XGPoint&, std::int32_t button, std::uint8_t) {
    if (button != kXGButtonLeft || !m_pressed)
        return;
    SetFlags(kXGFlagWantsTicks, false);
    m_pressed = false;
    Redraw();
}

void XGScrollButton::OnTick(std::uint32_t elapsedMs) {
    if (!m_pressed)
        return;
    // A press carries no time, so the first tick after it supplies the start: with that tick at
    // 10000, repeats begin at the first tick past 10500.
    if (m_firstTick) {
        m_firstTick = false;
        m_pressTime = elapsedMs;
        m_lastRepeatTime = 0;
        return;
    }
    // Unsigned differences stay right across the wrap of the millisecond clock.
    if (elapsedMs - m_pressTime > kRepeatDelayMs &&
        elapsedMs - m_lastRepeatTime > kRepeatIntervalMs) {
        // Stored before notifying, since the handler may delete the button.
        m_lastRepeatTime = elapsedMs;
        Notify(kXGNotifyStepped, 0);
    }
}
