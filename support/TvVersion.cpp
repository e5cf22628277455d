/*
 * Turns version text into one 32-bit number and back. ParseVersion tries five layouts in a fixed
 * order through a small scanner and hands the fields of the first acceptable one to PackVersion.
 * The last layout is taken whatever it yields, so fields that could not be read count as 0 and no
 * error is reported. FormatVersion takes the packed fields apart again and can shorten the text
 * when the build is 0.
 */
#include "support/TvVersion.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// A scanf subset over the five version layouts, without scanf's undefined behaviour on numbers
// too large for an int (the text comes from installed string files).
struct VersionFields {
    // Five is the most values a layout yields ("d.11.dc"); a longer layout needs a larger array.
    // Fields not reached stay 0.
    int value[5] = {};
    int count = 0;
};

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "%d" (width 0) or "%1d" (width 1).
bool ScanInt(const char*& p, int width, int& out) {
    while (IsSpace(*p))
        ++p;
    const char* q = p;
    int left = width > 0 ? width : INT_MAX;
    bool negative = false;
    // The sign uses up one place of the width, so with width 1 a signed number such as "-5" is
    // refused.
    if ((*q == '-' || *q == '+') && left > 0) {
        negative = *q == '-';
        ++q;
        --left;
    }
    if (left == 0 || !IsDigit(*q))
        return false;
    // Out of range numbers stop at INT_MAX or INT_MIN.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long value = 0;
    for (; left > 0 && IsDigit(*q); ++q, --left) {
        // Once the limit is reached, further digits are consumed but no longer added, so the value
        // stays far inside long long; "99999999999" ends as INT_MAX.
        if (value < limit)
            value = value * 10 + (*q - '0');
    }
    if (value > limit)
        value = limit;
    out = static_cast<int>(negative ? -value : value);
    p = q;
    return true;
}

// Layout tokens: 'd' a number, '1' a one-digit number, 'c' a character, '.' a literal dot.
VersionFields Scan(const char* text, const char* layout) {
    VersionFields f;
    const char* p = text;
    for (const char* t = layout; *t; ++t) {
        if (*t == '.') {
            if (*p != '.')
                break;
            ++p;
        } else if (*t == 'c') {
            if (*p == 0)
                break;
            // Takes whatever stands there, even a digit or a dot, and skips no spaces; that is why
            // ParseVersion tests some of these values with IsLetter.
            f.value[f.count++] = static_cast<unsigned char>(*p++);
        } else if (!ScanInt(p, *t == '1' ? 1 : 0, f.value[f.count])) {
            break;
        } else {
            ++f.count;
        }
    }
    return f;
}

std::uint8_t Byte(int v) {
    return static_cast<std::uint8_t>(v);
}

} // namespace

// Minor and subMinor have four bits each and must be at most 15, or they run into the field above.
// Major 1, minor 2, subMinor 3, build 4 and letter b give 0x01230462.
std::uint32_t PackVersion(std::uint8_t major, std::uint8_t minor, std::uint8_t subMinor,
                          std::uint8_t build, std::uint8_t letter) {
    if (letter >= 'A' && letter <= 'Z')
        letter = static_cast<std::uint8_t>(letter + 0x20);
    if (letter < 'a' || letter > 'z')
        letter = 0;
    return (static_cast<std::uint32_t>(major) << 24) | (static_cast<std::uint32_t>(minor) << 20) |
           (static_cast<std::uint32_t>(subMinor) << 16) | (static_cast<std::uint32_t>(build) << 8) |
           letter;
}

std::uint32_t ParseVersion(const char* text) {
    if (!text)
        return 0;
    VersionFields f = Scan(text, "d.d.d.d");
    if (f.count == 4) {
        const std::uint8_t second = Byte(f.value[1]);
        // Unsigned, so a fourth number near INT_MAX wraps instead of overflowing.
        const std::uint8_t letter =
            f.value[3] != 0 ? Byte(static_cast<int>(0x60u + static_cast<unsigned>(f.value[3]))) : 0;
        return PackVersion(Byte(f.value[0]), second / 10, second % 10, Byte(f.value[2]), letter);
    }
    f = Scan(text, "d.1.1c");
    if (f.count >= 3)
        return PackVersion(Byte(f.value[0]), Byte(f.value[1]), Byte(f.value[2]), 0,
                           f.count == 4 ? Byte(f.value[3]) : 0);
    f = Scan(text, "d.1c");
    // For "1.23" the character taken is the digit 3, so the letter test passes the text on to the
    // later layouts; "1.2b" is accepted here.
    if (f.count == 3 && IsLetter(f.value[2]))
        return PackVersion(Byte(f.value[0]), Byte(f.value[1]), 0, 0, Byte(f.value[2]));
    f = Scan(text, "d.11c");
    if (f.count == 4 && IsLetter(f.value[3]))
        return PackVersion(Byte(f.value[0]), Byte(f.value[1]), Byte(f.value[2]), 0,
                           Byte(f.value[3]));
    // Reads "1.23.4b" in full, and "1.23" with build and letter left at 0.
    f = Scan(text, "d.11.dc");
    return PackVersion(Byte(f.value[0]), Byte(f.value[1]), Byte(f.value[2]), Byte(f.value[3]),
                       Byte(f.value[4]));
}

void FormatVersion(std::uint32_t version, int mode, char* out) {
    const std::uint8_t letter = VersionLetter(version);
    const std::uint8_t build = VersionBuild(version);
    const unsigned fields[4] = {VersionMajor(version), VersionMinor(version),
                                VersionSubMinor(version), build};
    if (letter)
        std::snprintf(out, kTvVersionTextSize, "%u.%u%u.%u%c", fields[0], fields[1], fields[2],
                      fields[3], letter);
    else
        std::snprintf(out, kTvVersionTextSize, "%u.%u%u.%u", fields[0], fields[1], fields[2],
                      fields[3]);
    // The mode matters only for build 0; a build such as 4 is always written, as in "1.23.4b".
    if (build != 0 || (mode != kTvVersionDropZeroBuild && mode != kTvVersionDropZeroBuildNoLetter))
        return;
    if (letter && mode == kTvVersionDropZeroBuildNoLetter)
        return;
    // Drop ".0" at the last dot, so that a major of two or three digits is cut at the same place.
    char* dot = std::strrchr(out, '.');
    // Overwrites the last dot: "1.23.0b" becomes "1.23b" and "1.23.0" becomes "1.23".
    dot[0] = letter ? static_cast<char>(letter) : 0;
    dot[1] = 0;
}

TvStringEx FormatVersion(std::uint32_t version, int mode) {
    char text[kTvVersionTextSize];
    FormatVersion(version, mode, text);
    return TvStringEx(text);
}
