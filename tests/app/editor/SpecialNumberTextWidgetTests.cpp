// The rows' number field through the test port: digits typed while focused, their commit one
// second later on the tick clock, focus loss, F2 and the keys a focused field ignores.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/editor/SpecialNumberTextWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGWindowPortTest.h"

namespace {

const XGFontDesc kFont = XGMakeFontDesc("Verdana", kXGFontFamilySans, 0);

// Prints the value as a plain integer, dropping any fraction, so the text assertions compare
// strings such as "12". The unnamed flag has no effect on the output.
void FormatInteger(float value, bool, char* buffer) {
    std::snprintf(buffer, kXGFormatBufferSize, "%d", static_cast<int>(value));
}

// Every notification from the field, with the value it carried then.
class FieldLog : public XGWidget::INotifyReceiver {
public:
    // The value is read back from the sender at the moment of the notification, so an entry holds
    // what the field made of the digits after clamping, not the digits typed. Other notification
    // codes are dropped, which lets the tests compare the whole list exactly.
    void OnNotify(std::uint32_t code, XGWidget* sender, std::int32_t, std::uint32_t) override {
        if (code == kXGNotifyCommitted || code == kXGNotifyValueChanged)
            events.push_back((code == kXGNotifyCommitted ? "commit " : "show ") +
                             std::to_string(sender->GetValue()));
    }
    std::vector<std::string> events;
};

class SpecialNumberTest : public ::testing::Test {
protected:
    void SetUp() override {
        port.ShowRoot();
        root = port.GetRootWidget();
        field = NewField(1, {10, 10, 40, 24}, 0, 127);
        other = NewField(2, {50, 10, 80, 24}, 0, 127);
        // The log is attached after NewField has set the range, and to this field alone, so
        // neither setup nor the second field can add entries.
        field->SetReceiver(&log, 0);
    }
    SpecialNumberTextWidget* NewField(std::uint32_t id, const XGRect& frame, std::int32_t minimum,
                                      std::int32_t maximum) {
        auto* w = new SpecialNumberTextWidget(id, frame, {255, 255, 255, 255}, kFont,
                                              {0, 0, 0, 255});
        w->SetFormatter(FormatInteger);
        root->AddChild(w, false);
        w->SetRange(minimum, maximum, false);
        return w;
    }
    // The log is emptied after the focus change, so whatever taking the focus may notify stays out
    // of the expected lists.
    void Focus(XGWidget* w) {
        w->SetFocus(true, false);
        log.events.clear();
    }
    // Ticks every 10 ms from `from` up to and including `to`, as the port's timer does.
    void TickUntil(std::uint32_t from, std::uint32_t to) {
        // Equal bounds give exactly one tick: TickUntil(0, 0) ticks once, at 0.
        for (std::uint32_t ms = from; ms <= to; ms += 10)
            port.Tick(ms);
    }

    XGWindowPortTest port{200, 100};
    XGRootWidget* root = nullptr;
    SpecialNumberTextWidget* field = nullptr;
    SpecialNumberTextWidget* other = nullptr;
    FieldLog log;
};

} // namespace

TEST_F(SpecialNumberTest, DigitsShowAtOnceAndCommitOnceASecondAfterTheLast) {
    struct Case {
        const char* name;
        std::int32_t minimum, maximum;
        std::vector<std::uint32_t> keys;
        std::vector<std::string> events;
    };
    // The expected values follow the number typed so far, clamped: 2, 20, then 200 shown as 127.
    // With the range 1 to 16, the digit 0 is shown as 1.
    const Case cases[] = {
        {"1 then 2", 0, 127, {kXGKey0 + 1, kXGKey0 + 2}, {"show 1", "show 12", "commit 12"}},
        {"2, 0, 0 clamps to the range", 0, 127, {kXGKey0 + 2, kXGKey0, kXGKey0},
         {"show 2", "show 20", "show 127", "commit 127"}},
        {"keypad digits", 0, 127, {kXGKeyPad0 + 4, kXGKeyPad0 + 2}, {"show 4", "show 42",
                                                                     "commit 42"}},
        {"a channel below its minimum", 1, 16, {kXGKey0}, {"show 1", "commit 1"}},
        // Every digit shows, also when the range keeps the value where it was.
        {"four nines", 0, 127, std::vector<std::uint32_t>(4, kXGKey9),
         {"show 9", "show 99", "show 127", "show 127", "commit 127"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One field serves all cases, so range and value are reset without notifying. The starting
        // value, 5 or 64, lies inside the range and differs from the first value each case shows.
        field->SetRange(c.minimum, c.maximum, false);
        field->SetValue(c.minimum == 1 ? 5 : 64, 0, false);
        Focus(field);
        for (std::uint32_t key : c.keys) {
            port.KeyDown(key);
            TickUntil(0, 0); // no clock yet: only the first tick after a digit starts it
        }
        EXPECT_TRUE(field->HasPendingDigits());
        EXPECT_TRUE(root->IsTickRegistered(field));
        // The clock started at tick 0, and at 1000 the commit must still be outstanding. The
        // earliest tick here that may commit is 1010.
        TickUntil(10, 1000);
        EXPECT_EQ(log.events.back().rfind("commit", 0), std::string::npos)
            << "not before a second has passed";
        // Running well past the due time also proves that the commit comes once and is not
        // repeated by later ticks.
        TickUntil(1010, 3000);
        EXPECT_EQ(log.events, c.events);
        EXPECT_FALSE(field->HasPendingDigits());
        EXPECT_FALSE(root->IsTickRegistered(field)) << "no ticks while nothing is pending";
        // Dropping the focus lets the next case gain it afresh, with no state carried over from
        // this one.
        field->SetFocus(false, false);
    }
}

TEST_F(SpecialNumberTest, ManyDigitsSaturateInsteadOfOverflowing) {
    // The upper limit is the largest 32-bit signed value. Twenty nines would not fit even in 64
    // bits, so the number has to be limited while the digits accumulate, not only at the commit.
    // No tick is needed, since the value shows at once.
    field->SetRange(0, 2147483647, false);
    Focus(field);
    for (int i = 0; i < 20; ++i)
        port.KeyDown(kXGKey9);
    EXPECT_EQ(field->GetValue(), 2147483647);
}

TEST_F(SpecialNumberTest, TheSecondCountsFromTheFirstTickAfterTheLastDigit) {
    Focus(field);
    port.KeyDown(kXGKey0 + 1);
    TickUntil(100, 900);
    port.KeyDown(kXGKey0 + 2); // the clock starts again
    // The second digit's clock starts at tick 910, so 1900 is only 990 ms later. Counted from the
    // first digit's tick at 100, the commit would already have come in this stretch.
    TickUntil(910, 1900);
    EXPECT_EQ(log.events, (std::vector<std::string>{"show 1", "show 12"}));
    TickUntil(1910, 1930);
    EXPECT_EQ(log.events.back(), "commit 12");
    EXPECT_STREQ(field->GetText(), "12");
}

// Without a fresh start after the commit, the 1 would extend the 5 to 51 and show as 16, the top
// of the range.
TEST_F(SpecialNumberTest, DigitsAfterACommitStartANewNumber) {
    field->SetRange(1, 16, false);
    Focus(field);
    port.KeyDown(kXGKey0 + 5);
    TickUntil(0, 2000);
    port.KeyDown(kXGKey0 + 1);
    TickUntil(2010, 4000);
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"show 5", "commit 5", "show 1", "commit 1"}));
}

