// Toggles and radio groups through the test window port: the frame chosen for each state and
// strip size, the press/release/outside rules, Space, and the radio group's value with its
// notifications kept inside the group.
#include <gtest/gtest.h>

#include "XGWidgetProbe.h"
#include "xg/XGImage.h"
#include "xg/XGImageRef.h"
#include "xg/XGRadioButtonWidget.h"
#include "xg/XGRadioWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGToggleWidget.h"
#include "xg/XGWindowPortTest.h"

namespace {

// A strip of frames, each 20 x 10, side by side.
XGImageRef Strip(std::int32_t frames) {
    // Four bytes per pixel, all 255, so every frame looks the same and tests tell frames apart by
    // the recorded index. For 4 frames the strip is 80 x 10 pixels, 3200 bytes.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(20 * frames * 10 * 4), 255);
    return XGImageRef::Adopt(XGImage::CreateImageFromPixels(
        std::move(pixels), 20 * frames, 10, false, 1, static_cast<std::uint32_t>(frames)));
}

class XGToggleTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = port.GetRootWidget();
        port.ShowRoot();
        root->SetReceiver(&notes, 0);
    }

    // The frame is given as left, top, right, bottom, so the toggle is 20 x 10, exactly one strip
    // frame, and points such as {15, 15} fall inside it. The toggle gets a raw image pointer, so
    // the reference stays in images for the rest of the test.
    XGToggleWidget* AddToggle(std::int32_t frames) {
        images.push_back(Strip(frames));
        auto* toggle = new XGToggleWidget(1, {10, 10, 30, 20}, images.back().Get());
        root->AddChild(toggle, false);
        return toggle;
    }

    // The frame the last redraw of the widget drew.
    std::int32_t DrawnFrame() {
        // The last picture counts, and -1 means that nothing was drawn, which cannot be mistaken
        // for frame 0.
        const auto ops = port.GetRecording().GetOps(XGDrawOp::Kind::DrawImage);
        return ops.empty() ? -1 : ops.back().frameIndex;
    }

    XGNotifyLog notes; // outlives the port, which may notify while it closes
    XGWindowPortTest port{200, 100};
    XGRootWidget* root = nullptr;
    std::vector<XGImageRef> images;
};

} // namespace

