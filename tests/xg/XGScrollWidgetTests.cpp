// Scroll bars through the test window port: thumb geometry from visible and total, dragging
// past the ends, paging on the track, wheel and keys, and the held arrow button's repeat on the
// root's ticks.
#include <gtest/gtest.h>

#include "XGWidgetProbe.h"
#include "xg/XGRootWidget.h"
#include "xg/XGScrollButton.h"
#include "xg/XGScrollThumb.h"
#include "xg/XGScrollWidget.h"
#include "xg/XGWindowPortTest.h"

namespace {

constexpr XGColor kBack{240, 240, 240, 255};
constexpr XGColor kLine{20, 20, 20, 255};

// Every notification that climbs to the root lands in `notes`. A test that also makes `notes` the
// receiver of a child widget therefore logs each of that child's notifications twice, which is why
// some counts below are doubled.
class XGScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = port.GetRootWidget();
        port.ShowRoot();
        root->SetReceiver(&notes, 0);
    }

    // A bare thumb whose track is 16 x trackLength at (10, 10).
    XGScrollThumb* AddThumb(std::int32_t trackLength) {
        // The widget is handed over with a raw `new` and not deleted here. A test that wants it
        // gone before the port closes must take it out with RemoveChild and then delete it itself.
        auto* thumb = new XGScrollThumb(3, {10, 10, 26, 10 + trackLength}, kLine, kBack);
        root->AddChild(thumb, false);
        return thumb;
    }

    // A vertical bar 16 wide and 132 high at (100, 0): a 100-pixel track between the buttons.
    XGScrollWidget* AddBar() {
        // 132 less a square 16-pixel button at each end leaves the 100 pixels, so the thumb
        // arithmetic of the bare 100-pixel thumb holds for the bar as well.
        auto* bar = new XGScrollWidget(7, {100, 0, 116, 132}, kBack, kLine);
        root->AddChild(bar, false);
        return bar;
    }

    // Members are destroyed in reverse order of declaration, so this line has to stay above
    // `port`.
    XGNotifyLog notes; // outlives the port, which may notify while it closes
    XGWindowPortTest port{300, 300};
    XGRootWidget* root = nullptr;
};

} // namespace

TEST_F(XGScrollTest, ThumbLengthSpanAndPositionFollowVisibleAndTotal) {
    struct Case {
        const char* name;
        std::int32_t track, visible, total, value;
        std::int32_t length, span, position, maximum;
    };
    // Length is track * visible / total, but no less than the breadth of 16; span is the track
    // left over, at least 1; maximum is total - visible, at least 0. For 10 of 40 at 15: 100 * 10
    // / 40 = 25, span 75, position 15 * 75 / 30 = 37 after truncation. For 1 of 1000 the share
    // truncates to 0, so the length becomes 16 and the span 84. With nothing to scroll the thumb
    // fills the track and the value 5 still gives position 0.
    const Case cases[] = {
        {"10 of 40 at 15", 100, 10, 40, 15, 25, 75, 37, 30},
        {"at the end", 100, 10, 40, 30, 25, 75, 75, 30},
        {"tiny share keeps the breadth", 100, 1, 1000, 999, 16, 84, 84, 999},
        {"everything visible", 100, 40, 40, 5, 100, 1, 0, 0},
        {"more visible than there is", 100, 50, 40, 0, 100, 1, 0, 0},
        {"nothing at all", 100, 0, 0, 0, 100, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XGScrollThumb* thumb = AddThumb(c.track);
        thumb->Configure(c.visible, c.total, 1, 1);
        thumb->SetValue(c.value, 0, false);
        EXPECT_EQ(thumb->GetThumbLength(), c.length);
        EXPECT_EQ(thumb->GetSpan(), c.span);
        EXPECT_EQ(thumb->GetThumbPosition(), c.position);
        EXPECT_EQ(thumb->GetMaximum(), c.maximum);
        root->RemoveChild(thumb, false);
        delete thumb;
    }
}

TEST_F(XGScrollTest, ThumbDrawsTheTrackFrameAndTheInsetThumb) {
    XGScrollThumb* thumb = AddThumb(100);
    thumb->Configure(10, 40, 1, 1);
    // Drops what adding and configuring the thumb drew, so the exact counts below cover just the
    // redraw that SetValue is asked for.
    port.ClearDrawing();
    thumb->SetValue(15, 0, true);
    const auto fills = port.GetRecording().GetOps(XGDrawOp::Kind::FillRect);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].rect, (XGRect{0, 0, 16, 100}));
    EXPECT_EQ(fills[0].colour, kBack);
    // The recorded rect is local to the widget; AbsoluteRect adds the thumb's origin (10, 10).
    // Local {2, 39, 13, 59} thus becomes {12, 49, 23, 69}.
    EXPECT_EQ(fills[1].AbsoluteRect(), (XGRect{12, 49, 23, 69})) << "{2, 37+2, 16-3, 37+25-3}";
    EXPECT_EQ(fills[1].colour, kLine);
    const auto frames = port.GetRecording().GetOps(XGDrawOp::Kind::FrameRect);
    ASSERT_EQ(frames.size(), 1u);
    // Frame rects name the last pixel drawn on the right and bottom, so a 16 x 100 area is framed
    // by 15 and 99, whereas a fill takes 16 and 100.
    EXPECT_EQ(frames[0].rect, (XGRect{0, 0, 15, 99}));
}

