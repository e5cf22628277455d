/*
 * Collects typed characters in m_typed and searches the menu again after each one. Type decides
 * between number and word mode, then PickNumber or PickPrefix finds the item; a character that
 * finds nothing is rolled back. Tick must be called regularly with the clock reading, as it alone
 * ends the entry after a pause.
 */
#include "xg/XGTypeAhead.h"

#include <cstdlib>

#include "xg/XGMenuItem.h"
#include "xg/XGPopupMenuWidget.h"

namespace {

// More digits than any item's number has: the rest would only overflow.
constexpr std::size_t kMaxDigits = 12;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Folds ASCII letters only; bytes of longer UTF-8 characters must match exactly.
char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWith(const char* text, const std::string& prefix) {
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The test for the terminator comes first, so a text shorter than the prefix is not read
        // past its end.
        if (text[i] == '\0' || FoldCase(text[i]) != FoldCase(prefix[i]))
            return false;
    }
    return true;
}

// Null for a missing or disabled item and for one that opens a submenu, so neither search can land
// on it.
const XGMenuItem* Choosable(const XGPopupMenuWidget& menu, std::int32_t index) {
    const XGMenuItem* item = menu.GetItemAt(index);
    return item && !item->IsDisabled() && !item->subMenu ? item : nullptr;
}

// The same character typed again and again steps through the items it begins.
bool IsOneCharacterRepeated(const std::string& typed, std::size_t characterLength) {
    // Works on whole characters: a two-byte character typed twice gives four bytes, and bytes 2
    // and 3 are compared with 0 and 1. A single character counts as repeated too.
    if (characterLength == 0 || typed.size() % characterLength != 0)
        return false;
    for (std::size_t i = characterLength; i < typed.size(); ++i) {
        if (typed[i] != typed[i % characterLength])
            return false;
    }
    return true;
}

} // namespace

std::int64_t XGTypeAhead::LeadingNumber(const char* text) {
    if (!text || !IsDigit(text[0]))
        return -1;
    std::int64_t number = 0;
    // Stops at the first non-digit, so "007 x" gives 7. Twelve digits stay far below the limit of
    // 64 bits.
    for (std::size_t i = 0; IsDigit(text[i]) && i < kMaxDigits; ++i)
        number = number * 10 + (text[i] - '0');
    return number;
}

std::int32_t XGTypeAhead::Type(const char* text, std::int32_t length, const XGPopupMenuWidget& menu,
                               std::int32_t current) {
    if (!text || length <= 0)
        return -1;
    const char lead = text[0];
    const bool ascii = static_cast<unsigned char>(lead) < 0x80;
    // Lead bytes from 0x80 up pass, so accented and other non-ASCII characters can begin a word.
    if (ascii && !IsDigit(lead) && !IsAsciiLetter(lead))
        return -1;
    // Kept for the rollback below. With "1" typed, an "x" that matches nothing must leave the
    // number 1 in place.
    const std::string before = m_typed;
    const bool wasNumber = m_number;
    if (IsDigit(lead) && (m_typed.empty() || m_number)) {
        m_number = true;
        // A thirteenth digit is dropped, but the search still runs with the twelve kept.
        if (m_typed.size() < kMaxDigits)
            m_typed += lead;
    } else {
        // A letter after digits starts a new word; a digit after letters belongs to the word.
        if (m_number)
            m_typed.clear();
        m_number = false;
        m_typed.append(text, static_cast<std::size_t>(length));
    }
    // Restarts the pause, even when the character turns out to match nothing.
    m_startMs = 0;
    const std::int32_t index =
        m_number ? PickNumber(menu) : PickPrefix(menu, current, static_cast<std::size_t>(length));
    if (index < 0) {
        m_typed = before;
        m_number = wasNumber;
    }
    return index;
}

std::int32_t XGTypeAhead::PickNumber(const XGPopupMenuWidget& menu) const {
    const std::int64_t typed = LeadingNumber(m_typed.c_str());
    std::int32_t best = -1;
    std::int64_t bestDistance = 0;
    for (std::int32_t i = 0; i < menu.GetItemCount(); ++i) {
        const XGMenuItem* item = Choosable(menu, i);
        const std::int64_t number = item ? LeadingNumber(item->text) : -1;
        if (number < 0)
            continue;
        // With items 10 and 20, typing 15 is 5 away from both and picks 10; with 0 to 127, typing
        // 200 picks 127.
        const std::int64_t distance = std::llabs(number - typed);
        // Ties go to the lower number: 0 to 127 clamps as a number field does.
        const std::int64_t bestNumber = best >= 0 ? LeadingNumber(menu.GetItemAt(best)->text) : 0;
        if (best < 0 || distance < bestDistance ||
            (distance == bestDistance && number < bestNumber)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::int32_t XGTypeAhead::PickPrefix(const XGPopupMenuWidget& menu, std::int32_t current,
                                     std::size_t characterLength) const {
    const std::int32_t count = menu.GetItemCount();
    if (count == 0)
        return -1;
    const bool cycle = IsOneCharacterRepeated(m_typed, characterLength);
    const std::string prefix = cycle ? m_typed.substr(0, characterLength) : m_typed;
    // A longer word may still be the item shown; one letter moves on from it.
    const std::int32_t start = current < 0 ? 0 : (cycle ? current + 1 : current);
    for (std::int32_t n = 0; n < count; ++n) {
        // Wraps round the list. With five items, current 2 and a repeated letter, the order is 3,
        // 4, 0, 1, 2, so a sole match stays shown.
        const std::int32_t i = (start + n) % count;
        const XGMenuItem* item = Choosable(menu, i);
        if (item && StartsWith(item->text, prefix))
            return i;
    }
    return -1;
}

bool XGTypeAhead::Tick(std::uint32_t elapsedMs) {
    if (m_typed.empty())
        return false;
    if (m_startMs == 0) {
        m_startMs = elapsedMs;
        return false;
    }
    // The unsigned difference stays right when the clock wraps. A start at 500 expires at 1501,
    // not at 1500.
    if (elapsedMs - m_startMs <= kPauseMs)
        return false;
    Reset();
    return true;
}

void XGTypeAhead::Reset() {
    m_typed.clear();
    m_number = false;
    m_startMs = 0;
}
