/*
 * Fixes the behaviour of TvStringEx, a string that stores UTF-8 bytes but counts and indexes
 * 16-bit characters. Most tests are tables that build a string, run one operation and compare
 * text, result or length. Three concerns run through them: a string without a buffer next to an
 * empty one that has one, cached lengths that must follow every write, and sources that point into
 * the string being changed. The last test sends malformed bytes through the indexed operations,
 * where staying inside the buffer matters more than the values returned.
 */
#include "support/TvStringEx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <unordered_set>

namespace {

// "ab" and so on as a string that has a buffer; nullptr as one that never had one.
TvStringEx Make(const char* text) {
    // The two kinds are both empty but differ inside: TvStringEx("") has a capacity, TvStringEx()
    // has none. The comparison tables need both.
    return text ? TvStringEx(text) : TvStringEx();
}

std::string Text(const TvStringEx& s) {
    return std::string(s.View());
}

TEST(TvStringEx, CountsCharactersAndBytes) {
    TvStringEx s;
    // U+00E9 takes two bytes, so 40 characters make 80 bytes. Reading at the length gives 0, and a
    // longer Left is cut to the text.
    ASSERT_TRUE(s.Fill(0xE9, 40));
    EXPECT_EQ(s.GetLength(), 40u);
    EXPECT_EQ(s.GetByteLength(), 80u);
    EXPECT_EQ(s.GetAt(39), 0xE9);
    EXPECT_EQ(s.GetAt(40), 0);
    EXPECT_EQ(Text(s.Left(100)), Text(s));
    EXPECT_TRUE(s.Mid(41).IsEmpty());
    EXPECT_TRUE(s.Mid(40).IsEmpty());
    EXPECT_EQ(s.Mid(39).GetByteLength(), 2u);
}

TEST(TvStringEx, EmptyStringsWithAndWithoutBuffer) {
    TvStringEx none;
    TvStringEx allocated("");
    for (TvStringEx* s : {&none, &allocated}) {
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_EQ(s->GetLength(), 0u);
        EXPECT_EQ(s->GetAt(0), 0);
        EXPECT_TRUE(s->View().empty());
    }
    // Must come before GetString, which allocates. It also shows that the queries in the loop left
    // the string without a buffer.
    EXPECT_EQ(none.GetCapacity(), 0u);
    EXPECT_STREQ(none.GetString(), "");
    EXPECT_GT(none.GetCapacity(), 0u); // GetString gave it an empty buffer
    allocated.Empty();
    EXPECT_EQ(allocated.GetCapacity(), 0u);
    TvStringEx fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.IsEmpty());
    // A default string_view has no pointer at all (the settings-less MIDI choice passes one).
    TvStringEx fromEmptyView{std::string_view{}};
    EXPECT_TRUE(fromEmptyView.IsEmpty());
    fromEmptyView.Append(std::string_view{});
    EXPECT_TRUE(fromEmptyView.IsEmpty());
    EXPECT_EQ(TvStringEx("ab").Append(std::string_view{}).View(), "ab");
}

TEST(TvStringEx, AppendGrowthSteps) {
    TvStringEx s;
    std::vector<std::pair<int, std::uint32_t>> grown; // (append number, new capacity)
    std::uint32_t capacity = 0;
    for (int i = 1; i <= 1100; ++i) {
        s.Append('x');
        if (s.GetCapacity() != capacity) {
            capacity = s.GetCapacity();
            grown.emplace_back(i, capacity);
        }
    }
    // The buffer grows one byte early: at append 31 the text and its terminator need exactly 32
    // bytes, yet the capacity already steps to 64. The steps are not plain doubling either, as 256
    // goes to 1024.
    const std::vector<std::pair<int, std::uint32_t>> expected = {
        {1, 32}, {31, 64}, {63, 128}, {127, 256}, {255, 1024}, {1023, 2049}};
    EXPECT_EQ(grown, expected);
    EXPECT_EQ(s.GetLength(), 1100u);
}

