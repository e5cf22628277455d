#pragma once
// An edit box: a GtkEntry, or a GtkTextView for several lines. The value is its text as a signed
// decimal number. Commands: 1 (on) read-only, 2 (characters) length limit of an entry (0: none),
// 3 (on) hides what is typed, as for a password.
#include "support/gtk/TvCtrlAdapterGtk.h"

class TvEditBoxAdapterGtk : public TvCtrlAdapterGtk {
public:
    static constexpr std::int32_t kCmdReadOnly = 1;
    static constexpr std::int32_t kCmdLengthLimit = 2;
    static constexpr std::int32_t kCmdHideText = 3;

    using TvCtrlAdapterGtk::TvCtrlAdapterGtk;

    // The number a text spells: blanks around it, an optional sign, decimal digits, within 32
    // bits; false for anything else.
    static bool ParseNumber(const TvStringEx& text, std::int32_t& value);

    [[nodiscard]] TvStatus SetValue(std::int32_t value) override;
    std::int32_t GetValue() override;
    std::intptr_t Command(std::int32_t operation, std::intptr_t a1, std::intptr_t a2,
                          std::intptr_t a3, std::intptr_t a4, std::intptr_t a5,
                          std::intptr_t a6) override;
};
