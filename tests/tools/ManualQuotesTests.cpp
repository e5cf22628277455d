// The texts the manual quotes: found outside code wherever text stands, and held against the
// program's English texts (whole, one paragraph, without the access key's '&', placeholders
// standing for any text); the manual as shipped quotes only what the program shows.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/qst-manual/ManualQuotes.h"

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> QuotesOf(const std::string& source) {
    ManualDocument document;
    std::string error;
    EXPECT_TRUE(ParseManual(source, document, error)) << error;
    std::vector<std::string> texts;
    for (const ManualQuote& quote : ManualQuotedTexts(document))
        texts.push_back(quote.text);
    return texts;
}

TEST(ManualQuotes, QuotedTextsOutsideCodeWhereverTextStands) {
    const struct {
        const char* name;
        const char* source;
        std::vector<std::string> quotes;
    } cases[] = {
        {"two in a paragraph", "It says \"Yes\" or \"No\".\n", {"Yes", "No"}},
        {"a heading",
         "# The editor says \"Could not open help file.\"\n",
         {"Could not open help file."}},
        {"inside code they do not count", "Type `qst-control \"My Set.qst\"` there.\n", {}},
        {"a code block neither", "```\nqstctl set \"Bank Up\"\n```\n", {}},
        {"bold keeps them", "**\"Play\"** starts\n", {"Play"}},
        {"a table cell", "| a | b |\n|---|---|\n| \"Stop\" | stops |\n", {"Stop"}},
        {"an unclosed quote is none", "5\" of snow\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuotesOf(c.source), c.quotes);
    }
}

TEST(ManualQuotes, AQuoteIsTheProgramsWhenItShowsIt) {
    ManualProgramTexts program;
    std::string error;
    ASSERT_TRUE(program.Read("<E ID=\"A\" eng=\"Could not open help file.\"/>"
                             "<E ID=\"B\" eng=\"E&amp;xit\"/>"
                             "<E ID=\"C\" eng=\"First.[1][1]Second paragraph.\"/>"
                             "<E ID=\"D\" eng=\"Version: %s\"/>"
                             "<E ID=\"E\" eng=\"&quot;[1]&quot; already exists.\"/>"
                             "<E ID=\"F\" eng=\"Rock &amp;&amp; Roll [[live]]\"/>"
                             "<E ID=\"G\" eng=\"[1], firmware [2], simulated\"/>",
                             error))
        << error;
    const struct {
        const char* quote;
        bool shown;
    } cases[] = {
        {"Could not open help file.", true},
        {"Could not open help file", false}, // a part of a text is not what it shows
        {"Exit", true},                      // the access key's '&' is not shown
        {"E&xit", false},
        {"Second paragraph.", true},
        {"First.", true},
        {"First.Second paragraph.", false},
        {"Version: 1.03", true},
        {"Version: ", false}, // a placeholder stands for some text
        {"\"Gig.qst\" already exists.", true},
        {"Rock & Roll [live]", true},
        {"QST Pellor MkII, firmware 1.00, simulated", true},
        {"simulated", false},
        {"Playing", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(program.Shows(c.quote), c.shown) << c.quote;
    EXPECT_FALSE(ManualProgramTexts().Read("<TvStringBox/>", error));
}

// What the build checks: a manual that quoted messages the program does not show was shipped.
TEST(ManualQuotes, TheManualQuotesOnlyTheProgramsOwnTexts) {
    ManualProgramTexts program;
    std::string error;
    ASSERT_TRUE(
        program.Read(FileText(QST_SOURCE_DIR "/resources/strings/qst-control.eng.lang"), error))
        << error;
    ManualDocument manual;
    ASSERT_TRUE(
        ParseManual(FileText(QST_SOURCE_DIR "/resources/manual/user-manual.md"), manual, error))
        << error;
    const std::vector<ManualQuote> quotes = ManualQuotedTexts(manual);
    EXPECT_GT(quotes.size(), 10u);
    for (const ManualQuote& quote : quotes)
        EXPECT_TRUE(program.Shows(quote.text))
            << "line " << quote.line << ": \"" << quote.text << "\"";
}

} // namespace
