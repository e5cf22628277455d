/*
 * Turns drags, wheel notches, keys and typed text into changes of one integer value and keeps the
 * field's text in step with it. Relative changes go through StepBy and typed text through
 * CommitText; both end in SetValue, which stores the value, mirrors it, rebuilds the text and then
 * notifies. The field holds the display form except around an edit, when the editing form is put
 * in. The widget may be destroyed during SetValue, so handlers update their own state before they
 * call it.
 */
#include "xg/XGNumberTextEditWidget.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

std::int32_t Saturate(std::int64_t value) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value < kMin ? kMin : value > kMax ? kMax : value);
}

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

XGNumberTextEditWidget::XGNumberTextEditWidget(std::uint32_t id, const XGRect& frame,
                                               const char* text, const XGFontDesc& font,
                                               std::uint32_t pixelSize, XGColor textColour,
                                               XGColor background, XGImage* image,
                                               bool commitOnFocusLoss)
    : XGTextEditWidget(id, frame, text, font, pixelSize, textColour, background, image,
                       commitOnFocusLoss) {
    SetFlags(kXGFlagAcceptsWheel, true);
    SetCursor(false, kXGCursorHand);
    SetCursor(true, kXGCursorVerticalResize);
}

void XGNumberTextEditWidget::SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) {
    Watch self(this);
    StoreValue(value);
    MirrorValue(notifyCode);
    // Mirroring can end this widget's life; from here on members may be touched only if it
    // survived.
    if (!self.IsAlive())
        return;
    // The text is rebuilt before the notification, so a receiver finds value and text in
    // agreement.
    ShowValueText(true, redraw);
    if (notifyCode != 0)
        Notify(notifyCode == kXGNotifyLinkedValue ? kXGNotifyValueChanged : notifyCode, 0);
}

void XGNumberTextEditWidget::ShowValueText(bool forDisplay, bool redraw) {
    char buffer[kXGFormatBufferSize] = {};
    FormatValue(buffer, forDisplay);
    SetText(buffer, redraw);
}

void XGNumberTextEditWidget::StepBy(std::int64_t change) {
    // The sum is formed in 64 bits and then limited, so stepping up from 2147483647 stays there
    // instead of wrapping.
    SetValue(Saturate(GetValue() + change), kXGNotifyCommitted, true);
}

void XGNumberTextEditWidget::OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t) {
    if (button != kXGButtonLeft)
        return;
    m_lastDragPoint = point;
    m_dragging = true;
    Notify(kXGNotifyTrackBegin, 0);
}

void XGNumberTextEditWidget::OnMouseUp(bool, const XGPoint&, std::int32_t button, std::uint8_t) {
    if (button == kXGButtonLeft)
        EndDrag();
}

void XGNumberTextEditWidget::OnFocusChanged(bool focused) {
    XGTextEditWidget::OnFocusChanged(focused);
    if (!focused)
        EndDrag();
}

void XGNumberTextEditWidget::EndDrag() {
    // The flag is cleared before notifying, so a release followed by a loss of focus reports one
    // end, not two.
    if (!std::exchange(m_dragging, false))
        return;
    Notify(kXGNotifyTrackEnd, 0);
}

void XGNumberTextEditWidget::OnMouseDrag(bool, const XGPoint&, const XGPoint& point, std::uint8_t) {
    // Upward movement is positive, since y grows downward. With divisor 4000, moving up 4 pixels
    // gives 4 * 1000 / 4000 = 1 unit.
    const std::int64_t delta =
        static_cast<std::int64_t>(m_lastDragPoint.y - point.y) * 1000 / m_dragDivisor;
    // The reference point stays put while the movement is worth less than one unit, so slow drags
    // add up: at divisor 4000, three single-pixel moves give 0 and the fourth gives 1.
    if (delta == 0)
        return;
    m_lastDragPoint = point;
    StepBy(delta);
}

void XGNumberTextEditWidget::OnMouseWheel(const XGPoint&, std::int32_t steps, std::uint8_t) {
    m_wheelAccumulator = Saturate(static_cast<std::int64_t>(m_wheelAccumulator) + steps);
    // Only notches not yet applied count. With divisor 3000, two notches give 2000 / 3000 = 0 and
    // wait; a third makes 3000 / 3000 = 1.
    const std::int64_t delta =
        (static_cast<std::int64_t>(m_wheelAccumulator) - m_wheelApplied) * 1000 / m_wheelDivisor;
    if (delta == 0)
        return;
    m_wheelApplied = m_wheelAccumulator;
    StepBy(delta);
}

void XGNumberTextEditWidget::OnKeyDown(std::uint32_t key, std::uint8_t, bool) {
    std::int64_t change = 0;
    switch (key) {
    case kXGKeyUp:
    case kXGKeyRight:
    case kXGKeyEquals:
        change = m_step;
        break;
    case kXGKeyDown:
    case kXGKeyLeft:
    case kXGKeyMinus:
        // Widened before negating, as the lowest 32-bit step would overflow.
        change = -static_cast<std::int64_t>(m_step);
        break;
    case kXGKeyPageUp:
        change = m_pageStep;
        break;
    case kXGKeyPageDown:
        change = -static_cast<std::int64_t>(m_pageStep);
        break;
    default:
        break;
    }
    StepBy(change);
}

void XGNumberTextEditWidget::OnDoubleClick(const XGPoint&, std::int32_t button, std::uint8_t) {
    if (button == kXGButtonLeft)
        BeginValueEdit();
}

void XGNumberTextEditWidget::BeginValueEdit() {
    // The editing form must be in place before the edit control opens; it is not redrawn, since a
    // refusal puts the display form straight back.
    ShowValueText(false, false);
    BeginEdit();
    // Refused (another edit is open, or no window): the display form stays.
    if (!IsBeingEdited())
        ShowValueText(true, false);
}

void XGNumberTextEditWidget::CommitText(const char* text) {
    SetValue(ParseNumber(text), kXGNotifyCommitted, true);
}

void XGNumberTextEditWidget::OnEditEnded() {
    ShowValueText(true, true);
}

void XGNumberTextEditWidget::SetDragDivisors(std::int32_t dragDivisor, std::int32_t wheelDivisor) {
    // A divisor of at least 1 rules out division by zero and keeps the direction of drag and wheel
    // from reversing.
    m_dragDivisor = dragDivisor < 1 ? 1 : dragDivisor;
    m_wheelDivisor = wheelDivisor < 1 ? 1 : wheelDivisor;
}

void XGNumberTextEditWidget::SetSteps(std::int32_t step, std::int32_t pageStep) {
    m_step = step;
    m_pageStep = pageStep;
}

std::int32_t XGNumberTextEditWidget::ParseNumber(const char* text) {
    if (!text)
        return 0;
    // Whitespace and a plus sign as the C library allows them; the number itself in the "C"
    // locale whatever the user's locale says about decimal separators.
    while (IsCSpace(*text))
        ++text;
    // from_chars takes a minus sign but no plus, so "+5" is read from the 5. In "+-5" the plus is
    // left in place, which makes the parse fail and gives 0.
    if (*text == '+' && text[1] != '-')
        ++text;
    double number = 0.0;
    const char* end = text + std::strlen(text);
    // Parsing stops at the first character that does not fit, so "12px" gives 12. The text "nan"
    // parses without an error and needs its own test.
    if (std::from_chars(text, end, number).ec != std::errc() || std::isnan(number))
        return 0;
    const double truncated = std::trunc(number);
    // The limits are tested as doubles before the cast, because converting an out-of-range double
    // to an integer is undefined; -2.7 becomes -2, and infinity the upper limit.
    if (truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(truncated);
}
