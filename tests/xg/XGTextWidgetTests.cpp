// Text widgets: layout (wrap, line breaks, the nine alignments, offset, baseline), drawing
// (background, focus frame, disabled text), the native edit through the test port, and the
// number field's value, keys, drag, wheel and typed text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "XGWidgetProbe.h"
#include "xg/XGDrawContextRecording.h"
#include "xg/XGNumberTextEditWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGTextEditWidget.h"
#include "xg/XGTextWidget.h"
#include "xg/XGWindowPortTest.h"

namespace {

const XGFontDesc kFont = XGMakeFontDesc("Verdana", kXGFontFamilySans, 0);
constexpr XGColor kInk{10, 20, 30, 255};
// Alpha 0: a fully transparent background for tests that do not look at the fill.
constexpr XGColor kNone{0, 0, 0, 0};

// One drawn piece of text and the point it was drawn at. The y of that point is the baseline, not
// the top of the line, so a first line at the top of a rect starting at 0 has y 10 with the ascent
// used here.
struct DrawnLine {
    std::string text;
    XGPoint at;
    // Compares text and point member by member, which lets whole vectors of lines be compared in a
    // single EXPECT_EQ.
    friend bool operator==(const DrawnLine&, const DrawnLine&) = default;
};

// GoogleTest finds this by argument lookup and prints a failing line as "cc"@0,23 instead of as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const DrawnLine& line) {
    return out << '"' << line.text << "\"@" << line.at.x << ',' << line.at.y;
}

// Ascent 10, descent 3, every character 10 pixels wide.
XGDrawContextRecording MetricContext() {
    XGDrawContextRecording context;
    // Fixed metrics make every expected position plain arithmetic, independent of installed fonts:
    // lines are 10 + 3 = 13 apart, so baselines from the top fall at 10, 23 and 36.
    context.SetTextMetrics(10, 3, 10);
    return context;
}

// Keeps the drawing order and ignores every other operation, so a comparison also proves that
// lines are drawn from top to bottom.
std::vector<DrawnLine> DrawnLines(const XGDrawContextRecording& context) {
    std::vector<DrawnLine> lines;
    for (const XGDrawOp& op : context.GetOps(XGDrawOp::Kind::DrawText))
        lines.push_back({op.text, op.point});
    return lines;
}

// The "edit " prefix makes the two forms tell themselves apart: a field holding 64 shows "64" but
// opens its editor with "edit 64". A test can thus see which form was asked for. The cast drops
// any fraction.
void FormatPlain(float value, bool forDisplay, char* buffer) {
    std::snprintf(buffer, kXGFormatBufferSize, forDisplay ? "%d" : "edit %d",
                  static_cast<int>(value));
}

} // namespace

// ---- Layout ------------------------------------------------------------------------------------

