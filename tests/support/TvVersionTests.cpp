/*
 * Checks a version number packed into 32 bits: the major number in the top byte, minor and
 * sub-minor in four bits each, then a byte for the build and one for the letter. Parsing and
 * formatting are tested against tables through that packed form, and a last test runs text through
 * both. Unpack splits a value into fields, so that a failure names the field that differs.
 */
#include "support/TvVersion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Fields {
    int major, minor, subMinor, build;
    char letter;
};

Fields Unpack(std::uint32_t v) {
    return {VersionMajor(v), VersionMinor(v), VersionSubMinor(v), VersionBuild(v),
            static_cast<char>(VersionLetter(v))};
}

bool operator==(const Fields& a, const Fields& b) {
    return a.major == b.major && a.minor == b.minor && a.subMinor == b.subMinor &&
           a.build == b.build && a.letter == b.letter;
}

// A zero letter is printed as '0', since a raw zero character would be invisible in the failure
// message.
std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << f.major << "." << f.minor << "." << f.subMinor << "." << f.build << " '"
              << (f.letter ? f.letter : '0') << "'";
}

TEST(TvVersion, PackPlacesFieldsAndFoldsTheLetter) {
    // Reading 0x01300562 from the left gives major 01, minor 3, sub-minor 0, build 05 and letter
    // 62, which is "b". Characters just outside the letters, such as "!" and "{", are stored as 0.
    EXPECT_EQ(PackVersion(1, 3, 0, 5, 'b'), 0x01300562u);
    EXPECT_EQ(PackVersion(1, 3, 0, 5, 'B'), 0x01300562u);
    EXPECT_EQ(PackVersion(255, 9, 9, 255, 'z'), 0xFF99FF7Au);
    EXPECT_EQ(PackVersion(1, 0, 0, 0, '!'), 0x01000000u);
    EXPECT_EQ(PackVersion(1, 0, 0, 0, '{'), 0x01000000u);
    EXPECT_EQ(PackVersion(0, 16, 0, 0, 0), 0x01000000u); // unmasked: spills into the major
}

struct ParseCase {
    const char* text;
    Fields fields;
};

TEST(TvVersion, Parse) {
    const ParseCase kCases[] = {
        {"1.2.3.4", {1, 0, 2, 3, 'd'}},
        {"1.30", {1, 3, 0, 0, 0}},
        {"1.30a", {1, 3, 0, 0, 'a'}},
        {"1.3a", {1, 3, 0, 0, 'a'}},
        {"1.30.5b", {1, 3, 0, 5, 'b'}},
        {"1.30.5B", {1, 3, 0, 5, 'b'}},
        {"2.1.3", {2, 1, 3, 0, 0}},
        {"2.1.3c", {2, 1, 3, 0, 'c'}},
        {"1.15.2.0", {1, 1, 5, 2, 0}},
        {"1.2.3.30", {1, 0, 2, 3, 0}},         // 0x60 + 30 is no letter
        {"1.2.3.2147483647", {1, 0, 2, 3, 0}}, // the letter byte wraps, it never overflows
        {"1.2.3.99999999999", {1, 0, 2, 3, 0}},
        {"1.2.3.-2147483648", {1, 0, 2, 3, 0}},
        {"1.30.5!", {1, 3, 0, 5, 0}},
        {"3", {3, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0}},
        {"garbage", {0, 0, 0, 0, 0}},
        {"99999999999999999999.1", {255, 1, 0, 0, 0}},
        {"-1.2.3", {255, 2, 3, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Unpack(ParseVersion(c.text)), c.fields);
    }
    EXPECT_EQ(ParseVersion(nullptr), 0u);
}

struct FormatCase {
    Fields fields;
    int mode;
    const char* text;
};

TEST(TvVersion, Format) {
    // The modes differ in when a build of 0 is written: mode 0 drops it, mode 4 keeps it only
    // before a letter, and modes 1 and 2 always write it. Minor and sub-minor form two digits, so
    // 0 and 3 print as "03".
    const FormatCase kCases[] = {
        {{1, 3, 0, 0, 0}, 0, "1.30"},
        {{1, 3, 0, 0, 0}, 4, "1.30"},
        {{1, 3, 0, 0, 0}, 2, "1.30.0"},
        {{1, 3, 0, 0, 'a'}, 0, "1.30a"},
        {{1, 3, 0, 0, 'a'}, 4, "1.30.0a"},
        {{1, 3, 0, 0, 'a'}, 2, "1.30.0a"},
        {{1, 0, 3, 0, 0}, 4, "1.03"}, // the program version 1.3.0.0
        {{1, 3, 0, 5, 0}, 0, "1.30.5"},
        {{1, 3, 0, 5, 'b'}, 4, "1.30.5b"},
        {{0, 0, 0, 0, 0}, 0, "0.00"},
        {{1, 3, 0, 0, 0}, 1, "1.30.0"},
        {{12, 3, 4, 0, 0}, 0, "12.34"},
        {{255, 3, 4, 0, 'q'}, 0, "255.34q"},
        {{255, 9, 9, 255, 'z'}, 2, "255.99.255z"},
    };
    for (const auto& c : kCases) {
        const auto& f = c.fields;
        const std::uint32_t v = PackVersion(f.major, f.minor, f.subMinor, f.build, f.letter);
        SCOPED_TRACE(testing::Message() << f << " mode " << c.mode);
        // The longest case, "255.99.255z", needs 11 characters and the terminator.
        char out[kTvVersionTextSize];
        FormatVersion(v, c.mode, out);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(std::string(FormatVersion(v, c.mode).View()), c.text);
    }
}

TEST(TvVersion, FullTextParsesBack) {
    // These texts already have the form the full mode writes, with a two-digit minor and an
    // explicit build. "1.3a" would parse but come back as "1.30.0a".
    for (const char* text : {"1.30.5b", "2.13.0", "0.01.7z"}) {
        const std::uint32_t v = ParseVersion(text);
        EXPECT_STREQ(FormatVersion(v, kTvVersionFull).CStr(), text);
    }
}

} // namespace
