/*
 * Pins down a set of UTF-8 helpers with tables of literal bytes and expected results. Two sets of
 * rules are at work. The functions that handle one 16-bit unit at a time accept five- and six-byte
 * forms and encoded surrogates, cut values to sixteen bits and stop at the first broken sequence.
 * TextToWide, WideToText and Utf8IsValid follow the standard instead: the first two put U+FFFD
 * where input is bad, and the last rejects it. The remaining tests cover case folding, the order
 * of its table and the escaping of stray bytes for display.
 */
#include "support/TvFoldCaseTable.h"
#include "support/TvUtf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct SizeCase {
    const char* name;
    const char* bytes;
    std::uint32_t size;
};

// The multi-byte leads stand directly before the terminator, so a size of 2 to 6 must come from
// the lead byte without looking at what follows. Continuation bytes, FE and FF start nothing and
// give 0, as does a null pointer.
TEST(TvUtf8, CharSizeByLeadByteAlone) {
    const SizeCase kCases[] = {
        {"ascii", "A", 1},           {"two", "\xC3", 2},
        {"three", "\xE2", 3},        {"four", "\xF0", 4},
        {"five", "\xF8", 5},         {"six", "\xFC", 6},
        {"continuation", "\x80", 0}, {"continuation top", "\xBF", 0},
        {"FE", "\xFE", 0},           {"FF", "\xFF", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8CharSize(c.bytes), c.size);
    }
    EXPECT_EQ(Utf8CharSize(nullptr), 0u);
}

struct DecodeCase {
    const char* name;
    const char* bytes;
    TvChar value;
    std::uint32_t size;
};

TEST(TvUtf8, DecodeCutsToSixteenBitsAndNeverReadsPastTheEnd) {
    // The four-byte case encodes U+1F600, of which the low sixteen bits, 0xF600, remain while the
    // size is still 4. In the five-byte case the last two bytes carry 1 and 1, giving (1 << 6) | 1
    // = 0x41. Failures give value 0 and size 0.
    const DecodeCase kCases[] = {
        {"ascii", "A", 0x41, 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        {"four bytes cut to 16 bits", "\xF0\x9F\x98\x80", 0xF600, 4},
        {"five bytes", "\xF8\x80\x80\x81\x81", 0x41, 5},
        {"six bytes", "\xFC\x80\x80\x80\x80\xBF", 0x3F, 6},
        {"truncated by the end", "\xE2\x82", 0, 0},
        {"four-byte lead at the end", "\xF0", 0, 0},
        {"lone continuation", "\x80", 0, 0},
        {"FF", "\xFF", 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts at a value no case expects, so a failing decode passes only if it really writes 0
        // to the size.
        std::uint32_t size = 99;
        EXPECT_EQ(Utf8Decode(c.bytes, &size), c.value);
        EXPECT_EQ(size, c.size);
    }
    EXPECT_EQ(Utf8Decode(nullptr), 0);
}

TEST(TvUtf8, EncodeWritesOneToThreeBytesAndRoundTripsEveryUnit) {
    // Utf8Encode returns the position after its last byte, which serves here as the end of the
    // string's range. The values sit on the length limits: 0x7F is the last one-byte value, 0x7FF
    // the last two-byte one and 0x800 the first to need three. 0xD800 shows that a surrogate is
    // encoded like any other unit.
    char out[4] = {};
    EXPECT_EQ(std::string(out, Utf8Encode(0x7F, out)), "\x7F");
    EXPECT_EQ(std::string(out, Utf8Encode(0x7FF, out)), "\xDF\xBF");
    EXPECT_EQ(std::string(out, Utf8Encode(0x800, out)), "\xE0\xA0\x80");
    EXPECT_EQ(std::string(out, Utf8Encode(0xD800, out)), "\xED\xA0\x80");
    // The counter is wider than a unit because a 16-bit one would wrap after 0xFFFF and never end
    // the loop. The assertions are fatal, so a broken encoder reports one value instead of
    // thousands.
    for (std::uint32_t v = 1; v <= 0xFFFF; ++v) {
        // Zeroed, so that a terminator follows the one to three encoded bytes when they are
        // decoded again.
        char buf[4] = {};
        const char* end = Utf8Encode(static_cast<TvChar>(v), buf);
        std::uint32_t size = 0;
        ASSERT_EQ(Utf8Decode(buf, &size), v);
        ASSERT_EQ(size, static_cast<std::uint32_t>(end - buf));
        ASSERT_EQ(size, Utf8EncodedSize(static_cast<TvChar>(v)));
    }
}

struct CountCase {
    const char* name;
    const char* text;
    std::uint32_t count;
};

// Whatever follows the first broken sequence is not counted: "ab", a lone continuation and "cd"
// give 2, not 4. The literals are split there because a hex escape takes in every hex digit after
// it, and "cd" would become part of the byte.
TEST(TvUtf8, CountStopsAtTheFirstNonCharacter) {
    // clang-format off
    const CountCase kCases[] = {
        {"empty", "", 0},
        {"ascii", "abc", 3},
        {"mixed", "h\xC3\xA9llo \xE2\x82\xAC", 7},
        {"lone continuation", "ab\x80" "cd", 2},
        {"truncated at the end", "ab\xE2\x82", 2},
        {"four-byte sequence", "\xF0\x9F\x98\x80x", 2},
        {"six-byte lead cut short", "a\xFC\x80\x80", 1},
        {"FE", "\xFE" "abc", 0},
    };
    // clang-format on
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8CountChars(c.text), c.count);
    }
    EXPECT_EQ(Utf8CountChars(nullptr), 0u);
}