TEST(XGTextStyle, LayoutBreaksAndPlacesLines) {
    struct Case {
        const char* name;
        const char* text;
        std::uint8_t alignment;
        XGRect rect;
        std::vector<DrawnLine> lines;
    };
    // Breaks happen only with this flag; without it even a newline is passed on as an ordinary
    // character. The space at a wrap point is dropped, so "aa bb" is 50 wide and fits into 60, and
    // "cc" starts the next line without a leading blank. The block height leaves out the last
    // descent: two lines take 13 + 10 = 23, so in 40 pixels the middle starts at (40 - 23) / 2 =
    // 8, giving baselines 18 and 31, and the bottom starts at 17, giving 27 and 40.
    const std::uint8_t wrap = kXGAlignWordWrap;
    // clang-format off
    const Case cases[] = {
        {"fits on one line", "abc", 0, {0, 0, 100, 40}, {{"abc", {0, 10}}}},
        {"too wide without wrap stays one line",
         "abc def ghi", 0, {0, 0, 50, 40}, {{"abc def ghi", {0, 10}}}},
        {"a newline without wrap is a character",
         "ab\ncd", 0, {0, 0, 100, 40}, {{"ab\ncd", {0, 10}}}},
        {"three words of which two fit",
         "aa bb cc", wrap, {0, 0, 60, 40}, {{"aa bb", {0, 10}}, {"cc", {0, 23}}}},
        {"a newline always breaks",
         "ab\ncd", wrap, {0, 0, 100, 40}, {{"ab", {0, 10}}, {"cd", {0, 23}}}},
        {"a newline after a wrapped line",
         "aa bb cc\ndd", wrap, {0, 0, 60, 60},
         {{"aa bb", {0, 10}}, {"cc", {0, 23}}, {"dd", {0, 36}}}},
        {"a word wider than the rect keeps its own line",
         "a wordtoolong b", wrap, {0, 0, 50, 60},
         {{"a", {0, 10}}, {"wordtoolong", {0, 23}}, {"b", {0, 36}}}},
        {"two lines in the middle of 40 pixels",
         "ab\ncd", wrap | kXGAlignMiddle, {0, 0, 100, 40}, {{"ab", {0, 18}}, {"cd", {0, 31}}}},
        {"two lines at the bottom",
         "ab\ncd", wrap | kXGAlignBottom, {0, 0, 100, 40}, {{"ab", {0, 27}}, {"cd", {0, 40}}}},
        {"centred lines each on their own width",
         "aaaa\nbb", wrap | kXGAlignCentre, {10, 5, 110, 45},
         {{"aaaa", {40, 15}}, {"bb", {50, 28}}}},
        {"right-aligned wrapped lines",
         "aa bb cc", wrap | kXGAlignRight, {0, 0, 60, 40}, {{"aa bb", {10, 10}}, {"cc", {40, 23}}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XGDrawContextRecording context = MetricContext();
        XGTextStyle style(nullptr, c.text, kFont, 12, kInk);
        style.SetAlignment(c.alignment, false);
        // Layout returns the number of lines it made, which must agree with the number it drew.
        EXPECT_EQ(style.Layout(context, c.rect, true, true),
                  static_cast<std::int32_t>(c.lines.size()));
        EXPECT_EQ(DrawnLines(context), c.lines);
        const auto clips = context.GetOps(XGDrawOp::Kind::PushClipRect);
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(clips[0].rect, c.rect) << "lines are clipped to the rect";
        // Each clip that was pushed has been popped again; a leftover one would cut off whatever
        // is drawn next in the same context.
        EXPECT_EQ(context.GetClipDepth(), 0);
    }
}

TEST(XGTextStyle, NineAlignmentsAndTheOffset) {
    struct Case {
        std::uint8_t alignment;
        XGPoint at; // "abcd" is 40 wide, one line 10 high, in {0,0,100,40}
    };
    // The low hex digit places the text horizontally (0 left, 1 centre, 2 right), the high one
    // vertically (0 top, 1 middle, 2 bottom). For 0x11, x is (100 - 40) / 2 = 30 and the baseline
    // is (40 - 10) / 2 + 10 = 25.
    const Case cases[] = {
        {0x00, {0, 10}},  {0x01, {30, 10}}, {0x02, {60, 10}}, {0x10, {0, 25}},  {0x11, {30, 25}},
        {0x12, {60, 25}}, {0x20, {0, 40}},  {0x21, {30, 40}}, {0x22, {60, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        // The offset is added after the alignment and shifts all nine positions alike, so 0x11
        // with {9, -2} draws at {39, 23}. The zero offset covers the plain alignment.
        for (const XGPoint offset : {XGPoint{0, 0}, XGPoint{9, -2}}) {
            XGDrawContextRecording context = MetricContext();
            XGTextStyle style(nullptr, "abcd", kFont, 12, kInk);
            style.SetAlignment(c.alignment, false);
            style.SetTextOffset(offset.x, offset.y, false);
            style.Layout(context, {0, 0, 100, 40}, true, true);
            EXPECT_EQ(DrawnLines(context),
                      (std::vector<DrawnLine>{{"abcd", XGOffsetPoint(c.at, offset)}}));
        }
    }
}

TEST(XGTextStyle, NullTextMeasuresAndDrawsNothingAndTheFontIsSelected) {
    XGDrawContextRecording context = MetricContext();
    XGTextStyle style(nullptr, nullptr, kFont, 12, kInk);
    EXPECT_EQ(style.Layout(context, {0, 0, 100, 40}, true, true), 0);
    // With null text not even a font or a clip is recorded, although drawing was asked for.
    EXPECT_TRUE(context.GetOps().empty());

    style.SetText("x", false);
    // The third argument decides about drawing: with false the lines are still counted and the
    // font still selected, since measuring depends on it, but no text comes out.
    EXPECT_EQ(style.Layout(context, {0, 0, 100, 40}, false, true), 1);
    const auto fonts = context.GetOps(XGDrawOp::Kind::SetFont);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].font, kFont);
    EXPECT_EQ(fonts[0].pixelSize, 12);
    EXPECT_EQ(context.CountOps(XGDrawOp::Kind::DrawText), 0u) << "layout only";
}

// ---- Text widget drawing -----------------------------------------------------------------------

TEST(XGTextWidget, DrawsBackgroundTextAndFocusFrameDisabledTextAtAThirdOfItsAlpha) {
    XGWindowPortTest port(200, 100);
    port.ShowRoot();
    auto* text = new XGTextWidget(1, {10, 10, 110, 50}, "hello", kFont, 12, {10, 20, 30, 200},
                                  {250, 250, 250, 255}, nullptr);
    text->SetForegroundColor({255, 0, 0, 255}, false);
    text->SetFlags(kXGFlagFocusable, true);
    port.GetRootWidget()->AddChild(text, false);
    // Same metrics as MetricContext, set on the port's own recording because the widget draws
    // through the port.
    port.GetRecording().SetTextMetrics(10, 3, 10);

    struct Case {
        const char* name;
        bool enabled;
        bool focused;
        std::uint8_t textAlpha;
    };
    // The three cases share one widget, so each must set both the enabled and the focus state, or
    // it would inherit them from the case before. The disabled alpha is 200 / 3 = 66; the colour
    // channels stay as they are.
    for (const Case& c : {Case{"enabled", true, false, 200}, Case{"focused", true, true, 200},
                          Case{"disabled", false, false, 66}}) {
        SCOPED_TRACE(c.name);
        text->SetEnabled(c.enabled, false);
        text->SetFocus(c.focused, false);
        port.ClearDrawing();
        text->Redraw();
        const XGDrawContextRecording& drawn = port.GetRecording();
        const auto fills = drawn.GetOps(XGDrawOp::Kind::FillRect);
        // Stops the test here when nothing was filled, because the next lines index the first
        // entry.
        ASSERT_FALSE(fills.empty());
        EXPECT_EQ(fills[0].rect, (XGRect{0, 0, 100, 40}));
        EXPECT_EQ(fills[0].colour, (XGColor{250, 250, 250, 255}));
        const auto texts = drawn.GetOps(XGDrawOp::Kind::DrawText);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].colour, (XGColor{10, 20, 30, c.textAlpha}));
        const auto frames = drawn.GetOps(XGDrawOp::Kind::FrameRect);
        // The focus: a frame two pixels wide in the foreground colour.
        ASSERT_EQ(frames.size(), c.focused ? 2u : 0u);
        if (c.focused) {
            // Two nested one-pixel frames, the second inset by one on each side, make up the
            // two-pixel border. Right and bottom name the last pixel, hence 99 and 39 for a widget
            // of 100 x 40.
            EXPECT_EQ(frames[0].rect, (XGRect{0, 0, 99, 39}));
            EXPECT_EQ(frames[1].rect, (XGRect{1, 1, 98, 38}));
            EXPECT_EQ(frames[0].colour, (XGColor{255, 0, 0, 255}));
            EXPECT_EQ(frames[1].colour, (XGColor{255, 0, 0, 255}));
        }
    }
}

