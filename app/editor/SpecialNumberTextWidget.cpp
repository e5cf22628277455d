/*
 * Collects typed digits into a number and delays its commit until typing pauses. TypeDigit shows
 * the value and turns ticks on, OnTick measures the pause and sends the commit, and DropDigits,
 * shared by the commit and a focus change, clears the state and turns ticks off again.
 */
#include "app/editor/SpecialNumberTextWidget.h"

#include <limits>

SpecialNumberTextWidget::SpecialNumberTextWidget(std::uint32_t id, const XGRect& frame,
                                                 XGColor background, const XGFontDesc& font,
                                                 XGColor textColour)
    : XGNumberTextEditWidget(id, frame, "", font, 10, textColour, background, nullptr, false) {}

SpecialNumberTextWidget::~SpecialNumberTextWidget() = default;

// Main block and keypad codes are two separate ranges, each counted from its own zero key.
std::int32_t SpecialNumberTextWidget::DigitOf(std::uint32_t key) {
    if (key >= kXGKey0 && key <= kXGKey9)
        return static_cast<std::int32_t>(key - kXGKey0);
    if (key >= kXGKeyPad0 && key <= kXGKeyPad9)
        return static_cast<std::int32_t>(key - kXGKeyPad0);
    return -1;
}

void SpecialNumberTextWidget::OnKeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat) {
    if (!HasFocus()) {
        XGNumberTextEditWidget::OnKeyDown(key, modifiers, repeat);
        return;
    }
    if (const std::int32_t digit = DigitOf(key); digit >= 0)
        TypeDigit(digit);
    else if (key == kXGKeyF2)
        BeginValueEdit();
}

// Restarts the pause and rebuilds the number from all pending digits: 1, 2, 0 show 1, 12, 120. The
// first digit after a commit starts a new number.
void SpecialNumberTextWidget::TypeDigit(std::int32_t digit) {
    SetFlags(kXGFlagWantsTicks, true);
    m_startMs = 0;
    m_digits.Add(digit);
    // Many digits saturate rather than overflow; the range clamps the rest.
    std::int64_t number = 0;
    for (std::uint32_t i = 0; i < m_digits.GetCount(); ++i) {
        number = number * 10 + m_digits.GetAt(i);
        if (number > std::numeric_limits<std::int32_t>::max())
            number = std::numeric_limits<std::int32_t>::max();
    }
    SetValueNotify(static_cast<std::int32_t>(number), true, false);
}

void SpecialNumberTextWidget::OnTick(std::uint32_t elapsedMs) {
    // The first tick only sets the starting point, since a key press carries no tick time.
    if (m_startMs == 0) {
        m_startMs = elapsedMs;
        return;
    }
    if (elapsedMs - m_startMs <= kCommitDelayMs)
        return;
    // Cleared before the notification, so its receiver finds no pending digits and the commit goes
    // out once.
    DropDigits();
    Notify(kXGNotifyCommitted, 0);
}

void SpecialNumberTextWidget::OnFocusChanged(bool focused) {
    DropDigits();
    XGNumberTextEditWidget::OnFocusChanged(focused);
}

void SpecialNumberTextWidget::DropDigits() {
    m_digits.RemoveAll();
    m_startMs = 0;
    // Nothing pending: no ticks, so an idle window costs nothing.
    SetFlags(kXGFlagWantsTicks, false);
}