// Each row sets up one state on a fresh toggle and expects the same frame from the choice and from
// the drawing. Read together, the rows pair the frames as off/on: 0 and 1 plain, 2 and 3 pressed,
// 4 and 5 focused, with 6 for hover while off. A shorter strip falls back to what it has: with 2
// frames a press shows the opposite state, and with 5 frames focus on an on toggle still shows 1.
TEST_F(XGToggleTest, FrameByStateAndStripSize) {
    struct Case {
        const char* name;
        std::int32_t frames;
        bool on, pressed, hover, focused;
        std::int32_t frame;
    };
    const Case cases[] = {
        {"2 frames: off", 2, false, false, false, false, 0},
        {"2 frames: on", 2, true, false, false, false, 1},
        {"2 frames: pressed while off shows on", 2, false, true, false, false, 1},
        {"2 frames: pressed while on shows off", 2, true, true, false, false, 0},
        {"3 frames: pressed always 2", 3, true, true, false, false, 2},
        {"4 frames: pressed while on", 4, true, true, false, false, 3},
        {"6 frames: focused and off", 6, false, false, false, true, 4},
        {"6 frames: focused and on", 6, true, false, false, true, 5},
        {"6 frames: hover needs 8", 6, true, false, true, false, 1},
        {"5 frames: no focus frames", 5, true, false, false, true, 1},
        {"8 frames: hover over focus", 8, false, false, true, true, 6},
        {"8 frames: pressed over hover", 8, true, true, true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XGToggleWidget* toggle = AddToggle(c.frames);
        toggle->SetValue(c.on ? 1 : 0, 0, false);
        if (c.focused)
            toggle->SetFocus(true, false);
        // Hover and press come from real pointer events at a point inside the toggle, not from
        // setters, so the port's routing is exercised too.
        if (c.hover)
            port.MouseMove({15, 15});
        if (c.pressed)
            port.MouseDown({15, 15});
        EXPECT_EQ(toggle->ChooseFrame(), c.frame);
        // Setting up the state may already have drawn the toggle, so the recording is emptied to
        // make the frame read below come from this Redraw.
        port.ClearDrawing();
        toggle->Redraw();
        EXPECT_EQ(DrawnFrame(), c.frame);
        // Releasing outside ends the press without a flip, and moving away ends the hover, so the
        // next case starts clean although its toggle lies at the same place.
        port.MouseUp({150, 90});
        port.MouseMove({150, 90});
        // The toggle leaves the tree before it is deleted, so the root keeps no pointer to it.
        root->RemoveChild(toggle, false);
        delete toggle;
    }
}

TEST_F(XGToggleTest, ReleaseInsideFlipsReleaseOutsideChangesNothing) {
    XGToggleWidget* toggle = AddToggle(4);
    port.MouseDown({15, 15});
    EXPECT_TRUE(toggle->IsPressed());
    // A press follows the pointer while the button is held: it is dropped outside the toggle and
    // restored on return. The final release at {100, 50} is outside, so the value stays 0 and
    // nothing is committed.
    port.MouseMove({100, 50});
    EXPECT_FALSE(toggle->IsPressed()) << "dragged out";
    port.MouseMove({20, 12});
    EXPECT_TRUE(toggle->IsPressed()) << "back in";
    port.MouseMove({100, 50});
    port.MouseUp({100, 50});
    EXPECT_EQ(toggle->GetValue(), 0);
    EXPECT_EQ(notes.Count(kXGNotifyCommitted), 0u);

    port.Click({15, 15});
    EXPECT_EQ(toggle->GetValue(), 1);
    port.Click({15, 15});
    EXPECT_EQ(toggle->GetValue(), 0);
    // One commit for each of the two flips, 0 to 1 and 1 to 0, and none from the abandoned press
    // before them.
    EXPECT_EQ(notes.Count(kXGNotifyCommitted), 2u);
    EXPECT_TRUE(toggle->IsHovered()) << "the pointer is still over it";

    // The double click acts as another press, and the separate release below completes it, taking
    // the value from 0 to 1. Fast clicking therefore loses no flip.
    port.DoubleClick({15, 15}); // a second click
    port.MouseUp({15, 15});
    EXPECT_EQ(toggle->GetValue(), 1);
}

TEST_F(XGToggleTest, SpaceFlipsOnReleaseOnlyWhenPressedHere) {
    XGToggleWidget* toggle = AddToggle(4);
    toggle->SetFocus(true, false);
    port.KeyUp(kXGKeySpace);
    EXPECT_EQ(toggle->GetValue(), 0) << "a release without its press";
    port.KeyDown(kXGKeySpace);
    // A held key repeats. The repeat must neither flip the toggle nor count as a second press,
    // which the single commit below confirms.
    port.KeyDown(kXGKeySpace, 0, true);
    EXPECT_TRUE(toggle->IsPressed());
    // Frame 2 is pressed while off in a 4-frame strip. No Redraw is called here, so the press
    // itself must have redrawn the toggle.
    EXPECT_EQ(DrawnFrame(), 2);
    port.KeyUp(kXGKeySpace);
    EXPECT_EQ(toggle->GetValue(), 1);
    EXPECT_FALSE(toggle->IsPressed());
    EXPECT_EQ(notes.Count(kXGNotifyCommitted), 1u);

    port.KeyDown(kXGKeySpace);
    toggle->SetFocus(false, true);
    EXPECT_FALSE(toggle->IsPressed()) << "focus loss takes the press back";
    // Focus returns before the key is released, so the release does reach the toggle. It must
    // still leave the value at 1, because the press ended when the focus was lost.
    toggle->SetFocus(true, false);
    port.KeyUp(kXGKeySpace);
    EXPECT_EQ(toggle->GetValue(), 1);
}

TEST_F(XGToggleTest, DisabledToggleDrawsAtHalfOpacityOverWhatLiesBehind) {
    auto* panel = new XGPanelWidget(9, XGRect{0, 0, 100, 50}, XGColor{1, 2, 3, 255}, nullptr);
    root->AddChild(panel, false);
    images.push_back(Strip(2));
    // A child's frame is relative to its parent. The panel starts at 0,0, so window points and
    // toggle points still agree.
    auto* toggle = new XGToggleWidget(1, {10, 10, 30, 20}, images.back().Get());
    panel->AddChild(toggle, false);
    toggle->SetEnabled(false, false);
    port.ClearDrawing();
    toggle->Redraw();
    const auto fills = port.GetRecording().GetOps(XGDrawOp::Kind::FillRect);
    // A half transparent picture drawn over its own earlier drawing would grow denser with each
    // redraw, so the panel's fill has to come first.
    ASSERT_FALSE(fills.empty()) << "the panel behind is repainted first";
    EXPECT_EQ(fills[0].colour, (XGColor{1, 2, 3, 255}));
    const auto pictures = port.GetRecording().GetOps(XGDrawOp::Kind::DrawImage);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_FLOAT_EQ(pictures[0].opacity, 0.5f);
    EXPECT_EQ(port.GetRecording().CountOps(XGDrawOp::Kind::DrawText), 0u) << "no label";

    toggle->GetLabel().SetText("Hold", false);
    port.ClearDrawing();
    toggle->Redraw();
    const auto labels = port.GetRecording().GetOps(XGDrawOp::Kind::DrawText);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, "Hold");
    // Integer division gives an alpha of 85 for the label, a different dimming from the picture's
    // 0.5.
    EXPECT_EQ(labels[0].colour.alpha, 255 / 3) << "dimmed with the toggle";
    port.Click({15, 15});
    EXPECT_EQ(toggle->GetValue(), 0);
}