TEST_F(XGScrollTest, DraggingPastTheEndsStopsAtTheLimitsAndTheThumbFollowsThePointer) {
    XGScrollThumb* thumb = AddThumb(100);
    thumb->Configure(10, 40, 1, 1);
    thumb->SetReceiver(&notes, 0);
    port.MouseDown({18, 20}); // on the thumb at the top
    EXPECT_TRUE(thumb->IsDragging());
    port.MouseMove({18, 30});
    EXPECT_EQ(thumb->GetThumbPosition(), 10) << "pixel for pixel";
    EXPECT_EQ(thumb->GetValue(), 4) << "30 * 10 / 75";
    port.MouseMove({18, 400}); // far below the track
    EXPECT_EQ(thumb->GetValue(), 30);
    EXPECT_EQ(thumb->GetThumbPosition(), 75);
    // Five pixels back from 400 move the thumb at once, from 75 to 70. Had the anchor stayed where
    // the button went down, 395 would still be far past the end and the thumb would not leave 75.
    port.MouseMove({18, 395});
    EXPECT_EQ(thumb->GetThumbPosition(), 70) << "the anchor moved with the pointer";
    port.MouseMove({18, -500});
    EXPECT_EQ(thumb->GetValue(), 0);
    EXPECT_EQ(thumb->GetThumbPosition(), 0);
    port.MouseUp({18, -500});
    EXPECT_FALSE(thumb->IsDragging());
    EXPECT_EQ(notes.Count(kXGNotifyTrackBegin), 2u) << "receiver and root";
    EXPECT_EQ(notes.Count(kXGNotifyTrackEnd), 2u);
}

// The steps run in order on one thumb, so each expected value builds on the one before, and moving
// a row changes all that follow. The two presses must stay ahead of the keys, because a press is
// what gives the thumb the focus. From 15, a page of 10 gives 25, then 15; two wheel notches of 2
// give 11. The last Page Down would reach 35 and stops at 30.
TEST_F(XGScrollTest, TrackPressesPageWheelAndKeysStepByTheirSteps) {
    XGScrollThumb* thumb = AddThumb(100);
    thumb->Configure(10, 40, 2, 10);
    thumb->SetValue(15, 0, false); // thumb at 37..62
    struct Step {
        const char* name;
        std::function<void()> act;
        std::int32_t value;
    };
    // clang-format off
    const Step steps[] = {
        {"press after the thumb", [&] { port.Click({18, 10 + 80}); }, 25},
        {"press before the thumb", [&] { port.Click({18, 10 + 5}); }, 15},
        {"wheel away from the user", [&] { port.Wheel({18, 20}, 2); }, 11},
        {"wheel towards the user", [&] { port.Wheel({18, 20}, -1); }, 13},
        {"Down", [&] { port.KeyDown(kXGKeyDown); }, 15},
        {"Up", [&] { port.KeyDown(kXGKeyUp); }, 13},
        {"minus", [&] { port.KeyDown(kXGKeyMinus); }, 15},
        {"Page Down", [&] { port.KeyDown(kXGKeyPageDown); }, 25},
        {"Page Down at the end", [&] { port.KeyDown(kXGKeyPageDown); }, 30},
        {"Page Up", [&] { port.KeyDown(kXGKeyPageUp); }, 20},
    };
    // clang-format on
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(thumb->GetValue(), s.value);
        // The position is derived again from the value with integer division, for example 25 * 75
        // / 30 = 62, so value and thumb cannot drift apart unnoticed.
        EXPECT_EQ(thumb->GetThumbPosition(), thumb->GetValue() * 75 / 30);
    }
    EXPECT_TRUE(thumb->HasFocus()) << "the press gave it the keys";
}