TEST(XGTextWidget, SettersRedrawOnlyWhenAsked) {
    XGWindowPortTest port(200, 100);
    port.ShowRoot();
    auto* text = new XGTextWidget(1, {10, 10, 110, 50}, "a", kFont, 12, kInk, kNone, nullptr);
    port.GetRootWidget()->AddChild(text, false);
    port.ClearDrawing();
    text->SetText("b", false);
    text->SetAlignment(0x11, false);
    text->SetTextOffset(1, 2, false);
    text->SetTextColor(kInk, false);
    // Four setters, each told not to redraw, must not have started a single draw.
    EXPECT_EQ(port.GetBeginDrawCount(), 0);
    // The argument points into the widget's own storage. A setter that released the old text
    // before copying the new one would read freed memory here.
    text->SetText(text->GetText(), true); // its own text: kept intact
    EXPECT_STREQ(text->GetText(), "b");
    text->SetText(nullptr, true);
    EXPECT_EQ(text->GetText(), nullptr);
    // One draw for each of the two calls that passed true. The presented rect is in window
    // coordinates, so it equals the widget's frame in the root.
    EXPECT_EQ(port.GetBeginDrawCount(), 2);
    EXPECT_EQ(port.GetPresentedRects().back(), (XGRect{10, 10, 110, 50}));
}

