// The --verbose option: which command lines ask for it, and the sink it adds on stderr.
#include "app/QSTUtilityVerboseTrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TvTrace.h"

TEST(VerboseTrace, WhichCommandLinesAskForIt) {
    struct Case {
        const char* name;
        std::vector<const char*> argv;
        bool verbose;
    };
    // Only an exact match after the program name counts: "--verbose=1" and "-v" do not ask for it,
    // and neither does argument 0.
    const Case kCases[] = {
        {"no options", {"qst-control"}, false},
        {"the option", {"qst-control", "--verbose"}, true},
        {"after a file", {"qst-control", "My Set.qst", "--verbose"}, true},
        {"only as the program name", {"--verbose"}, false},
        {"with a value", {"qstctl", "--verbose=1"}, false},
        {"short form is not it", {"qstctl", "-v"}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // These arrays have no closing null pointer, so the count alone must bound the search.
        EXPECT_EQ(QSTUtilityHasVerboseOption(static_cast<int>(c.argv.size()), c.argv.data()),
                  c.verbose);
    }
    // A null array gives false even with a positive count.
    EXPECT_FALSE(QSTUtilityHasVerboseOption(3, nullptr));
}

// The quiet case must run first, because tracing is state of the whole process and is still on
// when this test ends.
TEST(VerboseTrace, StartsOnceWithALineNamingTheProgram) {
    const char* quiet[] = {"qst-control"};
    EXPECT_FALSE(QSTUtilityStartVerboseTraceIfAsked(1, quiet, "qst-control"));
    EXPECT_FALSE(TvTraceIsOn());

    const char* asked[] = {"qst-control", "--verbose"};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(QSTUtilityStartVerboseTraceIfAsked(2, asked, "qst-control"));
    QSTUtilityStartVerboseTrace("qst-control"); // a second start adds nothing
    Trace("hello\n");
    const std::string err = testing::internal::GetCapturedStderr();
    // Comparing the complete output shows that the second start neither repeats the first line nor
    // doubles "hello".
    EXPECT_EQ(err, "qst-control 1.03: verbose trace on standard error\nhello\n");
    EXPECT_TRUE(TvTraceIsOn());
}
