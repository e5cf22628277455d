// The manual's source text: inline marks, blocks, and the messages for malformed input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/qst-manual/ManualSource.h"

namespace {

// A span flattened for comparison: the characters it covers stand in place of its offsets, so an
// expected value can be written by hand and a failed test is easier to trace.
struct SpanText {
    ManualSpan::Kind kind;
    std::string text;
    std::string target;
    // Compares kind, text and target member by member; the vector comparison in InlineMarks needs
    // it.
    bool operator==(const SpanText&) const = default;
};

// Cuts each span out of the parsed text, not the source, so the offsets count after the marks are
// gone. `end` is exclusive: in "Yes or No" the italic span runs from 7 to 9 and gives "No". The
// parser's order is kept, and the comparison depends on it.
std::vector<SpanText> Spans(const ManualText& t) {
    std::vector<SpanText> out;
    for (const ManualSpan& s : t.spans)
        out.push_back({s.kind, t.text.substr(s.start, s.end - s.start), s.target});
    return out;
}

// `text` is what remains once the marks are taken out; `spans` must list the spans in the parser's
// order, an inner one before the one around it, as "code inside bold" shows.
struct InlineCase {
    const char* name;
    const char* source;
    const char* text;
    std::vector<SpanText> spans;
};

TEST(ManualSource, InlineMarks) {
    // clang-format off
    const InlineCase cases[] = {
        {"plain", "Save the patch.", "Save the patch.", {}},
        {"bold and italic",
         "**Yes** or *No*", "Yes or No",
         {{ManualSpan::kBold, "Yes", ""}, {ManualSpan::kItalic, "No", ""}}},
        {"code inside bold",
         "**run `qstctl`**", "run qstctl",
         {{ManualSpan::kCode, "qstctl", ""}, {ManualSpan::kBold, "run qstctl", ""}}},
        {"a lone star stays", "all *.qst files", "all *.qst files", {}},
        {"escaped star", "Untitled.qst\\*", "Untitled.qst*", {}},
        {"code keeps stars and bars", "`a*b|c`", "a*b|c", {{ManualSpan::kCode, "a*b|c", ""}}},
        {"link inside the manual",
         "see [Troubleshooting](#troubleshooting).", "see Troubleshooting.",
         {{ManualSpan::kLink, "Troubleshooting", "#troubleshooting"}}},
        {"unclosed link is text", "[not a link", "[not a link", {}},
        {"UTF-8 kept", "File → Open", "File → Open", {}},
    };
    // clang-format on
    for (const InlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ManualText text = ParseManualInline(c.source);
        EXPECT_EQ(text.text, c.text);
        EXPECT_EQ(Spans(text), c.spans);
    }
}

// One source holds a block of each kind tested here, directly under one another without blank
// lines, so it also checks that each block ends where the next begins.
TEST(ManualSource, BlocksOfAChapter) {
    const char* source = "---\n"
                         "title: QST Control User Manual\n"
                         "---\n"
                         "# Troubleshooting {#troubleshooting}\n"
                         "## The editor says \"No device\"\n"
                         "A paragraph\n"
                         "on two lines.\n"
                         "- an item\n"
                         "  continued\n"
                         "2. second step\n"
                         "> **Tip:** a note\n"
                         "| Option | Meaning |\n"
                         "|--------|------------------------|\n"
                         "| `--midi=alsa|jack` | the MIDI system |\n"
                         "```\n"
                         "qstctl detect\n"
                         "```\n"
                         "![The Dravik](dravik-picture.png){width=80%}\n";
    ManualDocument document;
    std::string error;
    ASSERT_TRUE(ParseManual(source, document, error)) << error;
    EXPECT_EQ(document.front["title"], "QST Control User Manual");
    const std::vector<ManualBlock>& b = document.blocks;
    // Stops the test here on a wrong count, since the lines below index up to b[8].
    ASSERT_EQ(b.size(), 9u);
    EXPECT_EQ(b[0].anchor, "troubleshooting");
    EXPECT_EQ(b[1].level, 2);
    // Without a {#...} mark the anchor comes from the heading's words: lower case, hyphens for
    // spaces, quotation marks dropped.
    EXPECT_EQ(b[1].anchor, "the-editor-says-no-device");
    EXPECT_EQ(b[2].text.text, "A paragraph on two lines.");
    EXPECT_EQ(b[3].text.text, "an item continued");
    EXPECT_EQ(b[4].kind, ManualBlock::kNumbered);
    // The number written in the source is kept, though this is the first numbered item.
    EXPECT_EQ(b[4].number, 2);
    EXPECT_EQ(b[5].kind, ManualBlock::kNote);
    ASSERT_EQ(b[6].kind, ManualBlock::kTable);
    // The header and one data row; the rule between them is not counted as a row.
    ASSERT_EQ(b[6].rows.size(), 2u);
    // The bar inside the code mark does not split the cell.
    EXPECT_EQ(b[6].rows[1][0].text, "--midi=alsa|jack");
    ASSERT_EQ(b[6].columnShares.size(), 2u);
    // Column widths follow the dashes in the rule: 8 and 24 of 32, so the first column gets 0.25.
    EXPECT_NEAR(b[6].columnShares[0], 8.0 / 32.0, 1e-9);
    EXPECT_EQ(b[7].code, "qstctl detect");
    EXPECT_EQ(b[8].image, "dravik-picture.png");
    EXPECT_NEAR(b[8].widthShare, 0.8, 1e-9);
}

struct ErrorCase {
    const char* name;
    const char* source;
    const char* message;
};

TEST(ManualSource, MalformedSourcesNameTheLine) {
    const ErrorCase cases[] = {
        {"front matter never closed", "---\ntitle: x\n", "line 3: the front matter has no"},
        {"code block never closed", "# A\n```\ncode\n", "line 4: a code block has no closing"},
        {"row with too few cells", "| a | b |\n|---|---|\n| c |\n",
         "line 3: 1 cells in a table of 2"},
        {"table without rule", "| a |\n| b |\n", "line 2: the table's second row must be"},
        {"heading too deep", "#### deep\n", "line 1: headings are"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        ManualDocument document;
        std::string error;
        EXPECT_FALSE(ParseManual(c.source, document, error));
        // Only the start of the message has to match, so its ending may change without breaking
        // the cases.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

} // namespace
