/*
 * Converts between UTF-8 and 16-bit text at two levels of strictness. The walkers, counters and
 * Utf8Decode go by the lead byte, work on zero-terminated text and stop where no whole character
 * starts; their encoding counterparts treat each 16-bit unit alone. The validity check and the
 * escaping share a strict scanner over a counted range. The code-page converters use a strict
 * decoder of their own, which puts U+FFFD in place of malformed bytes, and they join and split
 * surrogate pairs. For malformed text or characters beyond 16 bits the two levels therefore give
 * different results.
 */
#include "support/TvUtf8.h"

#include "support/TvFoldCaseTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Counts the leading one bits: 0xE2 masked with 0xF0 is 0xE0, so 3. The 5- and 6-byte forms, which
// standard UTF-8 no longer has, are accepted; continuation bytes (0x80 to 0xBF), 0xFE and 0xFF
// give 0. The terminating zero gives 1, so a walk must test for the end itself.
std::uint32_t LeadSize(unsigned char b) {
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    if ((b & 0xFC) == 0xF8)
        return 5;
    if ((b & 0xFE) == 0xFC)
        return 6;
    return 0;
}

// Size of a whole character at p: 0 for a non-character or a sequence that the terminating zero
// cuts short, so no walk ever steps over the end of the text.
std::uint32_t WholeCharSize(const char* p) {
    const std::uint32_t n = LeadSize(static_cast<unsigned char>(*p));
    // Only a zero is looked for, not whether the bytes are continuation bytes: C3 41 counts as one
    // character of two bytes. Leaving at the first zero also keeps the loop from reading behind
    // the terminator.
    for (std::uint32_t i = 1; i < n; ++i) {
        if (p[i] == 0)
            return 0;
    }
    return n;
}

} // namespace

std::uint32_t Utf8CharSize(const char* p) {
    return p ? LeadSize(static_cast<unsigned char>(*p)) : 0;
}

TvChar Utf8Decode(const char* p, std::uint32_t* size) {
    const std::uint32_t n = p ? WholeCharSize(p) : 0;
    if (size)
        *size = n;
    // The terminating zero also decodes to 0, but with size 1; only the size tells it from a
    // failure.
    if (n == 0)
        return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    if (n == 1)
        return b[0];
    // The lead byte keeps its low 7 - n bits and each further byte adds six. E2 82 AC gives 0x2,
    // then 0x82, then 0x20AC. A 4-byte U+1F600 is cut to 0xF600 by the cast at the end.
    std::uint32_t value = b[0] & ((1u << (7 - n)) - 1);
    for (std::uint32_t i = 1; i < n; ++i)
        value = (value << 6) | (b[i] & 0x3F);
    return static_cast<TvChar>(value);
}

namespace {

// Bytes of the well-formed sequence at b[i], or 0 when none starts there.
std::size_t WellFormedSize(const unsigned char* b, std::size_t size, std::size_t i) {
    const unsigned char lead = b[i];
    if (lead < 0x80)
        return 1;
    std::size_t n = 0;
    // Only the second byte's range depends on the lead byte, so narrowing it here is enough to
    // refuse E0 80 80 (overlong) and ED A0 80 (U+D800). Leads C0 and C1 could only begin overlong
    // forms and fall through to 0.
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below
        else if (lead == 0xED)
            high = 0x9F; // surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF above
    } else {
        return 0;
    }
    // The length test must stay first: it keeps b[i + 1] within the input when a sequence is cut
    // short at the end. The caller guarantees i < size.
    if (size - i < n || b[i + 1] < low || b[i + 1] > high)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((b[i + k] & 0xC0) != 0x80)
            return 0;
    return n;
}

} // namespace