// ---- Radio groups ------------------------------------------------------------------------------

class XGRadioTest : public XGToggleTest {
protected:
    void SetUp() override {
        // The base set-up must run first, since it fetches the root that the group is added to.
        XGToggleTest::SetUp();
        images.push_back(Strip(6));
        group = new XGRadioWidget(50, {10, 10, 110, 30}, XGColor{0, 0, 0, 0}, nullptr);
        root->AddChild(group, false);
        // Button positions are relative to the group at 10,10. In window coordinates the buttons
        // cover x 10 to 30, 40 to 60 and 70 to 90, with y 10 to 20, and they share one 6-frame
        // strip.
        for (std::int32_t i = 0; i < 3; ++i)
            group->AddButton({i * 30, 0}, images.back().Get(), false);
        group->SetValue(0, 0, false);
        // Receivers on the buttons and the group see everything; the root only what bubbles.
        group->SetReceiver(&groupNotes, 0);
    }

    XGRadioWidget* group = nullptr;
    XGNotifyLog groupNotes;
};

TEST_F(XGRadioTest, ButtonsAreBuiltFromTheImageWithRadioIdsAndTheGroupTakesTheFocus) {
    ASSERT_EQ(group->GetButtonCount(), 3);
    XGRadioButtonWidget* second = group->GetButton(1);
    EXPECT_EQ(second->GetID(), XGFourCC("RAD1"));
    // The size comes from one frame of the strip, 20 x 10, placed at the given 30,0.
    EXPECT_EQ(second->GetFrame(), (XGRect{30, 0, 50, 10}));
    EXPECT_EQ(group->GetMaximum(), 2);
    EXPECT_FALSE(second->HasFlags(kXGFlagFocusable));
    port.Click({45, 15});
    EXPECT_TRUE(group->HasFocus());
    // The button cannot take focus itself, so frame 5 shows that it looks at its group's focus. An
    // off toggle with focus would show 4, but an off radio button stays at 0.
    EXPECT_EQ(second->ChooseFrame(), 5) << "on, and its group has the focus";
    EXPECT_EQ(group->GetButton(0)->ChooseFrame(), 0) << "off buttons show no focus";
}

