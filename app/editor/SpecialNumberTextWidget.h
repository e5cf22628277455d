#pragma once
// SpecialNumberTextWidget: the number field of the editor's rows. Besides dragging, the wheel
// and the native edit box, digits typed while it has the focus change the shown value at once
// and are committed one second after the last digit, on the root's tick clock. F2 opens the
// native edit box. Ticks run only while typed digits wait for their commit.
#include <cstdint>

#include "support/TvArray.h"
#include "xg/XGNumberTextEditWidget.h"
#include "xg/XGTypeAhead.h"

class SpecialNumberTextWidget : public XGNumberTextEditWidget {
public:
    // Milliseconds after the first tick that follows the last digit; a menu's typed choice
    // waits as long.
    static constexpr std::uint32_t kCommitDelayMs = XGTypeAhead::kPauseMs;

    // Empty text, pixel size 10, no image; Return commits, Tab, Escape and clicks elsewhere
    // discard what was typed in the edit box.
    SpecialNumberTextWidget(std::uint32_t id, const XGRect& frame, XGColor background,
                            const XGFontDesc& font, XGColor textColour);
    ~SpecialNumberTextWidget() override;

    // With the focus: digits collect, F2 edits, every other key is ignored (arrows do not step a
    // focused field). Without it, the number field's keys.
    void OnKeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat) override;
    void OnTick(std::uint32_t elapsedMs) override;
    // Drops the digits not yet committed; the value they showed stays.
    void OnFocusChanged(bool focused) override;

    bool HasPendingDigits() const { return !m_digits.IsEmpty(); }

private:
    // 0..9 for the digit keys of the main block and the keypad, else -1.
    static std::int32_t DigitOf(std::uint32_t key);
    void TypeDigit(std::int32_t digit);
    void DropDigits();

    TvArray<std::int32_t> m_digits{8};
    // Tick time of the first tick after the last digit; 0 while not started.
    std::uint32_t m_startMs = 0;
};
