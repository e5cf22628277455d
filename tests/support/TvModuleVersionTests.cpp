// The program's own version: product version a.b.c.d packed, and its start-up text.
#include <gtest/gtest.h>

#include "support/TvModuleVersion.h"
#include "support/TvVersion.h"

namespace {

TEST(TvModuleVersion, ProductVersionsPackAndPrintAsTheSplashShowsThem) {
    // The second number prints with two digits. A zero third number is dropped unless a letter
    // follows it: 1, 3, 0, 0 gives "1.03", but 1, 3, 0, 2 gives "1.03.0b".
    const struct {
        std::uint32_t a, b, c, d;
        const char* text;
    } kCases[] = {
        {1, 3, 0, 0, "1.03"},    {1, 3, 5, 0, "1.03.5"}, {2, 15, 3, 1, "2.15.3a"},
        {1, 3, 0, 2, "1.03.0b"}, {1, 3, 0, 26, "1.03"}, // the letter is d mod 26
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        const std::uint32_t v = PackProductVersion(c.a, c.b, c.c, c.d);
        EXPECT_STREQ(FormatVersion(v, kTvVersionDropZeroBuildNoLetter).CStr(), c.text);
    }
    // The second number, 15, is read back as two digits: minor 1 and sub-minor 5.
    const std::uint32_t v = PackProductVersion(2, 15, 3, 1);
    EXPECT_EQ(VersionMajor(v), 2);
    EXPECT_EQ(VersionMinor(v), 1);
    EXPECT_EQ(VersionSubMinor(v), 5);
    EXPECT_EQ(VersionBuild(v), 3);
    EXPECT_EQ(VersionLetter(v), 'a');
    // Pins the program's own version, so this text must change along with it.
    EXPECT_STREQ(FormatVersion(GetModuleVersion(), kTvVersionDropZeroBuildNoLetter).CStr(), "1.03");
}

} // namespace