TEST_F(XGRadioTest, ClickingAnotherButtonChoosesItAndOnlyTheGroupReports) {
    port.Click({75, 15}); // the third button
    EXPECT_EQ(group->GetValue(), 2);
    EXPECT_EQ(group->GetButton(2)->GetValue(), 1);
    EXPECT_EQ(group->GetButton(0)->GetValue(), 0);
    EXPECT_EQ(group->GetChildAt(group->GetChildCount() - 1), group->GetButton(2))
        << "the button that is on is drawn on top";
    ASSERT_EQ(notes.Count(kXGNotifyCommitted), 1u);
    EXPECT_EQ(notes.Count(kXGNotifyValueChanged), 0u) << "the buttons' changes stay inside";
    for (const auto& e : notes.entries) {
        if (e.code == kXGNotifyCommitted) {
            EXPECT_EQ(e.sender, group);
        }
    }
    // The group's own receiver gets the commit as well as the root, so handling it at the group
    // does not stop it from bubbling.
    EXPECT_EQ(groupNotes.Count(kXGNotifyCommitted), 1u);

    notes.entries.clear();
    port.Click({75, 15}); // already on
    EXPECT_EQ(group->GetValue(), 2);
    EXPECT_EQ(notes.Count(kXGNotifyCommitted), 0u);
    EXPECT_FALSE(group->GetButton(2)->IsPressed());
}

TEST_F(XGRadioTest, OutOfRangeValuesAreIgnoredAndKeysStep) {
    group->SetValue(1, 0, false);
    // Values outside 0 to 2 are dropped, not clamped. Clamping would have turned 5 into 2 and -1
    // into 0, but the value stays 1.
    group->SetValue(5, kXGNotifyCommitted, true);
    group->SetValue(-1, kXGNotifyCommitted, true);
    EXPECT_EQ(group->GetValue(), 1);
    EXPECT_EQ(group->GetButton(1)->GetValue(), 1);

    group->SetFocus(true, false);
    notes.entries.clear();
    struct Step {
        std::uint32_t key;
        std::int32_t value;
    };
    // Starting from 1, the steps stop at both ends without wrapping: Right at 2 and Left at 0
    // change nothing. That leaves four real changes out of six keys.
    for (const Step& s : {Step{kXGKeyDown, 2}, Step{kXGKeyRight, 2}, Step{kXGKeyMinus, 1},
                          Step{kXGKeyPageUp, 0}, Step{kXGKeyLeft, 0}, Step{kXGKeyEquals, 1}}) {
        port.KeyDown(s.key);
        EXPECT_EQ(group->GetValue(), s.value) << "key " << s.key;
    }
    EXPECT_EQ(notes.Count(kXGNotifyCommitted), 4u) << "one per change";
}

TEST_F(XGRadioTest, APressInAHitAreaSwitchesOnItsButtonOrKeepsTheOneThatIsOn) {
    // The group's lower half, below its buttons, belongs to the second and third buttons.
    group->AddHitArea({0, 12, 99, 19}, {1, 2});
    // The area is relative to the group, so {90, 25} becomes 80,15, inside it but below the
    // buttons.
    port.Click({90, 25});
    EXPECT_EQ(group->GetValue(), 1) << "the first of the area's buttons";
    EXPECT_EQ(notes.Count(kXGNotifyCommitted), 1u);
    group->SetValue(2, 0, false);
    port.Click({20, 25});
    EXPECT_EQ(group->GetValue(), 2) << "the one that is on stays on";
    port.Click({35, 15}); // between the first two buttons: in no area
    EXPECT_EQ(group->GetValue(), 2);
    group->SetValue(0, 0, false);
    port.Click({90, 25}, kXGButtonRight);
    EXPECT_EQ(group->GetValue(), 0) << "only the left button presses";
    group->GetButton(1)->SetEnabled(false, false);
    // The area does not pass on to its next button either: the third is enabled, yet the value
    // stays 0.
    port.Click({90, 25});
    EXPECT_EQ(group->GetValue(), 0) << "a disabled button is not switched on from its area";
}
