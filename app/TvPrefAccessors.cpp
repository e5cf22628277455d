/*
 * Converts booleans and unsigned integers to and from the text that a TvPrefStorage holds. The
 * getters read the text and decode it, the setters encode and write it, and whether a key was
 * present is left to the store's ReadString to say.
 */
#include "app/TvPrefAccessors.h"

#include <limits>

namespace {

int DigitValue(char c, std::uint32_t base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    // A letter is a digit only if the base allows it: 'a' is 10, which base 16 accepts and base 10
    // turns into -1.
    return value >= 0 && static_cast<std::uint32_t>(value) < base ? value : -1;
}

} // namespace

TvStringEx TvEncodePrefBool(bool value) {
    return TvStringEx(value ? "1" : "0");
}

bool TvDecodePrefBool(std::string_view text) {
    return text == "True" || text == "Yes" || text == "Y" || text == "T" || text == "1";
}

TvStringEx TvEncodePrefInt(std::uint32_t value) {
    TvStringEx text;
    text.Append(value);
    return text;
}

std::uint32_t TvDecodePrefInt(std::string_view text) {
    std::uint32_t base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = DigitValue(c, base);
        // The first character that is no digit ends the number: "12ab" reads as 12, and "-5" or a
        // bare "0x" as 0.
        if (digit < 0)
            break;
        // Tested before multiplying, as the product could wrap. In decimal, after 429496729 a
        // digit 5 still fits and gives 4294967295, while a 6 lowers the limit to 429496728 and
        // returns kMax.
        if (value > (kMax - static_cast<std::uint32_t>(digit)) / base)
            return kMax;
        value = value * base + static_cast<std::uint32_t>(digit);
    }
    return value;
}

bool GetPrefBool(TvPrefStorage& store, const TvStringEx& section, const TvStringEx& key,
                 bool defaultValue, bool* found) {
    TvStringEx text;
    bool present = store.ReadString(section, key, TvEncodePrefBool(defaultValue), text);
    if (found)
        *found = present;
    // A missing key returns the caller's value itself, not one decoded from text.
    return present ? TvDecodePrefBool(text.View()) : defaultValue;
}

std::uint32_t GetPrefInt(TvPrefStorage& store, const TvStringEx& section, const TvStringEx& key,
                         std::uint32_t defaultValue, bool* found) {
    TvStringEx text;
    bool present = store.ReadString(section, key, TvEncodePrefInt(defaultValue), text);
    if (found)
        *found = present;
    return present ? TvDecodePrefInt(text.View()) : defaultValue;
}

bool SetPrefString(TvPrefStorage& store, const TvStringEx& section, const TvStringEx& key,
                   const TvStringEx& text) {
    return store.WriteString(section, key, text);
}

bool SetPrefBool(TvPrefStorage& store, const TvStringEx& section, const TvStringEx& key,
                 bool value) {
    return store.WriteString(section, key, TvEncodePrefBool(value));
}

bool SetPrefInt(TvPrefStorage& store, const TvStringEx& section, const TvStringEx& key,
                std::uint32_t value) {
    return store.WriteString(section, key, TvEncodePrefInt(value));
}
