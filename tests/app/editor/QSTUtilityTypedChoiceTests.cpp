// Numbers and names typed on a row's menus, on the whole road to a simulated controller: digits
// on a focused command menu choose the numbered entry, which is written once, after the pause the
// typed number fields wait; letters in an open pop-up highlight the entry they begin and Return
// writes it. The pause runs on the test port's clock.
#include "SimulatedEditorFixture.h"

#include <string>

#include "device/QSTSysEx.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGTextMenuWidget.h"
#include "xg/XGTypeAhead.h"

namespace {

class TypedChoice : public SimulatedEditorTest {
protected:
    // The writes once the worker has ended them and the window has heard how.
    std::size_t WritesReceived() {
        SettleWrites();
        return rig.Received(QSTProtocol::kFnWrite).size();
    }
    // Each character as a real port delivers it: its key, then the character.
    void Type(const std::string& characters) {
        for (const char c : characters) {
            const std::uint32_t key = c >= '0' && c <= '9'
                                          ? kXGKey0 + static_cast<std::uint32_t>(c - '0')
                                          : kXGKeyA + static_cast<std::uint32_t>(c - 'a');
            const char text[2] = {c, '\0'};
            port.KeyDown(key);
            port.Text(text);
            port.KeyUp(key);
        }
    }
    // Ticks until the first one more than the pause after the first tick after the typing.
    void LetThePausePass() {
        const std::uint32_t first = clock += 10;
        port.Tick(first);
        while (clock - first <= XGTypeAhead::kPauseMs)
            port.Tick(clock += 10);
    }
    QSTUtilityButtonRow* RowA() const { return view->GetTable()->FindRowByControl(2); }
    ControlRecord OnController() { return rig.Simulator().Records()[2]; }

    std::uint32_t clock = 500;
};

} // namespace

TEST_F(TypedChoice, DigitsOnTheControllerMenuChooseTheNumberAndWriteItOnce) {
    QSTUtilityButtonRow* row = RowA();
    row->GetTypeMenu()->SetValue(kMsgMidiCC, kXGNotifyCommitted, true);
    ASSERT_EQ(WritesReceived(), 1u);
    rig.Simulator().ClearLog();

    XGTextMenuWidget* command = row->GetCommandMenu();
    command->SetFocus(true, true);
    Type("64");
    EXPECT_STREQ(command->GetText(), "064 - Sustain Pedal On/Off") << "shown at once";
    EXPECT_EQ(WritesReceived(), 0u) << "nothing is written while the user types";
    LetThePausePass();
    EXPECT_EQ(WritesReceived(), 1u);
    const ControlRecord written = OnController();
    EXPECT_EQ(written.type, kMsgMidiCC);
    EXPECT_EQ(written.data[0], 64);
    EXPECT_TRUE(RecordsEqual(written, shell.Settings().Record(2)));
    EXPECT_TRUE(RecordsEqual(written, row->BuildRecord()));
    LetThePausePass();
    EXPECT_EQ(WritesReceived(), 1u) << "one write per choice";
}

TEST_F(TypedChoice, LettersInAnOpenPopupHighlightTheEntryAndReturnWritesIt) {
    QSTUtilityButtonRow* row = RowA();
    XGTextMenuWidget* type = row->GetTypeMenu();
    type->SetFocus(true, true);
    port.KeyDown(kXGKeySpace);
    ASSERT_TRUE(type->IsOpen());
    ASSERT_EQ(OnController().type, kMsgProgramChange);
    Type("mm"); // "MIDI CC", then the next one that begins with m
    const XGMenuItem* highlighted =
        type->GetPopupMenu()->GetItemAt(type->GetPopupMenu()->GetHoverIndex());
    ASSERT_NE(highlighted, nullptr);
    EXPECT_STREQ(highlighted->text, "MMC");
    EXPECT_EQ(WritesReceived(), 0u) << "a highlight is no choice";
    port.KeyDown(kXGKeyReturn);
    EXPECT_FALSE(type->IsOpen());
    EXPECT_EQ(WritesReceived(), 1u);
    EXPECT_EQ(OnController().type, kMsgMMC);
}