TEST(TvStringEx, AssignmentFirstAllocation) {
    // Small sizes are rounded up, and 31 characters already take 64 as they do when appending.
    // From 1022 on the capacity is the length plus 2: 1023 gives 1025 and 5000 gives 5002.
    const std::pair<std::size_t, std::uint32_t> kCases[] = {
        {0, 32}, {30, 32}, {31, 64}, {200, 256}, {1022, 1024}, {1023, 1025}, {5000, 5002}};
    for (const auto& [length, capacity] : kCases) {
        SCOPED_TRACE(length);
        const std::string text(length, 'a');
        TvStringEx s(text.c_str());
        EXPECT_EQ(s.GetCapacity(), capacity);
    }
}

struct CompareCase {
    const char* name;
    const char* a; // nullptr: no buffer
    const char* b;
    std::uint32_t count;
    std::uint32_t start;
    int expected;
};

TEST(TvStringEx, Compare) {
    const CompareCase kCases[] = {
        {"empty against no buffer", "", nullptr, 0, 0, 0},
        {"no buffer against text", nullptr, "a", 0, 0, -1},
        {"text against empty", "a", "", 0, 0, 1},
        {"abc abd", "abc", "abd", 0, 0, -1},
        {"abc ab", "abc", "ab", 0, 0, 1},
        {"ab abc", "ab", "abc", 0, 0, -1},
        {"equal", "h\xC3\xA9", "h\xC3\xA9", 0, 0, 0},
        {"case-sensitive", "a", "B", 0, 0, 1},
        {"unsigned 16-bit values", "\xE2\x82\xAC", "\xC3\xA9", 0, 0, 1},
        {"count limits", "abcX", "abcY", 3, 0, 0},
        {"start",
         "xx\xC3\xA9"
         "bc",
         "\xC3\xA9"
         "bc",
         0, 2, 0},
        {"start past the end", "ab", "a", 0, 5, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Compares with -1, 0 and 1 exactly, so a result that merely has the right sign fails.
        EXPECT_EQ(Make(c.a).Compare(Make(c.b), c.count, c.start), c.expected);
    }
}

TEST(TvStringEx, CompareNoCase) {
    // Folding goes beyond ASCII, to accented Latin and Greek letters. In the last row start 1 and
    // count 2 leave "0X" against "0x", which are equal.
    const CompareCase kCases[] = {
        {"ascii", "HeLLo", "hello", 0, 0, 0},
        {"latin-1", "\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", 0, 0, 0},
        {"greek", "\xCE\xA3", "\xCF\x83", 0, 0, 0},
        {"order after folding", "b", "A", 0, 0, 1},
        {"shorter first", "AB", "abc", 0, 0, -1},
        {"null against null", nullptr, nullptr, 0, 0, 0},
        {"null against empty", nullptr, "", 0, 0, 0},
        {"empty against null", "", nullptr, 0, 0, 0},
        {"null against text", nullptr, "a", 0, 0, -1},
        {"empty against text", "", "a", 0, 0, -1},
        {"text against null", "a", nullptr, 0, 0, 1},
        {"count and start", "x0XZ", "0xa", 2, 1, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Make(c.a).CompareNoCase(Make(c.b), c.count, c.start), c.expected);
    }
}

TEST(TvStringEx, EqualsAndOperators) {
    TvStringEx s("Yes");
    EXPECT_TRUE(s.Equals("Yes"));
    EXPECT_FALSE(s.Equals("yes"));
    EXPECT_TRUE(s == "Yes");
    EXPECT_TRUE(s == TvStringEx("Yes"));
    EXPECT_TRUE(TvStringEx("B") < TvStringEx("a"));
    EXPECT_EQ(Text(TvStringEx("ab") + TvStringEx("cd") + "ef"), "abcdef");
    // The duplicate "a" is dropped only if equal strings also hash alike.
    std::unordered_set<TvStringEx> set{TvStringEx("a"), TvStringEx("a"), TvStringEx("b")};
    EXPECT_EQ(set.size(), 2u);
    // The view is 7 bytes long, but the text ends at its embedded zero.
    EXPECT_EQ(TvStringEx(std::string_view("abc\0def", 7)).View(), "abc");
}

// Both from and expected count characters, not bytes; -1 means not found.
struct FindCase {
    const char* name;
    const char* text;
    const char* sub;
    std::uint32_t from;
    std::int32_t expected;
};

TEST(TvStringEx, Find) {
    // An empty sub is not found, where std::string::find would return 0. In the last row the match
    // is at character 2 although it begins at byte 4.
    const FindCase kCases[] = {
        {"found", "hello", "lo", 0, 3},
        {"missing", "hello", "x", 0, -1},
        {"at from", "hello", "l", 3, 3},
        {"longer than the rest", "hello", "lo", 4, -1},
        {"from at the end", "hello", "o", 5, -1},
        {"empty sub", "hello", "", 0, -1},
        {"no buffer", nullptr, "a", 0, -1},
        {"character index", "h\xC3\xA9llo", "llo", 0, 2},
        {"multi-byte sub", "a\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC", 2, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Make(c.text).Find(TvStringEx(c.sub), c.from), c.expected);
    }
}

TEST(TvStringEx, ReverseFind) {
    const TvStringEx hello("hello");
    EXPECT_EQ(hello.ReverseFind('l'), 3);
    // The second argument is where the backward search starts: from 2 it finds the "l" there, and
    // from 1 it sees just "e" and "h". A start at or past the length finds nothing instead of
    // being cut to the last character.
    EXPECT_EQ(hello.ReverseFind(u'l', 2), 2);
    EXPECT_EQ(hello.ReverseFind('l', 1), -1);
    EXPECT_EQ(hello.ReverseFind('l', 5), -1);
    EXPECT_EQ(hello.ReverseFind('z'), -1);
    EXPECT_EQ(TvStringEx("a\xC3\xA9/b").ReverseFind('/'), 2);
    EXPECT_EQ(TvStringEx("a\xC3\xA9/b").ReverseFind(char16_t(0xE9)), 1);
    EXPECT_EQ(TvStringEx().ReverseFind('a'), -1);
}

TEST(TvStringEx, SubstringsCountCharacters) {
    const TvStringEx s("h\xC3\xA9llo");
    EXPECT_EQ(Text(s.Left(2)), "h\xC3\xA9");
    EXPECT_EQ(Text(s.Left(0)), "");
    EXPECT_EQ(Text(s.Mid(1)), "\xC3\xA9llo");
    EXPECT_EQ(Text(s.Mid(1, 3)), "\xC3\xA9ll");
    EXPECT_EQ(Text(s.Mid(3, 100)), "lo");
    EXPECT_TRUE(s.Mid(6, 1).IsEmpty());
    TvStringEx part;
    // The count is in characters, so 2 copies three bytes here. A count beyond the text stops at
    // its terminator, and a null source empties the string.
    part.AssignChars("h\xC3\xA9llo", 2);
    EXPECT_EQ(Text(part), "h\xC3\xA9");
    part.AssignChars("ab", 10);
    EXPECT_EQ(Text(part), "ab");
    part.AssignChars(nullptr, 3);
    EXPECT_TRUE(part.IsEmpty());
}

struct SetAtCase {
    const char* name;
    const char* text;
    std::uint32_t index;
    TvChar c;
    bool ok;
    const char* result;
};

TEST(TvStringEx, SetAt) {
    // The new character may need more or fewer bytes than the old, so the tail has to move: U+00E9
    // in "hello" grows 5 bytes to 6. Writing zero cuts the text there. An index equal to the
    // length is refused and doesn't append.
    const SetAtCase kCases[] = {
        {"same size in place", "hello", 1, u'a', true, "hallo"},
        {"wider", "hello", 1, 0xE9, true, "h\xC3\xA9llo"},
        {"narrower", "h\xC3\xA9llo", 1, u'e', true, "hello"},
        {"three bytes over two", "h\xC3\xA9llo", 1, 0x20AC, true,
         "h\xE2\x82\xAC"
         "llo"},
        {"zero ends the text", "hello", 2, 0, true, "he"},
        {"zero over two bytes", "h\xC3\xA9llo", 1, 0, true, "h"},
        {"index at the end", "hello", 5, u'x', false, "hello"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TvStringEx s(c.text);
        EXPECT_EQ(s.SetAt(c.index, c.c), c.ok);
        EXPECT_EQ(Text(s), c.result);
        // Compares the length with a fresh count, to catch one left over from before the edit.
        EXPECT_EQ(s.GetLength(), Utf8CountChars(c.result));
    }
    TvStringEx none;
    EXPECT_FALSE(none.SetAt(0, u'a'));
}

TEST(TvStringEx, OwnTextAsSource) {
    TvStringEx s("abcdef");
    s.Assign(s);
    s.Assign(s.GetString());
    EXPECT_EQ(Text(s), "abcdef");
    // Source and destination overlap, so the text has to be moved down within the buffer without
    // being overwritten first.
    s.Assign(s.GetString() + 2);
    EXPECT_EQ(Text(s), "cdef");
    s.Append(s);
    EXPECT_EQ(Text(s), "cdefcdef");
    const std::string big(60, 'z');
    s = big.c_str();
    s.Append(s.GetString() + 30); // the append grows the buffer under its own source
    EXPECT_EQ(Text(s), big + std::string(30, 'z'));
    // The argument is the string's own text, so it must be read before the result replaces it. Its
    // 90 bytes and the two brackets make 92.
    ASSERT_TRUE(s.Format("<%s>", s.GetString()));
    EXPECT_EQ(s.GetByteLength(), 92u);
}

TEST(TvStringEx, AppendForms) {
    TvStringEx s;
    // An unsigned number is appended in decimal and a bool as 1 or 0, so the digits end in "10"
    // after 4294967295.
    s.Append("a")
        .Append('b')
        .Append(char16_t(0x20AC))
        .Append(4294967295u)
        .Append(true)
        .Append(false);
    EXPECT_EQ(Text(s), "ab\xE2\x82\xAC"
                       "429496729510");
    s.Empty();
    // Hex output is upper case with fixed width: two digits for a byte, four for a word, so 0x05
    // keeps its leading zero.
    s.AppendHexByte(0x05).AppendHexByte(0xAF).AppendHexWord(0x12CD);
    EXPECT_EQ(Text(s), "05AF12CD");
    s.Empty();
    s.Append(u"\u00E9x").Append(TvStringEx("y")).Append(static_cast<const char*>(nullptr));
    EXPECT_EQ(Text(s), "\xC3\xA9xy");
    EXPECT_EQ(s.GetLength(), 3u);
}

TEST(TvStringEx, FormatReplacesOrEmpties) {
    TvStringEx s("old");
    EXPECT_TRUE(s.Format("%d-%s", 42, "x"));
    EXPECT_EQ(Text(s), "42-x");
    // A result that is too long isn't cut short: the call fails and the old text is lost as well.
    // The limit lies between 1020 and 1030 characters.
    const std::string tooLong(1030, 'q');
    EXPECT_FALSE(s.Format("%s", tooLong.c_str()));
    EXPECT_TRUE(s.IsEmpty());
    const std::string fits(1020, 'q');
    EXPECT_TRUE(s.Format("%s", fits.c_str()));
    EXPECT_EQ(s.GetLength(), 1020u);
}

TEST(TvStringEx, WideConversionRoundTrip) {
    // The surrogate pair counts as two characters and each half is stored as three bytes: 1 + 3 +
    // 3 + 2 makes the 9 bytes expected below.
    const char16_t wide[] = {u'a', 0xD83D, 0xDE00, 0xE9, 0};
    TvStringEx s(wide);
    EXPECT_EQ(s.GetLength(), 4u);
    EXPECT_EQ(s.GetByteLength(), 9u);
    char16_t* back = s.ToWide();
    EXPECT_EQ(std::u16string(back), std::u16string(wide));
    TvStringEx::FreeWide(back);
    // An empty string also yields a terminated buffer, and it is released with FreeWide like the
    // other.
    char16_t* empty = TvStringEx().ToWide();
    EXPECT_EQ(empty[0], 0);
    TvStringEx::FreeWide(empty);
}

TEST(TvStringEx, GetBufferRecountsOnTheNextQuery) {
    TvStringEx s;
    char* p = s.GetBuffer(10);
    // Room for 10 bytes means a capacity of at least 11, because the terminator comes on top.
    ASSERT_GE(s.GetCapacity(), 11u);
    std::strcpy(p, "h\xC3\xA9");
    EXPECT_EQ(s.GetLength(), 2u);
    EXPECT_EQ(s.GetByteLength(), 3u);
    // A caller that fills every byte never makes a query scan past the buffer.
    p = s.GetBuffer(0);
    std::memset(p, 'x', s.GetCapacity());
    // With no terminator left in the buffer, the last byte is given up for one, so the text is one
    // byte shorter than the capacity.
    EXPECT_EQ(s.GetByteLength(), s.GetCapacity() - 1);
    p = s.GetBuffer(100);
    EXPECT_GE(s.GetCapacity(), 101u);
    // Growing the buffer keeps the text and its terminator, so the pointer can be read as a C
    // string straight away.
    EXPECT_EQ(std::string(p).size(), s.GetByteLength());
}

// Appends count only what they add when they can; the result must equal a full recount.
TEST(TvStringEx, CachedLengthsFollowEveryWrite) {
    const std::vector<std::vector<const char*>> kAppends = {
        {"ab\xE2", "\x82\xAC", "c"},   // an append completes a cut sequence
        {"a\x80", "b", "\xC3\xA9"},    // the count stopped early and stays there
        {"ab", "\x80\x63", "d"},       // an append brings the first non-character
        {"", "\xC3\xA9", "x", "\xF0"}, // ends in a cut four-byte lead
    };
    for (const auto& parts : kAppends) {
        TvStringEx s;
        std::string all;
        // Each append is checked at once, not just the final text. In the first row the string
        // ends in a cut sequence after one part and holds three characters in five bytes after the
        // second.
        for (const char* p : parts) {
            s.Append(p);
            all += p;
            SCOPED_TRACE(all);
            EXPECT_EQ(s.GetLength(), Utf8CountChars(all.c_str()));
            // The byte length covers all bytes, even those behind the point where the character
            // count stopped.
            EXPECT_EQ(s.GetByteLength(), all.size());
            for (std::uint32_t i = 0; i <= s.GetLength(); ++i)
                EXPECT_EQ(s.GetAt(i), TvStringEx(all.c_str()).GetAt(i)) << i;
        }
    }
    TvStringEx ascii("abc");
    // Queries while the text is plain ASCII, where character and byte positions coincide. If the
    // next GetAt(1) still relied on that, it would land on byte 0xA9 instead of the second
    // character, 0xE8.
    EXPECT_EQ(ascii.GetAt(1), u'b');
    std::strcpy(ascii.GetBuffer(0), "\xC3\xA9\xC3\xA8");
    EXPECT_EQ(ascii.GetAt(1), 0xE8); // indexing sees the write behind the cached lengths
    EXPECT_EQ(std::string(ascii.Mid(1).View()), "\xC3\xA8");
}

TEST(TvStringEx, FillAndEmpty) {
    TvStringEx s;
    EXPECT_TRUE(s.Fill(0x20AC, 3));
    EXPECT_EQ(Text(s), "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
    // A count of zero is a success that empties the string, not a call without effect.
    EXPECT_TRUE(s.Fill(u'a', 0));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(TvStringEx, ToUInt) {
    // Reads decimal unless 0x leads, so "010" is 10 and not octal 8. Parsing stops at the first
    // character that doesn't fit, and a value too large stays at the maximum: 4294967296 gives
    // 0xFFFFFFFF.
    const std::pair<const char*, std::uint32_t> kCases[] = {
        {"", 0},
        {"123", 123},
        {"0x1F", 31},
        {"0X1f", 31},
        {"12abc", 12},
        {"abc", 0},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu},
        {"-1", 0xFFFFFFFFu},
        {"  7", 7},
        {"0x", 0},
        {"010", 10},
    };
    for (const auto& [text, value] : kCases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TvStringEx(text).ToUInt(), value);
    }
    EXPECT_EQ(TvStringEx().ToUInt(), 0u);
}

TEST(TvStringEx, ToBool) {
    // Just these exact spellings are true. Case and trailing blanks count, so "yes" and "Yes " are
    // false, as is any other number such as "2".
    for (const char* yes : {"True", "Yes", "Y", "T", "1"})
        EXPECT_TRUE(TvStringEx(yes).ToBool()) << yes;
    for (const char* no : {"true", "yes", "False", "No", "N", "F", "0", "", "2", "Yes "})
        EXPECT_FALSE(TvStringEx(no).ToBool()) << no;
    EXPECT_FALSE(TvStringEx().ToBool());
}

TEST(TvStringEx, ParseHex) {
    // Stricter than ToUInt: one wrong character or a ninth digit makes the whole result 0, so "1G"
    // gives 0 and not 1. The prefixes 0x, x and # and a final h don't count as digits. A result of
    // 0 can't be told from a failed parse.
    const std::pair<const char*, std::uint32_t> kCases[] = {
        {"0x1F", 31},
        {"0X1f", 31},
        {"#1f", 31},
        {"1Fh", 31},
        {"1f", 31},
        {"123456789", 0},
        {"1G", 0},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"0x12345678", 0x12345678u},
        {"", 0},
        {"0x", 0},
        {"#af", 0xAF},
        {"1Fhx", 0},
        {"zz", 0},
        {"xa1", 0xA1},
        {"h", 0},
        {"ff\xC3\xA9", 0},
    };
    for (const auto& [text, value] : kCases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TvStringEx(text).ParseHex(), value);
    }
}

