// The command line of qst-control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/QSTUtilityStartOptions.h"

namespace {

struct Parsed {
    bool ok;
    QSTUtilityStartOptions options;
    std::string error;
};

// Takes the words after the program name and puts that name in front, since the parser expects a
// full argv whose count includes it. The vector is a copy, so the caller's list stays as it was.
Parsed Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "qst-control");
    Parsed p;
    p.ok =
        QSTUtilityParseStartOptions(static_cast<int>(args.size()), args.data(), p.options, p.error);
    return p;
}

TEST(QSTUtilityStartOptions, OptionsAndPaths) {
    // Paths and options may be mixed. The paths keep their order, and the empty word is dropped
    // rather than taken as a path.
    const Parsed p = Parse({"--midi=jack", "a.qst", "--jack-server=studio", "--verbose",
                            "--simulate=pellor", "", "b.qst"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.midi, "jack");
    EXPECT_EQ(p.options.jackServer, "studio");
    EXPECT_EQ(p.options.simulate, kModelPellor);
    EXPECT_TRUE(p.options.verbose);
    EXPECT_FALSE(p.options.help || p.options.version);
    EXPECT_EQ(p.options.paths, (std::vector<std::string>{"a.qst", "b.qst"}));
}

TEST(QSTUtilityStartOptions, DoubleDashMakesEveryLaterWordAPath) {
    // After "--" even a valid option is a path, so midi keeps its empty default.
    const Parsed p = Parse({"--", "--midi=alsa", "-x.qst"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.midi, "");
    EXPECT_EQ(p.options.paths, (std::vector<std::string>{"--midi=alsa", "-x.qst"}));
}

TEST(QSTUtilityStartOptions, BadOptionsAreRefusedWithTheirName) {
    struct Case {
        const char* arg;
        const char* says;
    };
    // An option with an empty value is refused like one with a wrong value, and a lone "-" counts
    // as an unknown option, not as a path.
    const Case cases[] = {
        {"--midi=oss", "--midi takes alsa or jack"},
        {"--midi=", "--midi takes alsa or jack"},
        {"--simulate=other", "--simulate takes dravik or pellor"},
        {"--frobnicate", "unknown option \"--frobnicate\""},
        {"-", "unknown option \"-\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        const Parsed p = Parse({c.arg});
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.error, c.says);
    }
}

} // namespace