// ---- Text edit widget --------------------------------------------------------------------------

namespace {

class XGTextEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        port.ShowRoot();
        root = port.GetRootWidget();
        root->SetReceiver(&notes, 0);
    }
    // Returns the pointer with its own type, so callers can create, add and keep a derived widget
    // in one expression.
    template <class W> W* Add(W* widget) {
        root->AddChild(widget, false);
        return widget;
    }
    XGTextEditWidget* NewEdit(bool commitOnFocusLoss) {
        return Add(new XGTextEditWidget(3, {10, 10, 110, 30}, "before", kFont, 12, kInk,
                                        {255, 255, 255, 255}, nullptr, commitOnFocusLoss));
    }
    XGNumberTextEditWidget* NewNumber(std::int32_t minimum, std::int32_t maximum,
                                      std::int32_t value) {
        auto* number = Add(new XGNumberTextEditWidget(4, {10, 40, 60, 60}, "", kFont, 12, kInk,
                                                      {255, 255, 255, 255}, nullptr, false));
        // The formatter and the range go in before the value, because SetValue limits the value to
        // the range and shows it through the formatter. Clearing the log last keeps any
        // notifications from this set-up out of the tests' counts.
        number->SetFormatter(FormatPlain);
        number->SetRange(minimum, maximum, false);
        number->SetValue(value, 0, false);
        notes.entries.clear();
        return number;
    }

    XGWindowPortTest port{200, 100};
    XGRootWidget* root = nullptr;
    XGNotifyLog notes;
};

} // namespace

TEST_F(XGTextEditTest, DoubleClickEditsAndReturnCommits) {
    XGTextEditWidget* edit = NewEdit(false);
    EXPECT_EQ(edit->GetType(), kXGTypeTextEdit);
    EXPECT_TRUE(edit->HasFlags(kXGFlagFocusable));
    // Tried first, while no edit is open, so that a null edit widget proves that the right button
    // did nothing.
    port.DoubleClick({20, 20}, kXGButtonRight);
    EXPECT_EQ(port.GetTextEditWidget(), nullptr) << "only the left button edits";
    port.DoubleClick({20, 20});
    ASSERT_EQ(port.GetTextEditWidget(), edit);
    EXPECT_TRUE(edit->IsBeingEdited());
    EXPECT_EQ(port.GetEditControlText(), "before");
    EXPECT_EQ(edit->GetEditFrame(), (XGRect{10, 10, 110, 30}));

    notes.entries.clear();
    // TypeInEdit replaces the whole content of the control, so the second call leaves "after", not
    // "afafter". Each call sends one text-changed notification, which accounts for the two ahead
    // of the commit below.
    port.TypeInEdit("af");
    port.TypeInEdit("after");
    EXPECT_STREQ(edit->GetEditText(), "after");
    EXPECT_STREQ(edit->GetText(), "before") << "the display changes only on commit";
    port.EndEditWithKey(kXGKeyReturn);
    EXPECT_EQ(notes.Codes(),
              (std::vector<std::uint32_t>{kXGNotifyEditTextChanged, kXGNotifyEditTextChanged,
                                          kXGNotifyCommitted}));
    EXPECT_STREQ(edit->GetText(), "after");
    EXPECT_STREQ(edit->GetEditText(), "after");
    EXPECT_FALSE(edit->IsBeingEdited());
}