// Malformed text of every kind through every index-based operation: no crash, no read or write
// outside the buffer (the sanitizer build checks), and the cached lengths stay consistent.
TEST(TvStringEx, MalformedTextIsHandledSafely) {
    const char* kTexts[] = {
        "ab\x80\x63\x64",
        "ab\xE2\x82",
        "\xF0\x9F\x98\x80x",
        "\xF8\x88\x80\x80\x80y",
        "\xFC\x84\x80\x80\x80\x80z",
        "x\xFE\xFF",
        "\xC3",
        "a\xF0",
    };
    std::mt19937 rng(7);
    std::vector<std::string> texts(std::begin(kTexts), std::end(kTexts));
    for (int i = 0; i < 300; ++i) {
        // Up to eleven bytes, each from 1 to 255. Zero is left out because it would end the C
        // string early.
        std::string t(rng() % 12, ' ');
        for (char& c : t)
            c = static_cast<char>(rng() % 255 + 1);
        texts.push_back(t);
    }
    for (const auto& t : texts) {
        TvStringEx s(t.c_str());
        const std::uint32_t n = s.GetLength();
        ASSERT_LE(n, s.GetByteLength());
        // Goes two steps past the last character, to n and n + 1. The results are ignored, as the
        // calls are made for their memory accesses.
        for (std::uint32_t i = 0; i <= n + 1; ++i) {
            s.GetAt(i);
            s.Left(i);
            s.Mid(i, 2);
            s.ReverseFind(u'a', static_cast<std::int32_t>(i));
            s.Find(TvStringEx("\xC3\xA9"), i);
        }
        s.CompareNoCase(TvStringEx(t.c_str()), 0, 1);
        EXPECT_EQ(s.Compare(TvStringEx(t.c_str())), 0);
        char16_t* w = s.ToWide();
        TvStringEx::FreeWide(w);
        s.ParseHex();
        TvStringEx edited(t.c_str());
        for (std::uint32_t i = 0; i < n; ++i)
            edited.SetAt(i, static_cast<TvChar>(0x7F0 + i));
        EXPECT_EQ(edited.GetLength(), Utf8CountChars(edited.CStr()));
    }
}

} // namespace