TEST(TvUtf8, AdvanceStopsAtTheEnd) {
    // The characters start at offsets 0, 1 and 3, and the terminator is at 4. Advancing by 3 may
    // therefore land on the terminator, while a fourth step has no character to pass and gives
    // null.
    const char* text = "a\xC3\xA9z";
    EXPECT_EQ(Utf8Advance(text, 0), text);
    EXPECT_EQ(Utf8Advance(text, 2), text + 3);
    EXPECT_EQ(Utf8Advance(text, 3), text + 4);
    EXPECT_EQ(Utf8Advance(text, 4), nullptr);
    // The first step passes "a"; the second meets a cut or stray byte, which gives null rather
    // than a pointer into the broken sequence.
    EXPECT_EQ(Utf8Advance("a\xE2\x82", 2), nullptr);
    EXPECT_EQ(Utf8Advance("a\x80z", 2), nullptr);
    EXPECT_EQ(Utf8Advance(static_cast<const char*>(nullptr), 0), nullptr);
}

struct PreviousCase {
    const char* name;
    const char* text;
    int from;     // offset of p
    int expected; // offset of the result, -1 for null
};

// The lead byte's size must equal the distance walked back. From offset 3 in "a\xC3\xA9" the lead
// is at 1, two bytes away, and C3 announces two, so the result is 1. With one more continuation
// the distance is three and the result is null.
TEST(TvUtf8, PreviousAcceptsOnlyAWholeSequence) {
    const PreviousCase kCases[] = {
        {"two-byte character", "a\xC3\xA9", 3, 1},
        {"ascii", "a\xC3\xA9", 1, 0},
        {"at the start", "abc", 0, -1},
        {"continuations down to the start", "\xA9\xA9", 2, -1},
        {"lead too short for the distance", "\xC3\xA9\xA9", 3, -1},
        {"lead FE", "\xFE\xA9", 2, -1},
        {"byte FF", "a\xFF", 2, -1},
        {"six-byte sequence", "\xFC\x80\x80\x80\x80\xBF", 6, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const char* r = Utf8Previous(c.text, c.text + c.from);
        // Null is mapped to -1 before any subtraction, since an offset can be taken only from a
        // pointer into the text.
        EXPECT_EQ(r ? static_cast<int>(r - c.text) : -1, c.expected);
    }
}

TEST(TvUtf8, SurrogatePairBecomesTwoThreeByteSequencesAndBack) {
    // The middle two units are the surrogate pair of U+1F600. Each half becomes three bytes of its
    // own, so the size is 1 + 3 + 3 + 2 = 9 without the terminator, where standard UTF-8 would use
    // four bytes for the pair.
    const char16_t wide[] = {u'a', 0xD83D, 0xDE00, u'\x00E9', 0};
    ASSERT_EQ(Utf8SizeOfWide(wide), 1u + 3u + 3u + 2u);
    char utf8[16];
    EXPECT_EQ(WideToUtf8(wide, utf8, sizeof utf8), 9u);
    EXPECT_STREQ(utf8, "a\xED\xA0\xBD\xED\xB8\x80\xC3\xA9");
    char16_t back[8];
    EXPECT_EQ(Utf8ToWide(utf8, back, 8), 4u);
    EXPECT_EQ(std::u16string(back), std::u16string(wide));
}

TEST(TvUtf8, ConversionsStayInsideTheirBuffers) {
    const char16_t wide[] = {u'a', 0x20AC, u'b', 0};
    char small[4]; // room for "a" and the terminator, not for the euro sign
    // The euro sign would make 1 + 3 bytes and the terminator a fifth. Conversion ends there: "b"
    // would fit but is not written, so the result is always a prefix of the input.
    EXPECT_EQ(WideToUtf8(wide, small, sizeof small), 1u);
    EXPECT_STREQ(small, "a");
    char16_t units[3];
    // The capacity is in units and includes the terminator, so 3 leaves room for two.
    EXPECT_EQ(Utf8ToWide("abcdef", units, 3), 2u);
    EXPECT_EQ(std::u16string(units), u"ab");
    EXPECT_EQ(Utf8ToWide("ab\xE2\x82", units, 3), 2u); // a truncated tail is dropped
}

TEST(TvUtf8, FoldCase) {
    // Folding maps one unit to one unit, also across blocks: the micro sign 0xB5 goes to Greek
    // 0x3BC, and the long s 0x17F to plain "s". Units without a lower-case partner, such as 0x20
    // and 0xFFFF, come back unchanged.
    const std::pair<TvChar, TvChar> kCases[] = {
        {0x41, 0x61},     {0x61, 0x61},     {0xC9, 0xE9},     {0x3A3, 0x3C3}, {0x20, 0x20},
        {0xB5, 0x3BC},    {0x17F, 0x73},    {0x1E9E, 0xDF},   {0x410, 0x430}, {0xFF21, 0xFF41},
        {0xFF3A, 0xFF5A}, {0xFF41, 0xFF41}, {0xFFFF, 0xFFFF},
    };
    for (const auto& [in, out] : kCases) {
        SCOPED_TRACE(static_cast<int>(in));
        EXPECT_EQ(FoldCase(in), out);
    }
}

TEST(TvUtf8, FoldTableIsStrictlyAscendingForTheSearch) {
    // The size check is fatal and comes first, so a table that lost its contents is not indexed
    // below. Strict order also rules out two entries for one unit.
    ASSERT_GT(kTvFoldCaseTableSize, 900u);
    EXPECT_EQ(kTvFoldCaseTable[0].from, 0x41);
    for (std::size_t i = 1; i < kTvFoldCaseTableSize; ++i)
        ASSERT_LT(kTvFoldCaseTable[i - 1].from, kTvFoldCaseTable[i].from) << i;
}

// The converters' results are released with std::free, so a plain unique_ptr, which uses delete,
// would not match.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// A length of 0 stands for text up to its terminator. A null result turns into a visible marker,
// because building a string from a null pointer is undefined.
std::u16string ToWideString(const char* text, std::size_t length = 0) {
    std::unique_ptr<char16_t, FreeDeleter> w(TextToWide(kTvCodePageUtf8, text, length));
    return w ? std::u16string(w.get()) : u"<null>";
}

std::string ToText(const char16_t* wide, std::size_t length = 0) {
    std::unique_ptr<char, FreeDeleter> t(WideToText(kTvCodePageUtf8, wide, length));
    return t ? std::string(t.get()) : "<null>";
}

// Replacement goes byte by byte: the two bytes of a cut euro sign give two U+FFFD, and an encoded
// surrogate gives three.
TEST(TvUtf8, CodePageConvertersFollowStandardUtf16) {
    EXPECT_EQ(ToWideString("h\xC3\xA9"), u"h\u00E9");
    EXPECT_EQ(ToWideString("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(ToWideString("a\xFF"
                           "b"),
              u"a\uFFFD"
              "b");
    EXPECT_EQ(ToWideString("a\xE2\x82"), u"a\uFFFD\uFFFD");
    EXPECT_EQ(ToWideString("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD"); // an encoded surrogate
    // There is no terminator, so the length alone must bound the reading. With 3, the lead byte C3
    // is the last one allowed and counts as cut short.
    const char unterminated[] = {'a', 'b', '\xC3'};
    EXPECT_EQ(ToWideString(unterminated, 2), u"ab");
    EXPECT_EQ(ToWideString(unterminated, 3), u"ab\uFFFD");

    EXPECT_EQ(ToText(u"h\u00E9\u20AC"), "h\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(ToText(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // A low half before a high half is no pair, so each is replaced separately by EF BF BD.
    const char16_t lone[] = {u'a', 0xDC00, 0xD800, 0};
    EXPECT_EQ(ToText(lone), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(ToText(u"abc", 2), "ab");
    for (const char16_t* w : {u"x\U0001F600y", u"\u00E9t\u00E9"})
        EXPECT_EQ(ToWideString(ToText(w).c_str()), std::u16string(w));
}

TEST(TvUtf8, OnlyCodePage65001Exists) {
    EXPECT_EQ(TextToWide(1252, "abc"), nullptr);
    EXPECT_EQ(WideToText(1252, u"abc"), nullptr);
    EXPECT_EQ(TextToWide(kTvCodePageUtf8, nullptr), nullptr);
    EXPECT_EQ(WideToText(kTvCodePageUtf8, nullptr), nullptr);
}

} // namespace

namespace {

// Holds std::string rather than a pointer, so that a case can contain a zero byte and still know
// its length.
struct ValidityCase {
    const char* name;
    std::string bytes;
    bool valid;
};

TEST(TvUtf8, IsValidFollowsTheStandardStrictly) {
    // An overlong form spends more bytes than its value needs: C0 AF would decode to 0x2F, the
    // slash, which fits in one. F4 90 80 80 would be U+110000, one past the highest code point.
    const ValidityCase kCases[] = {
        {"empty", "", true},
        {"ascii", "/home/a b.qst", true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"an inner zero is a character", std::string("a\0b", 3), true},
        {"lone continuation", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", false},
        {"cut short at the end", "ab\xE2\x82", false},
        {"bad inner continuation", "\xE2\x28\xA1", false},
        {"Latin-1 byte", "caf\xE9", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8IsValid(c.bytes.data(), c.bytes.size()), c.valid);
    }
}

// What a file name of another encoding looks like where only UTF-8 may be shown.
TEST(TvUtf8, EscapeInvalidKeepsTextAndEscapesEveryOtherByte) {
    // Each bad byte becomes four ASCII characters, so E9 is shown as a backslash, "x" and "E9".
    // After a bad byte the scan resumes at the next one, which is why the é after FF survives.
    const struct {
        const char* name;
        std::string bytes;
        std::string shown;
    } kCases[] = {
        {"UTF-8 stays", "Caf\xC3\xA9 \xE2\x82\xAC.qst", "Caf\xC3\xA9 \xE2\x82\xAC.qst"},
        {"Latin-1", "caf\xE9.qst", "caf\\xE9.qst"},
        {"cut short at the end", "ab\xE2\x82", "ab\\xE2\\x82"},
        {"overlong", "\xC0\xAF", "\\xC0\\xAF"},
        {"a valid character after a bad byte", "\xFF\xC3\xA9", "\\xFF\xC3\xA9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string shown = Utf8EscapeInvalid(c.bytes);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(Utf8IsValid(shown.data(), shown.size()));
    }
}

} // namespace
