/*
 * Converts a scroll value to a thumb position along a track and back. Configure derives the thumb
 * length, pixel span and range; SetValue then places the thumb through PositionFor, while
 * OnMouseDrag goes the other way, from position to value. Track presses, the wheel and keys ask
 * for a new value through StepBy. Both conversions use m_span, so it must be current before a
 * value is set.
 */
#include "xg/XGScrollThumb.h"

#include <algorithm>
#include <limits>

#include "xg/XGDrawContext.h"

namespace {

std::int32_t ClampToInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t ClampToRange(std::int32_t v, std::int32_t minimum, std::int32_t maximum) {
    // Minimum first, as the base value logic does.
    if (v < minimum)
        return minimum;
    return v > maximum ? maximum : v;
}

} // namespace

XGScrollThumb::XGScrollThumb(std::uint32_t id, const XGRect& frame, XGColor thumbColour,
                             XGColor background)
    : XGWidget(id, frame, background, nullptr), m_thumbColour(thumbColour),
      m_vertical(XGRectHeight(frame) > XGRectWidth(frame)) {
    SetRange(0, 100, false);
    m_length = TrackLength();
    m_span = std::max(1, TrackLength() - m_length);
    SetFlags(kXGFlagFocusable | kXGFlagDoubleClickAsPress | kXGFlagAcceptsWheel, true);
}

std::int32_t XGScrollThumb::TrackLength() const {
    return m_vertical ? XGRectHeight(GetFrame()) : XGRectWidth(GetFrame());
}

std::int32_t XGScrollThumb::Breadth() const {
    return m_vertical ? XGRectWidth(GetFrame()) : XGRectHeight(GetFrame());
}

// Multiplies in 64 bits, as value times span can exceed 32, and drops the fraction: span 150 and
// range [0, 300] put value 101 at pixel 50. An empty range gives 0 and avoids a division by zero.
std::int32_t XGScrollThumb::PositionFor(std::int32_t value) const {
    const std::int64_t range = static_cast<std::int64_t>(GetMaximum()) - GetMinimum();
    if (range <= 0)
        return 0;
    return static_cast<std::int32_t>((static_cast<std::int64_t>(value) - GetMinimum()) * m_span /
                                     range);
}

XGRect XGScrollThumb::GetThumbRect() const {
    const XGRect bounds = GetLocalBounds();
    if (m_vertical)
        return {bounds.left, m_position, bounds.right, m_position + m_length};
    return {m_position, bounds.top, m_position + m_length, bounds.bottom};
}

void XGScrollThumb::SetThumbColor(XGColor colour, bool redraw) {
    m_thumbColour = colour;
    if (redraw)
        Redraw();
}

void XGScrollThumb::Configure(std::int32_t visible, std::int32_t total, std::int32_t lineStep,
                              std::int32_t pageStep) {
    const std::int32_t track = TrackLength();
    visible = std::max(visible, 0);
    // Nothing to scroll (or no whole to measure against): the thumb fills the track.
    std::int32_t length = track;
    if (total > 0 && visible < total)
        length = static_cast<std::int32_t>(static_cast<std::int64_t>(track) * visible / total);
    // The thumb is at least as long as it is broad, but no longer than the track. With track 200
    // and breadth 16, showing 5 of 1000 units would give 1 pixel; it becomes 16, and the span 184.
    m_length = std::min(std::max(length, Breadth()), track);
    m_span = std::max(1, track - m_length);
    m_lineStep = lineStep;
    m_pageStep = pageStep;
    SetRange(0, std::max(0, total - visible), false);
    // Comes last because placing the thumb needs the new span and range. No redraw is asked for
    // here, so the caller repaints.
    SetValue(0, kXGNotifyValueChanged, false);
}

void XGScrollThumb::SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) {
    // The position is placed before the base logic mirrors the value to the scroll bar, so that
    // a redraw it causes shows the thumb where it belongs.
    const std::int32_t oldValue = GetValue();
    const std::int32_t oldPosition = m_position;
    m_position = PositionFor(ClampToRange(value, GetMinimum(), GetMaximum()));
    Watch self(this);
    XGWidget::SetValue(value, notifyCode, false);
    if (self.IsAlive() && redraw && (GetValue() != oldValue || m_position != oldPosition))
        Redraw();
}