TEST_F(SpecialNumberTest, FocusLossDropsPendingDigitsAndCommitsNothing) {
    field->SetValue(64, 0, false);
    Focus(field);
    port.KeyDown(kXGKey0 + 1);
    port.KeyDown(kXGKey0 + 2);
    TickUntil(0, 500);
    port.Click({60, 15}); // the other field takes the focus
    ASSERT_TRUE(other->HasFocus());
    // The ticks run past 1010, when the commit would have been due, so a digit timer that survived
    // the focus loss would show up in the log.
    TickUntil(510, 3000);
    EXPECT_EQ(log.events, (std::vector<std::string>{"show 1", "show 12"}));
    EXPECT_EQ(field->GetValue(), 12) << "the shown value stays";
    EXPECT_FALSE(field->HasPendingDigits());
    EXPECT_FALSE(root->HasTickWidgets());
}

TEST_F(SpecialNumberTest, AFocusedFieldIgnoresStepKeysAndLetters) {
    // A value in the middle of the range leaves room both ways, so a step up or down could not be
    // hidden by clamping.
    field->SetValue(64, 0, false);
    Focus(field);
    for (std::uint32_t key : {kXGKeyUp, kXGKeyDown, kXGKeyPageUp, kXGKeyPageDown, kXGKeyEquals,
                              kXGKeyMinus, kXGKeyLeft, kXGKeyRight, kXGKeyA, kXGKeyReturn})
        port.KeyDown(key);
    EXPECT_EQ(field->GetValue(), 64);
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(root->HasTickWidgets());
    // Unfocused (keys sent straight to it), it steps like any number field.
    field->SetFocus(false, false);
    // Calling the handler directly bypasses the port's routing of keys to the focused widget,
    // which would not reach this field now.
    field->OnKeyDown(kXGKeyUp, 0, false);
    EXPECT_EQ(field->GetValue(), 65);
}

TEST_F(SpecialNumberTest, F2OpensTheEditBoxWithTheValue) {
    field->SetValue(42, 0, false);
    Focus(field);
    port.KeyDown(kXGKeyF2);
    ASSERT_EQ(port.GetTextEditWidget(), field);
    EXPECT_EQ(port.GetEditControlText(), "42");
    port.TypeInEdit("99.5");
    port.EndEditWithKey(kXGKeyReturn);
    // The fraction typed in the edit box is dropped: 99.5 becomes 99, within the range 0 to 127.
    EXPECT_EQ(field->GetValue(), 99);
    EXPECT_EQ(log.events.back(), "commit 99");
    // The edit box keeps focus loss from committing.
    port.KeyDown(kXGKeyF2);
    port.TypeInEdit("7");
    port.EndEditByFocusLoss();
    // The 7 is discarded when the box closes by focus loss, leaving the 99 committed before it.
    EXPECT_EQ(field->GetValue(), 99);
}

// The field is built on its own, with no root widget or port, so these are the constructor's
// results alone. Not committing on focus loss is what the focus tests above depend on.
TEST(SpecialNumberTextWidget, BuiltAsTheRowsNeedIt) {
    SpecialNumberTextWidget field(7, {0, 0, 30, 14}, {1, 2, 3, 255}, kFont, {4, 5, 6, 255});
    EXPECT_EQ(field.GetType(), kXGTypeNumberTextEdit);
    EXPECT_STREQ(field.GetText(), "");
    EXPECT_EQ(field.GetPixelSize(), 10u);
    EXPECT_EQ(field.GetBackgroundColor(), (XGColor{1, 2, 3, 255}));
    EXPECT_EQ(field.GetTextColor(), (XGColor{4, 5, 6, 255}));
    EXPECT_TRUE(field.HasFlags(kXGFlagFocusable | kXGFlagAcceptsWheel));
    EXPECT_FALSE(field.CommitsOnFocusLoss());
    EXPECT_EQ(field.GetImage(), nullptr);
    EXPECT_FALSE(field.HasPendingDigits());
}