TEST_F(XGTextEditTest, TabEscapeAndFocusLossCommitOnlyWhenAskedTo) {
    struct Case {
        const char* name;
        bool commitOnFocusLoss;
        std::uint32_t key; // 0: focus loss
        bool commits;
    };
    // Return commits whatever the flag says. For the other three ways out the flag alone decides,
    // and Escape is no exception: with the flag set it commits like Tab does.
    const Case cases[] = {
        {"return always commits", false, kXGKeyReturn, true},
        {"escape discards", false, kXGKeyEscape, false},
        {"tab discards", false, kXGKeyTab, false},
        {"a click elsewhere discards", false, 0, false},
        {"escape commits", true, kXGKeyEscape, true},
        {"tab commits", true, kXGKeyTab, true},
        {"a click elsewhere commits", true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XGTextEditWidget* edit = NewEdit(c.commitOnFocusLoss);
        edit->BeginEdit();
        port.TypeInEdit("typed");
        notes.entries.clear();
        if (c.key)
            port.EndEditWithKey(c.key);
        else
            port.EndEditByFocusLoss();
        EXPECT_STREQ(edit->GetText(), c.commits ? "typed" : "before");
        EXPECT_STREQ(edit->GetEditText(), c.commits ? "typed" : "before")
            << "the edit text follows what is shown once the edit ends";
        EXPECT_EQ(notes.Count(kXGNotifyCommitted), c.commits ? 1u : 0u);
        EXPECT_EQ(port.GetTextEditWidget(), nullptr);
        // Each case adds a new widget with the same ID at the same place, so the old one has to
        // leave the tree and be deleted before the next round.
        root->RemoveChild(edit, false);
        delete edit;
    }
}

// The edit control must never call a widget that has left the tree (and may be deleted).
TEST_F(XGTextEditTest, RemovingTheEditedWidgetOrItsParentCancelsTheEdit) {
    for (const bool removeParent : {false, true}) {
        SCOPED_TRACE(removeParent ? "parent removed" : "widget removed");
        auto* panel = Add(new XGPanelWidget(9, XGRect{0, 0, 150, 80}, kNone, nullptr));
        auto* edit =
            new XGTextEditWidget(3, {10, 10, 110, 30}, "x", kFont, 12, kInk, kNone, nullptr, true);
        panel->AddChild(edit, false);
        edit->BeginEdit();
        ASSERT_EQ(port.GetTextEditWidget(), edit);
        // The port's count runs on across both rounds, so the test compares with the value just
        // before the removal instead of with 1.
        const std::int32_t cancelled = port.GetCancelledEditCount();
        // In the second round the edited widget itself stays in its panel and only the panel
        // leaves the root. The cancel must therefore look for the edited widget below the one that
        // is removed, not just compare the two.
        XGWidget* leaving = removeParent ? static_cast<XGWidget*>(panel) : edit;
        leaving->GetParent()->RemoveChild(leaving, true);
        delete leaving;
        // If only the edit widget was removed, the panel is still in the root and is cleaned up
        // here; in the other round `leaving` was the panel and is already deleted.
        if (!removeParent) {
            root->RemoveChild(panel, false);
            delete panel;
        }
        EXPECT_EQ(port.GetTextEditWidget(), nullptr);
        EXPECT_EQ(port.GetCancelledEditCount(), cancelled + 1);
        // By now the widget is deleted, so an edit control that still held its pointer would call
        // into freed memory.
        port.EndEditWithKey(kXGKeyReturn); // reaches nobody
    }
    // A widget deleted while its edit is open also takes the edit with it.
    XGTextEditWidget* edit = NewEdit(true);
    edit->BeginEdit();
    root->DeleteLater(edit);
    EXPECT_EQ(port.GetTextEditWidget(), nullptr);
}

TEST_F(XGTextEditTest, AReceiverThatDeletesTheWidgetOnCommitEndsTheEditSafely) {
    XGTextEditWidget* edit = NewEdit(false);
    // The receiver runs in the middle of the commit, while the port is still ending the edit. Code
    // that goes on after this notification must not touch the widget any more. Deleting only on
    // the commit code lets the text-changed notification from typing pass first.
    notes.onNotify = [&](const XGNotifyLog::Entry& e) {
        if (e.code == kXGNotifyCommitted)
            root->DeleteLater(e.sender);
    };
    edit->BeginEdit();
    port.TypeInEdit("gone");
    port.EndEditWithKey(kXGKeyReturn);
    // Searching the whole tree for the ID shows that the widget really left it, so the null edit
    // widget below is not merely the result of a normal end of editing.
    EXPECT_EQ(root->FindChildByID(3, true), nullptr);
    EXPECT_EQ(port.GetTextEditWidget(), nullptr);
}

// ---- Number field ------------------------------------------------------------------------------

TEST(XGNumberTextEditWidget, ParsesTypedNumbersAsTheCLibraryReadsThem) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Reading stops at the first character that does not belong to a number, and what was read so
    // far counts: "7abc" is 7, "abc" is 0. Fractions are cut towards zero, so -3.7 gives -3 and
    // not -4. Exponents work, leading blanks and tabs are skipped, and values outside 32 bits stop
    // at the nearest limit. The lowest limit is written as a subtraction because 2147483648 does
    // not fit an int.
    const Case cases[] = {
        {"12.9", 12},
        {"-3.7", -3},
        {"  +42", 42},
        {"1e2", 100},
        {"7abc", 7},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+-5", 0},
        {"nan", 0},
        {"99999999999", 2147483647},
        {"-1e12", -2147483647 - 1},
        {"0.999", 0},
        {"\t5", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(XGNumberTextEditWidget::ParseNumber(c.text), c.value);
    }
    EXPECT_EQ(XGNumberTextEditWidget::ParseNumber(nullptr), 0);
}

TEST_F(XGTextEditTest, NumberFieldCommitsTypedTextThroughTheEditControl) {
    struct Case {
        const char* typed;
        std::int32_t minimum;
        std::int32_t value;
    };
    // Typed text passes through ParseNumber and is then limited to the range: "300" becomes 127,
    // and "letters" becomes 0, which a minimum of 5 raises to 5. Unreadable text therefore
    // replaces the old 64 instead of keeping it.
    const Case cases[] = {
        {"12.9", 0, 12},
        {"letters", 0, 0},
        {"letters", 5, 5}, // 0 is below the range: the minimum
        {"300", 0, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        XGNumberTextEditWidget* number = NewNumber(c.minimum, 127, 64);
        EXPECT_STREQ(number->GetText(), "64");
        port.DoubleClick({20, 50});
        ASSERT_EQ(port.GetTextEditWidget(), number);
        EXPECT_EQ(port.GetEditControlText(), "edit 64") << "the editing form of the value";
        port.TypeInEdit(c.typed);
        notes.entries.clear();
        port.EndEditWithKey(kXGKeyReturn);
        EXPECT_EQ(number->GetValue(), c.value);
        EXPECT_EQ(notes.Count(kXGNotifyCommitted), 1u);
        // After the commit the text is the display form of the limited value, so neither the raw
        // input nor the "edit " prefix remains.
        EXPECT_EQ(std::string(number->GetText()), std::to_string(c.value));
        root->RemoveChild(number, false);
        delete number;
    }
}

// NewNumber builds the field without commit on focus loss, so Escape discards. The text must
// return to the display form "64", not to the "edit 64" the control was opened with.
TEST_F(XGTextEditTest, NumberFieldEscapeRestoresTheFormattedValue) {
    XGNumberTextEditWidget* number = NewNumber(0, 127, 64);
    port.DoubleClick({20, 50});
    port.TypeInEdit("99");
    port.EndEditWithKey(kXGKeyEscape);
    EXPECT_EQ(number->GetValue(), 64);
    EXPECT_STREQ(number->GetText(), "64");
    EXPECT_EQ(notes.Count(kXGNotifyCommitted), 0u);
}

TEST_F(XGTextEditTest, NumberFieldKeysStepAndAlwaysCommit) {
    struct Case {
        std::uint32_t key;
        std::int32_t value; // from 64, step 2, page step 10, range [0, 127]
    };
    // Up, Right and Equals add the step, Down, Left and Minus subtract it, and the page keys use
    // the page step. The letter A changes nothing, yet it is in the table because even such a key
    // sends the commit notification.
    const Case cases[] = {
        {kXGKeyUp, 66},     {kXGKeyRight, 66},    {kXGKeyEquals, 66},
        {kXGKeyDown, 62},   {kXGKeyLeft, 62},     {kXGKeyMinus, 62},
        {kXGKeyPageUp, 74}, {kXGKeyPageDown, 54}, {kXGKeyA, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        XGNumberTextEditWidget* number = NewNumber(0, 127, 64);
        number->SetSteps(2, 10);
        // The click gives the new field the focus so that the key reaches it. Its own mouse
        // notifications are then cleared, because the check below expects exactly one entry.
        port.Click({20, 50});
        notes.entries.clear();
        port.KeyDown(c.key);
        EXPECT_EQ(number->GetValue(), c.value);
        EXPECT_EQ(notes.Codes(), (std::vector<std::uint32_t>{kXGNotifyCommitted}));
        root->RemoveChild(number, false);
        delete number;
    }
    XGNumberTextEditWidget* top = NewNumber(0, 127, 127);
    port.Click({20, 50});
    notes.entries.clear();
    port.KeyDown(kXGKeyUp);
    EXPECT_EQ(top->GetValue(), 127);
    EXPECT_EQ(notes.Codes(), (std::vector<std::uint32_t>{kXGNotifyCommitted}))
        << "notification 3 is sent at the top of the range too";
}

TEST_F(XGTextEditTest, NumberFieldDragsWithItsDivisor) {
    struct Case {
        std::int32_t divisor;
        std::vector<std::int32_t> moves; // pointer y after each move, pressed at 50
        std::int32_t value;              // from 64
    };
    // Movement counts in thousandths: pixels * 1000 / divisor, with upwards positive. Five pixels
    // up with 1000 add 5; three pixels up with 500 add 3000 / 500 = 6. With 2000 the first pixel
    // yields 1000 / 2000 = 0, but its remainder is carried, so the second pixel completes 2000 and
    // adds 1.
    const Case cases[] = {
        {1000, {45}, 69},     {2000, {45}, 66}, // 5000 / 2000 = 2
        {2000, {49, 48}, 65}, // the first pixel gives 0 and is kept for the next move
        {1000, {55}, 59},     // downwards lowers
        {500, {47}, 70},      // 2 per pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        // A new field for each case starts at 64 and with no remainder carried over from the drag
        // before.
        XGNumberTextEditWidget* number = NewNumber(0, 127, 64);
        number->SetDragDivisors(c.divisor, 1000);
        port.MouseDown({20, 50});
        EXPECT_EQ(port.GetShownCursor(), kXGCursorVerticalResize);
        for (std::int32_t y : c.moves)
            port.MouseMove({20, y});
        // Releases at the last position of the drag, so the release itself adds no movement.
        port.MouseUp({20, c.moves.back()});
        EXPECT_EQ(number->GetValue(), c.value);
        // The press is reported before tracking begins, and the end of tracking comes last, after
        // all value changes, so a receiver can treat everything between as one gesture.
        EXPECT_EQ(notes.Codes().front(), kXGNotifyLeftDown);
        EXPECT_EQ(notes.Count(kXGNotifyTrackBegin), 1u);
        EXPECT_EQ(notes.Codes().back(), kXGNotifyTrackEnd);
        root->RemoveChild(number, false);
        delete number;
    }
}

TEST_F(XGTextEditTest, NumberFieldWheelStepsWithItsDivisor) {
    struct Case {
        std::int32_t divisor;
        std::vector<std::int32_t> notches;
        std::int32_t value; // from 64
    };
    // Same arithmetic as the drag, with a notch in place of a pixel: 1000 / 250 adds 4, while one
    // notch at 2000 adds nothing until a second completes it. A positive notch raises the number
    // here, whereas on a scroll thumb it lowers the value.
    const Case cases[] = {
        {1000, {1, 1, 1}, 67}, {1000, {-2}, 62}, {2000, {1}, 64}, // half a unit: nothing yet
        {2000, {1, 1}, 65}, // the two notches together make one
        {250, {1}, 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        XGNumberTextEditWidget* number = NewNumber(0, 127, 64);
        // The first divisor belongs to the drag and the second to the wheel, so only the wheel's
        // varies here.
        number->SetDragDivisors(1000, c.divisor);
        for (std::int32_t steps : c.notches)
            port.Wheel({20, 50}, steps);
        EXPECT_EQ(number->GetValue(), c.value);
        root->RemoveChild(number, false);
        delete number;
    }
}

TEST_F(XGTextEditTest, NumberFieldSetValueShowsTheValueAndAlwaysNotifies) {
    XGNumberTextEditWidget* number = NewNumber(0, 127, 64);
    auto* partner = Add(new XGNumberTextEditWidget(5, {100, 40, 150, 60}, "", kFont, 12, kInk,
                                                   kNone, nullptr, false));
    partner->SetFormatter(FormatPlain);
    partner->SetRange(0, 127, false);
    // The partner gets the same range beforehand, so it can show the mirrored 127 unchanged.
    number->SetLinked(partner);
    notes.entries.clear();
    // 200 is limited to 127 before it is shown, mirrored or reported, so both fields agree on the
    // limited value.
    number->SetValue(200, kXGNotifyValueChanged, true);
    EXPECT_EQ(number->GetValue(), 127);
    EXPECT_STREQ(number->GetText(), "127");
    EXPECT_STREQ(partner->GetText(), "127");
    // The partner reports its mirrored value as 4, then this widget its own 4.
    ASSERT_EQ(notes.entries.size(), 2u);
    EXPECT_EQ(notes.entries[0].sender, partner);
    EXPECT_EQ(notes.entries[0].code, kXGNotifyValueChanged);
    EXPECT_EQ(notes.entries[1].sender, number);
    notes.entries.clear();
    // The value is already 127, so this shows that the notification depends on the call and not on
    // a change.
    number->SetValue(127, kXGNotifyCommitted, false);
    EXPECT_EQ(notes.Count(kXGNotifyCommitted), 1u) << "sent also when nothing changed";
    notes.entries.clear();
    number->SetValue(3, 0, false);
    EXPECT_EQ(notes.Count(kXGNotifyCommitted) + notes.Count(kXGNotifyValueChanged), 1u)
        << "code 0: only the partner's mirror reports";
}