void XGScrollThumb::Draw(XGDrawContext& context) {
    const XGRect bounds = GetLocalBounds();
    context.FillRect(bounds, GetBackgroundColor());
    context.FrameRect({0, 0, bounds.right - 1, bounds.bottom - 1}, m_thumbColour, 1);
    const XGRect thumb = GetThumbRect();
    context.FillRect({thumb.left + 2, thumb.top + 2, thumb.right - 3, thumb.bottom - 3},
                     m_thumbColour);
}

void XGScrollThumb::OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t) {
    if (button != kXGButtonLeft)
        return;
    Watch self(this);
    Notify(kXGNotifyTrackBegin, 0);
    if (!self.IsAlive())
        return;
    // Read after the notification, since its handler may have moved the thumb. Both ends count as
    // the thumb; a press beyond the end pages forward, one before the start pages back.
    const XGRect thumb = GetThumbRect();
    const std::int32_t along = Along(point);
    const std::int32_t start = m_vertical ? thumb.top : thumb.left;
    const std::int32_t end = m_vertical ? thumb.bottom : thumb.right;
    if (along >= start && along <= end) {
        m_anchor = point;
        m_dragging = true;
        return;
    }
    StepBy(static_cast<std::int64_t>(m_pageStep) * (along > end ? 1 : -1));
}

void XGScrollThumb::OnMouseUp(bool, const XGPoint&, std::int32_t button, std::uint8_t) {
    if (button != kXGButtonLeft)
        return;
    // Cleared before the notification, whose handler may delete this widget. The end is sent after
    // a page press too, pairing with its begin.
    m_dragging = false;
    Notify(kXGNotifyTrackEnd, 0);
}

void XGScrollThumb::OnMouseDrag(bool, const XGPoint&, const XGPoint& point, std::uint8_t) {
    if (!m_dragging)
        return;
    const std::int32_t delta = Along(point) - Along(m_anchor);
    if (delta == 0)
        return;
    // The thumb follows the pointer pixel by pixel; the value is derived from where it is.
    const std::int32_t travel = std::max(0, TrackLength() - m_length);
    m_position = std::clamp(m_position + delta, 0, travel);
    const std::int64_t range = static_cast<std::int64_t>(GetMaximum()) - GetMinimum();
    const std::int32_t position = m_position;
    Watch self(this);
    // Calls the base directly, because the override would place the thumb from the rounded value:
    // with span 150 and range [0, 10], pixel 7 gives value 0, which would pull the thumb back to
    // pixel 0.
    XGWidget::SetValue(ClampToInt32(GetMinimum() + range * position / m_span),
                       kXGNotifyValueChanged, false);
    if (!self.IsAlive())
        return;
    // A handler that sets the value moves the thumb to that value's pixel, so the dragged position
    // is put back.
    m_position = position;
    m_anchor = point;
    Redraw();
}

void XGScrollThumb::OnMouseWheel(const XGPoint&, std::int32_t steps, std::uint8_t) {
    // Positive steps lower the value: line step 3 and two notches give -6.
    StepBy(-static_cast<std::int64_t>(m_lineStep) * steps);
}

void XGScrollThumb::OnKeyDown(std::uint32_t key, std::uint8_t, bool) {
    switch (key) {
    case kXGKeyMinus:
    case kXGKeyDown:
    case kXGKeyLeft:
        StepBy(m_lineStep);
        break;
    case kXGKeyEquals:
    case kXGKeyUp:
    case kXGKeyRight:
        StepBy(-static_cast<std::int64_t>(m_lineStep));
        break;
    case kXGKeyPageUp:
        StepBy(-static_cast<std::int64_t>(m_pageStep));
        break;
    case kXGKeyPageDown:
        StepBy(m_pageStep);
        break;
    default:
        break;
    }
}

// Adds in 64 bits and saturates, so a large step near the integer limits cannot wrap to the other
// end.
void XGScrollThumb::StepBy(std::int64_t delta) {
    SetValueNotify(ClampToInt32(GetValue() + delta), true, false);
}