TEST_F(XGScrollTest, BarLaysOutButtonsAndTrackAndFollowsTheThumb) {
    XGScrollWidget* bar = AddBar();
    EXPECT_EQ(bar->GetBackButton()->GetFrame(), (XGRect{0, 0, 16, 16}));
    EXPECT_EQ(bar->GetBackButton()->GetDirection(), kXGArrowUp);
    EXPECT_EQ(bar->GetForwardButton()->GetFrame(), (XGRect{0, 116, 16, 132}));
    EXPECT_EQ(bar->GetThumb()->GetFrame(), (XGRect{0, 16, 16, 116}));
    EXPECT_EQ(bar->FindChildByID(XGScrollWidget::kThumbID, false), bar->GetThumb());

    // Wider than high, so the bar lays itself out horizontally: the same square buttons now sit
    // left and right, and the arrow directions change with them.
    auto* across = new XGScrollWidget(8, {0, 200, 150, 216}, kBack, kLine);
    root->AddChild(across, false);
    EXPECT_EQ(across->GetBackButton()->GetFrame(), (XGRect{0, 0, 16, 16}));
    EXPECT_EQ(across->GetBackButton()->GetDirection(), kXGArrowLeft);
    EXPECT_EQ(across->GetForwardButton()->GetFrame(), (XGRect{134, 0, 150, 16}));
    EXPECT_FALSE(across->GetThumb()->IsVertical());

    bar->SetScrollRange(10, 40, 3, 9);
    EXPECT_EQ(bar->GetScrollSteps().line, 3);
    EXPECT_EQ(bar->GetScrollSteps().page, 9);
    EXPECT_EQ(bar->GetMaximum(), 30);
    // The value travels both ways: the wheel acts on the thumb and the bar follows (two notches of
    // 3 make 6), while SetValueNotify below acts on the bar and the thumb follows. With length 25
    // and span 75, value 12 puts the thumb at 12 * 75 / 30 = 30.
    port.Wheel({108, 50}, -2); // over the thumb
    EXPECT_EQ(bar->GetThumb()->GetValue(), 6);
    EXPECT_EQ(bar->GetValue(), 6) << "linked";
    bar->SetValueNotify(12, true, false);
    EXPECT_EQ(bar->GetThumb()->GetValue(), 12);
    EXPECT_EQ(bar->GetThumb()->GetThumbPosition(), 30);
}

TEST_F(XGScrollTest, HoldingAButtonStepsAtOnceThenRepeatsOnTicksOnlyWhileHeld) {
    XGScrollWidget* bar = AddBar();
    bar->SetScrollRange(10, 40, 1, 5);
    bar->SetReceiver(&notes, 0);
    EXPECT_FALSE(root->HasTickWidgets());

    // Time is whatever the test passes to Tick, so the repeat runs without waiting. The loop
    // covers 10 to 1000 ms after the press; repeats come 110 ms apart from 510 on, and a sixth at
    // 1060 would fall after the release.
    std::uint32_t now = 5000;
    port.MouseDown({108, 125}); // the down button
    EXPECT_EQ(bar->GetValue(), 1) << "the immediate step";
    EXPECT_TRUE(root->HasTickWidgets());
    for (std::uint32_t held = 0; held < 1000; held += 10)
        port.Tick(now += 10);
    port.MouseUp({108, 125});
    EXPECT_FALSE(root->HasTickWidgets()) << "no ticks once released";
    EXPECT_EQ(bar->GetValue(), 6) << "the step plus five repeats: 510, 620, 730, 840, 950 ms";
    for (int i = 0; i < 50; ++i)
        port.Tick(now += 10);
    EXPECT_EQ(bar->GetValue(), 6);

    // The steps reach the bar's parent as kXGNotifyStepped, the value changes as
    // kXGNotifyValueChanged.
    EXPECT_EQ(notes.Count(kXGNotifyStepped), 2u * 6u) << "bar receiver and root";

    port.MouseDown({108, 5}); // the up button
    port.MouseUp({108, 5});
    EXPECT_EQ(bar->GetValue(), 5);
    // The value is already proven to step on a left press; here it matters that a right press
    // leaves no widget registered for ticks, since nothing would end the repeat.
    port.MouseDown({108, 5}, kXGButtonRight);
    EXPECT_FALSE(root->HasTickWidgets()) << "the right button is never captured: no repeat";
}
