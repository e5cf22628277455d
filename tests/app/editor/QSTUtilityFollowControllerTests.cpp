// Following the controller: a message the controller sends selects the row and button of the
// control that sends it and shows that button pressed for a moment; never while the user is in
// the middle of an edit, and not when following is turned off.
#include "EditorFixture.h"

#include <functional>

#include "app/QSTUtilityAppEvents.h"
#include "app/editor/SpecialNumberTextWidget.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGTextMenuWidget.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class FollowTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        MakeView();
        // Dravik rows: 0 Function 1 (11), 1 Function 2 (12), 2 Bank Up (1), 3 Bank Down (0),
        // 4 A (2), 5 B (3), ..., 14 Pedal Wah (13), 15 Pedal Vol (14).
        Hold({11, 1, 0, 2, 0, 0, {64, 127, 65, 0}});  // CC 64 / 65 toggle, channel 1
        Hold({12, 2, 1, 1, 0, 1, {1, 0, 0, 0}});      // program up, channel 2
        Hold({1, 5, 1, 1, 0, 0, {0, 1, 0, 0}});       // bank up, channel 1
        Hold({2, 3, 0, 2, 0, 0, {2, 1, 0, 0}});       // MMC play/stop
        Hold({3, 4, 0, 1, 0, 0, {0x5E, 0x7F, 0, 0}}); // Mackie play
        Hold({13, 1, 0, 4, 0, 0, {11, 127, 0, 0}});   // wah: expression
        Hold({14, 1, 0, 4, 0, 0, {64, 127, 0, 0}});   // volume pedal on CC 64 too
        Table()->SetValueNotify(8, true, false);
    }

    void Send(const Bytes& message) {
        shell.OnControllerMessage(message.data(), message.size());
        shell.DrainEvents();
    }
    // Lets a shown press end, on a clock that only goes forward.
    void LetPressesEnd() {
        for (std::uint32_t end = clock + 200; clock < end; clock += 10)
            port.Tick(clock);
    }
    bool ShownPressed(std::int32_t button) const {
        return view->GetPicture()->GetButton(button)->IsShownPressed();
    }

    std::uint32_t clock = 10;
};

} // namespace

TEST_F(FollowTest, AMessageSelectsTheFirstRowThatSendsIt) {
    struct Case {
        const char* name;
        Bytes message;
        std::int32_t selected;
    };
    const Case cases[] = {
        {"CC 64 is Function 1's, not the later volume pedal's", {0xB0, 64, 127}, 0},
        {"its second controller", {0xB0, 65, 0}, 0},
        {"any program on channel 2", {0xC1, 17}, 1},
        {"Bank Select", {0xB0, 0, 4}, 2},
        {"MMC stop, the second command of play/stop", {0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7}, 4},
        {"Mackie play", {0x90, 0x5E, 0x7F}, 5},
        {"the wah pedal's sweep", {0xB0, 11, 40}, 14},
        {"nobody's message moves nothing", {0xB5, 11, 40}, 14},
        {"a program on channel 1 is nobody's either", {0xC0, 3}, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Send(c.message);
        EXPECT_EQ(Table()->GetValue(), c.selected);
        EXPECT_EQ(view->GetPicture()->GetValue(), c.selected);
        EXPECT_TRUE(RowAt(c.selected)->IsSelected());
    }
    EXPECT_TRUE(device.sent.empty()) << "following sends nothing";
}

TEST_F(FollowTest, TheButtonShowsItsPressForAMoment) {
    Send({0xC1, 5});
    EXPECT_TRUE(ShownPressed(1));
    EXPECT_EQ(view->GetPicture()->GetButton(1)->ChooseFrame(), 3) << "pressed while on";
    // Another control's message moves the press there at once.
    Send({0x90, 0x5E, 0x7F});
    EXPECT_FALSE(ShownPressed(1));
    EXPECT_TRUE(ShownPressed(5));
    LetPressesEnd();
    EXPECT_FALSE(ShownPressed(5));
    EXPECT_FALSE(root->HasTickWidgets()) << "no ticks once the press is over";
    EXPECT_EQ(view->GetPicture()->GetValue(), 5) << "the selection stays";
}

TEST_F(FollowTest, TheSelectionNeverMovesDuringAnEdit) {
    QSTUtilityButtonRow* row = RowAt(8); // Tap, unassigned: give it fields to edit
    Hold({9, 1, 0, 2, 0, 0, {20, 30, 40, 50}});
    SpecialNumberTextWidget* value = row->GetNumberField(QSTUtilityButtonRow::kFirstValue);
    struct Case {
        const char* name;
        std::function<void()> begin;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"digits waiting for their commit",
         [&] {
             value->SetFocus(true, true);
             port.KeyDown(kXGKey0 + 7);
         },
         [&] {
             for (std::uint32_t end = clock + 1200; clock < end; clock += 10)
                 port.Tick(clock);
         }},
        {"a drag", [&] { port.MouseDown(Centre(value)); }, [&] { port.MouseUp(Centre(value)); }},
        {"an open pop-up", [&] { port.Click(Centre(row->GetModeMenu())); },
         [&] { port.KeyDown(kXGKeyEscape); }},
        {"the native edit box",
         [&] {
             value->SetFocus(true, true);
             port.KeyDown(kXGKeyF2);
         },
         [&] { port.EndEditWithKey(kXGKeyEscape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table()->SetValueNotify(8, true, false);
        LetPressesEnd();
        c.begin();
        ASSERT_TRUE(view->IsUserEditing());
        Send({0xC1, 5});
        EXPECT_EQ(Table()->GetValue(), 8);
        EXPECT_FALSE(ShownPressed(1));
        c.end();
        ASSERT_FALSE(view->IsUserEditing());
        Send({0xC1, 5});
        EXPECT_EQ(Table()->GetValue(), 1) << "after the edit it follows again";
    }
}

TEST_F(FollowTest, TurnedOffItFollowsNothing) {
    shell.SetFollowController(false);
    Send({0xC1, 5});
    EXPECT_EQ(Table()->GetValue(), 8);
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u) << "nothing is even posted";
    shell.SetFollowController(true);
    Send({0xC1, 5});
    EXPECT_EQ(Table()->GetValue(), 1);
}

// A pedal sweep sends a message every few milliseconds: they take one slot of the queue (and
// one for the MIDI monitor, which takes them all), and the view follows the latest.
TEST_F(FollowTest, AFloodOfMessagesTakesOneEventAndTheLatestWins) {
    for (std::uint8_t v = 0; v < 120; ++v) {
        const Bytes cc{0xB0, 64, v};
        shell.OnControllerMessage(cc.data(), cc.size());
    }
    const Bytes mackie{0x90, 0x5E, 0x7F};
    shell.OnControllerMessage(mackie.data(), mackie.size());
    EXPECT_EQ(shell.GetWaitingEventCount(), 2u);
    shell.DrainEvents();
    EXPECT_EQ(Table()->GetValue(), 5);
    Send({0xB0, 11, 1});
    EXPECT_EQ(Table()->GetValue(), 14) << "a message after the drain posts again";
    // Bytes that are no message of a control post nothing.
    for (const Bytes& noise : {Bytes{0xF8}, Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, Bytes{}})
        shell.OnControllerMessage(noise.data(), noise.size());
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u);
}