bool Utf8IsValid(const char* text, std::size_t size) {
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < size;) {
        const std::size_t n = WellFormedSize(b, size, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string Utf8EscapeInvalid(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = WellFormedSize(b, bytes.size(), i);
        if (n != 0) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        // Only one byte is escaped before the scan starts again, so C3 41 becomes \xC3 followed by
        // A and the good character survives. Backslashes already in the input stay as they are, so
        // the result cannot be turned back reliably.
        out += "\\x";
        out += kDigits[b[i] >> 4];
        out += kDigits[b[i] & 0xF];
        ++i;
    }
    return out;
}

std::uint32_t Utf8EncodedSize(TvChar c) {
    if (c < 0x80)
        return 1;
    return c < 0x800 ? 2 : 3;
}

// The caller provides room for up to three bytes; no terminator is written. The limits 0x80 and
// 0x800 must match Utf8EncodedSize, by which WideToUtf8 checks its room.
char* Utf8Encode(TvChar c, char* out) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::uint32_t Utf8CountChars(const char* text) {
    if (!text)
        return 0;
    std::uint32_t count = 0;
    while (*text) {
        const std::uint32_t n = WholeCharSize(text);
        if (n == 0)
            break;
        text += n;
        ++count;
    }
    return count;
}

const char* Utf8Advance(const char* p, std::uint32_t n) {
    if (!p)
        return nullptr;
    for (; n > 0; --n) {
        // Tested before each step, so the terminator itself can be reached but not passed: in
        // "ab", n = 2 gives the position of the zero and n = 3 gives null.
        if (*p == 0)
            return nullptr;
        const std::uint32_t size = WholeCharSize(p);
        if (size == 0)
            return nullptr;
        p += size;
    }
    return p;
}

char* Utf8Advance(char* p, std::uint32_t n) {
    return const_cast<char*>(Utf8Advance(static_cast<const char*>(p), n));
}

const char* Utf8Previous(const char* start, const char* p) {
    if (!start || !p || p <= start)
        return nullptr;
    const char* q = p - 1;
    auto b = static_cast<unsigned char>(*q);
    if (b < 0x80)
        return q;
    // Walks back over continuation bytes to the lead byte, never below start.
    while (b >= 0x80 && b <= 0xBF) {
        if (q == start)
            return nullptr;
        b = static_cast<unsigned char>(*--q);
    }
    if (b < 0xC0 || b > 0xFD)
        return nullptr;
    // The lead byte must announce exactly the bytes stepped over. C3 A9 before p matches with 2;
    // C3 A9 A9 gives null, because the lead says 2 and the distance is 3.
    return LeadSize(b) == static_cast<std::uint32_t>(p - q) ? q : nullptr;
}

// Counts a surrogate pair as two units of 3 bytes, 6 in all, as WideToUtf8 writes it; WideToText
// makes 4 bytes of the same pair.
std::uint32_t Utf8SizeOfWide(const char16_t* wide) {
    std::uint32_t size = 0;
    for (; wide && *wide; ++wide)
        size += Utf8EncodedSize(*wide);
    return size;
}

std::uint32_t WideToUtf8(const char16_t* wide, char* out, std::uint32_t outSize) {
    if (!out || outSize == 0)
        return 0;
    char* pos = out;
    char* const last = out + outSize - 1; // room kept for the terminator
    for (; wide && *wide; ++wide) {
        // Stops at a whole character, never inside one. With outSize 4, "a" followed by U+20AC
        // gives just "a": two bytes are left and three are needed.
        if (Utf8EncodedSize(*wide) > static_cast<std::uint32_t>(last - pos))
            break;
        pos = Utf8Encode(*wide, pos);
    }
    *pos = 0;
    return static_cast<std::uint32_t>(pos - out);
}

std::uint32_t Utf8ToWide(const char* text, char16_t* out, std::uint32_t outCount) {
    if (!out || outCount == 0)
        return 0;
    std::uint32_t written = 0;
    while (text && *text && written + 1 < outCount) {
        std::uint32_t size = 0;
        const TvChar c = Utf8Decode(text, &size);
        // A malformed or cut-off character ends the conversion; what was decoded before it is kept
        // and terminated.
        if (size == 0)
            break;
        out[written++] = c;
        text += size;
    }
    out[written] = 0;
    return written;
}

TvChar FoldCase(TvChar c) {
    if (c >= u'A' && c <= u'Z')
        return static_cast<TvChar>(c + 0x20);
    // The table is sorted by its first value, so a binary search finds the same pair.
    const TvFoldPair* end = kTvFoldCaseTable + kTvFoldCaseTableSize;
    const TvFoldPair* hit = std::lower_bound(
        kTvFoldCaseTable, end, c, [](const TvFoldPair& pair, TvChar v) { return pair.from < v; });
    // The search gives the first pair not below c, which may be a later character's pair or the
    // end, so the match must be confirmed. A character without a pair folds to itself.
    return (hit != end && hit->from == c) ? hit->to : c;
}

// --- Code-page converters: standard UTF-8 <-> UTF-16 over a counted input ---

namespace {

// One code point from at most `left` bytes at p, or U+FFFD and 1 byte for malformed input.
char32_t DecodeStrict(const unsigned char* p, std::size_t left, std::size_t* used) {
    const unsigned char b = p[0];
    std::size_t n = 0;
    char32_t min = 0;
    char32_t cp = 0;
    if (b < 0x80) {
        *used = 1;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2, min = 0x80, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, min = 0x800, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, cp = b & 0x07;
    }
    *used = 1;
    // The used count stays 1 until the sequence is accepted, so after an error decoding resumes at
    // the very next byte: a cut-off E2 82 gives two U+FFFD. The caller guarantees at least one
    // byte.
    if (n == 0 || n > left)
        return kReplacement;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return kReplacement;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Comparing with the form's minimum refuses overlong input: C0 80 decodes to 0, below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
        return kReplacement;
    *used = n;
    return cp;
}

template <class T> std::size_t CountUntilZero(const T* text) {
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

template <class T> T* AllocateText(std::size_t count) {
    // Keeps count + 1 and the byte size from wrapping. WideToText passes SIZE_MAX when its length
    // is too large to multiply by three, and that ends here too.
    if (count >= SIZE_MAX / 8)
        throw std::bad_alloc();
    auto* p = static_cast<T*>(std::calloc(count + 1, sizeof(T)));
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

char16_t* TextToWide(std::uint32_t codePage, const char* text, std::size_t length) {
    if (codePage != kTvCodePageUtf8 || !text)
        return nullptr;
    // With a length given, zeros inside the text are converted like other characters and do not
    // end it.
    if (length == 0)
        length = CountUntilZero(text);
    // Never more UTF-16 units than input bytes.
    char16_t* out = AllocateText<char16_t>(length);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t w = 0;
    for (std::size_t i = 0; i < length;) {
        std::size_t used = 0;
        const char32_t cp = DecodeStrict(p + i, length - i, &used);
        i += used;
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower
            // ten, 0x200, give DE00.
            out[w++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out[w++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[w++] = static_cast<char16_t>(cp);
        }
    }
    out[w] = 0;
    return out;
}

char* WideToText(std::uint32_t codePage, const char16_t* wide, std::size_t length) {
    if (codePage != kTvCodePageUtf8 || !wide)
        return nullptr;
    if (length == 0)
        length = CountUntilZero(wide);
    // Three bytes per unit at most (a pair of units gives four).
    char* out = AllocateText<char>(length >= SIZE_MAX / 8 ? SIZE_MAX : length * 3);
    char* pos = out;
    for (std::size_t i = 0; i < length; ++i) {
        char32_t cp = wide[i];
        const bool high = cp >= 0xD800 && cp < 0xDC00;
        // The second unit is looked at only within the length, and ++i consumes it with the first.
        // D83D DE00 joins to U+1F600 and is written as F0 9F 98 80.
        if (high && i + 1 < length && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[++i] - 0xDC00);
            *pos++ = static_cast<char>(0xF0 | (cp >> 18));
            *pos++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *pos++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *pos++ = static_cast<char>(0x80 | (cp & 0x3F));
            continue;
        }
        if (cp >= 0xD800 && cp < 0xE000)
            cp = kReplacement; // a lone surrogate
        pos = Utf8Encode(static_cast<TvChar>(cp), pos);
    }
    *pos = 0;
    return out;
}
