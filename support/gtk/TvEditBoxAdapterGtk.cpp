/*
 * Treats the text of an edit widget as a signed decimal number and switches its input modes.
 * SetValue formats the number and hands it to SetText; GetValue goes the other way through
 * ParseNumber, which decides alone what counts as a number. Command first finds out whether the
 * widget is an entry or a text view, since the two need different GTK calls and some modes exist
 * only for an entry.
 */
#include "support/gtk/TvEditBoxAdapterGtk.h"

#include <charconv>
#include <string>
#include <string_view>

bool TvEditBoxAdapterGtk::ParseNumber(const TvStringEx& text, std::int32_t& value) {
    std::string_view digits = text.View();
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t'))
        digits.remove_prefix(1);
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t'))
        digits.remove_suffix(1);
    // std::from_chars takes a leading minus but no plus, so the plus is dropped first: " +12 "
    // gives 12.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return false;
    std::int32_t parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // Parsing stops at the first character that is no digit, so "12a" fails on the end test;
    // 2147483648 fails with a range error. value is left untouched in both cases.
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    value = parsed;
    return true;
}

TvStatus TvEditBoxAdapterGtk::SetValue(std::int32_t value) {
    return SetText(TvStringEx(std::to_string(value).c_str()));
}

std::int32_t TvEditBoxAdapterGtk::GetValue() {
    std::int32_t value = 0;
    if (m_widget == nullptr || !ParseNumber(GetWidgetText(m_widget), value))
        return Unreadable();
    return static_cast<std::int32_t>(Answer(value));
}

std::intptr_t TvEditBoxAdapterGtk::Command(std::int32_t operation, std::intptr_t a1, std::intptr_t,
                                           std::intptr_t, std::intptr_t, std::intptr_t,
                                           std::intptr_t) {
    if (m_widget == nullptr)
        return Unsupported();
    const bool entry = GTK_IS_ENTRY(m_widget);
    switch (operation) {
    case kCmdReadOnly:
        if (entry)
            gtk_editable_set_editable(GTK_EDITABLE(m_widget), a1 == 0);
        else
            gtk_text_view_set_editable(GTK_TEXT_VIEW(m_widget), a1 == 0);
        return Answer(0);
    case kCmdLengthLimit:
        if (!entry || a1 < 0)
            return Answer(-1, kTvDlgErrOperationFailed);
        // 0 means no limit to GTK, whose largest limit is 65535: 70000 therefore becomes 0.
        gtk_entry_set_max_length(GTK_ENTRY(m_widget), static_cast<gint>(a1 > 65535 ? 0 : a1));
        return Answer(0);
    case kCmdHideText:
        if (!entry)
            return Answer(-1, kTvDlgErrOperationFailed);
        gtk_entry_set_visibility(GTK_ENTRY(m_widget), a1 == 0);
        return Answer(0);
    default:
        return Unsupported();
    }
}
