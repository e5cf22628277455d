// The control row through the test port: what its widgets show (read from the recording context)
// after the user's choices, the records it builds and shows, its highlight, its tracking flag and
// the notifications it passes on.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "EditorScreen.h"
#include "app/editor/QSTUtilityButtonRow.h"
#include "app/editor/SpecialNumberTextWidget.h"
#include "device/CommandCatalogue.h"
#include "device/ControllerModel.h"
#include "support/TvStringManager.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGTextMenuWidget.h"

namespace {

using Row = QSTUtilityButtonRow;

const ControlDescriptor& Descriptor(std::uint8_t control) {
    for (const ControlDescriptor& d : ControlsOfModel(kModelDravik)) {
        if (d.control == control)
            return d;
    }
    throw "no such control";
}

// Every notification that leaves the row, by code and sender.
class NotifyLog : public XGWidget::INotifyReceiver {
public:
    void OnNotify(std::uint32_t code, XGWidget* sender, std::int32_t, std::uint32_t) override {
        notes.push_back({code, sender});
    }
    std::size_t Count(std::uint32_t code) const {
        std::size_t n = 0;
        for (const auto& note : notes)
            n += note.code == code ? 1 : 0;
        return n;
    }
    struct Note {
        std::uint32_t code;
        XGWidget* sender;
    };
    std::vector<Note> notes;
};

// What the user sees of a row: type, command, mode, then the four number fields.
struct Seen {
    ShownText type, command, mode;
    std::array<ShownText, 4> fields;
};

class ButtonRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        port.ShowRoot();
        root = port.GetRootWidget();
        // The root hears everything that bubbles out of the row.
        root->SetReceiver(&log, 0);
    }

    Row* AddRow(std::uint8_t control) {
        auto* row = new Row({0, 10}, TvStringManager::Get(), Descriptor(control));
        root->AddChild(row, false);
        return row;
    }

    Seen Look(Row* row) {
        const auto shown = ShownBy(
            port, row,
            {row->GetTypeMenu(), row->GetCommandMenu(), row->GetModeMenu(),
             row->GetNumberField(Row::kFirstController), row->GetNumberField(Row::kFirstValue),
             row->GetNumberField(Row::kSecondController), row->GetNumberField(Row::kSecondValue)});
        return {shown[0], shown[1], shown[2], {shown[3], shown[4], shown[5], shown[6]}};
    }

    // The user's choice in a menu: what the text menu does when its pop-up reports one.
    static void Choose(XGTextMenuWidget* menu, std::int32_t id) {
        menu->SetValue(id, kXGNotifyCommitted, true);
    }

    NotifyLog log;
    XGWindowPortTest port{800, 400};
    XGRootWidget* root = nullptr;
};

ShownText On(const char* text) {
    return {text, false, {}};
}
ShownText Off(const char* text) {
    return {text, true, {}};
}

} // namespace

// ---- The consistency rules, as the user sees them ------------------------------------------

TEST_F(ButtonRowTest, ChoicesRefillTheMenusAndFreeOrLockTheOtherWidgets) {
    enum Menu { kType, kCommand, kMode };
    struct Step {
        Menu menu;
        std::int32_t id;
        Seen seen;
    };
    struct Case {
        const char* name;
        std::uint8_t control;
        std::vector<Step> steps;
    };
    const std::array<ShownText, 4> zeros{Off("0"), Off("0"), Off("0"), Off("0")};
    const Case cases[] = {
        {"pedal: MIDI CC shows controller 0, mode Pedal locked, every field locked",
         13,
         {{kType,
           kMsgMidiCC,
           {On("MIDI CC"),
            On("000 - Bank Select"),
            Off("Pedal"),
            {Off("0"), Off("127"), Off("0"), Off("0")}}},
          {kCommand,
           127,
           {On("MIDI CC"),
            On("127 - Poly Mode On"),
            Off("Pedal"),
            {Off("127"), Off("127"), Off("0"), Off("0")}}},
          {kType, kMsgUnassigned, {On("Unassigned"), Off(""), Off(""), zeros}}}},
        {"switch: Custom frees the first pair, Toggle the second",
         2,
         {{kType,
           kMsgMidiCC,
           {On("MIDI CC"), On("Custom"), On("Single"), {On("0"), On("0"), Off("0"), Off("0")}}},
          {kMode,
           kModeToggle,
           {On("MIDI CC"), On("Custom"), On("Toggle"), {On("0"), On("0"), On("0"), On("0")}}},
          {kMode,
           kModeSingle,
           {On("MIDI CC"), On("Custom"), On("Single"), {On("0"), On("0"), Off("0"), Off("0")}}},
          // Controllers 64 to 69 default to Momentary; the entry fixes the bytes.
          {kCommand,
           65,
           {On("MIDI CC"),
            On("064 - Sustain Pedal On/Off"),
            On("Momentary"),
            {Off("64"), Off("127"), Off("64"), Off("0")}}},
          // Controllers 120 and up are always Single.
          {kCommand,
           121,
           {On("MIDI CC"),
            On("120 - All Sound Off"),
            Off("Single"),
            {Off("120"), Off("127"), Off("0"), Off("0")}}}}},
        {"Program Change: 1 with Increment, 0 is Fixed, Increment moves 0 to 1",
         2,
         {{kType, kMsgProgramChange, {On("Program Change"), On("1"), On("Increment"), zeros}},
          {kCommand, 0, {On("Program Change"), On("0"), On("Fixed"), zeros}},
          {kMode, kStepIncrement, {On("Program Change"), On("1"), On("Increment"), zeros}},
          {kCommand, 0, {On("Program Change"), On("0"), On("Fixed"), zeros}},
          {kMode, kStepDecrement, {On("Program Change"), On("1"), On("Decrement"), zeros}}}},
        {"Bank Change follows the same step rules",
         2,
         {{kType, kMsgBankChange, {On("Bank Change"), On("1"), On("Increment"), zeros}},
          {kCommand, 0, {On("Bank Change"), On("0"), On("Fixed"), zeros}}}},
        {"MMC: only Fast Forward and Rewind free the mode",
         2,
         {{kType, kMsgMMC, {On("MMC"), On("Play"), Off("Single"), zeros}},
          {kCommand, 2, {On("MMC"), On("Play/Stop"), Off("Toggle"), zeros}},
          {kCommand, 6, {On("MMC"), On("Fast Forward"), On("Toggle"), zeros}}}},
        {"a type after MIDI CC clears the typed bytes",
         2,
         {{kType,
           kMsgMidiCC,
           {On("MIDI CC"), On("Custom"), On("Single"), {On("0"), On("0"), Off("0"), Off("0")}}},
          {kCommand,
           11,
           {On("MIDI CC"),
            On("010 - Pan"),
            On("Toggle"),
            {Off("10"), Off("127"), Off("10"), Off("0")}}},
          {kType, kMsgMackie, {On("Mackie"), On("Play"), Off("Single"), zeros}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Row* row = AddRow(c.control);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = c.steps[i];
            XGTextMenuWidget* menu = step.menu == kType      ? row->GetTypeMenu()
                                     : step.menu == kCommand ? row->GetCommandMenu()
                                                             : row->GetModeMenu();
            Choose(menu, step.id);
            const Seen seen = Look(row);
            EXPECT_EQ(seen.type, step.seen.type) << seen.type.text;
            EXPECT_EQ(seen.command, step.seen.command) << seen.command.text;
            EXPECT_EQ(seen.mode, step.seen.mode) << seen.mode.text;
            for (std::size_t f = 0; f < 4; ++f)
                EXPECT_EQ(seen.fields[f], step.seen.fields[f])
                    << "field " << f << ": " << seen.fields[f].text;
        }
        root->RemoveChild(row, false);
        delete row;
    }
}

TEST_F(ButtonRowTest, MenusListWhatTheRowOffers) {
    Row* pedal = AddRow(14);
    Row* button = AddRow(9);
    struct Case {
        const char* name;
        XGTextMenuWidget* menu;
        std::int32_t items;
        const char* first;
        const char* last;
    };
    Choose(pedal->GetTypeMenu(), kMsgMidiCC);
    const Case before[] = {
        {"pedal types", pedal->GetTypeMenu(), 2, "Unassigned", "MIDI CC"},
        {"pedal controllers", pedal->GetCommandMenu(), 128, "000 - Bank Select",
         "127 - Poly Mode On"},
        {"pedal mode", pedal->GetModeMenu(), 1, "Pedal", "Pedal"},
        {"switch types", button->GetTypeMenu(), 6, "Unassigned", "Mackie"},
        {"selector", button->GetSelectorMenu(), 5, "All", "4"},
        {"unassigned commands", button->GetCommandMenu(), 0, nullptr, nullptr},
    };
    for (const Case& c : before) {
        SCOPED_TRACE(c.name);
        const XGPopupMenuWidget* popup = c.menu->GetPopupMenu();
        ASSERT_EQ(popup->GetItemCount(), c.items);
        if (c.items > 0) {
            EXPECT_STREQ(popup->GetItemAt(0)->text, c.first);
            EXPECT_STREQ(popup->GetItemAt(c.items - 1)->text, c.last);
        }
    }
    Choose(button->GetTypeMenu(), kMsgMidiCC);
    EXPECT_EQ(button->GetCommandMenu()->GetPopupMenu()->GetItemCount(), 129);
    Choose(button->GetTypeMenu(), kMsgProgramChange);
    EXPECT_EQ(button->GetCommandMenu()->GetPopupMenu()->GetItemCount(), 128);
    EXPECT_STREQ(button->GetModeMenu()->GetPopupMenu()->GetItemAt(2)->text, "Fixed");
}

TEST_F(ButtonRowTest, StartsUnassignedWithCommandSelectorAndChannelDisabled) {
    Row* row = AddRow(5);
    const auto shown = ShownBy(
        port, row,
        {row->GetNameText(), row->GetTypeMenu(), row->GetSelectorMenu(), row->GetChannelField()});
    EXPECT_EQ(shown[0], On("D"));
    EXPECT_EQ(shown[1], On("Unassigned"));
    EXPECT_EQ(shown[2], Off("1"));
    EXPECT_EQ(shown[3], Off("1"));
    EXPECT_FALSE(row->GetCommandMenu()->IsSelfEnabled());
    EXPECT_EQ(row->GetID(), 0xFFFF1105u);
    EXPECT_EQ(row->GetFrame(), (XGRect{0, 10, 688, 26}));
    EXPECT_FALSE(row->HasFlags(kXGFlagFocusable));
    EXPECT_TRUE(row->HasFlags(kXGFlagDoubleClickAsPress));
}

// A choice with the pointer: the pop-up opens in the modal layer and its item reaches the rules.
TEST_F(ButtonRowTest, AChoiceInTheOpenPopUpRunsTheRules) {
    Row* row = AddRow(2);
    port.Click({100, 18});
    XGPopupMenuWidget* popup = row->GetTypeMenu()->GetPopupMenu();
    ASSERT_TRUE(popup->IsOpen());
    const XGRect item = XGOffsetRect(popup->GetItemRect(3), popup->GetAbsoluteOrigin());
    port.MouseMove({item.left + 10, item.top + 5});
    port.Click({item.left + 10, item.top + 5});
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_EQ(Look(row).command, On("Custom"));
    EXPECT_EQ(row->BuildRecord().type, kMsgMidiCC);
    EXPECT_EQ(log.Count(kXGNotifyCommitted), 1u) << "one committed choice leaves the row";
}

// ---- Records --------------------------------------------------------------------------------

TEST_F(ButtonRowTest, ShowsAndBuildsTheSameRecordWhateverItShowedBefore) {
    struct Case {
        const char* name;
        ControlRecord record;
    };
    // control, type, step, switchMode, selector, channel, data
    const Case cases[] = {
        {"unassigned", {3, 0, 0, 0, 0, 0, {0, 0, 0, 0}}},
        {"sustain toggle", {3, 1, 0, 2, 2, 9, {64, 127, 64, 0}}},
        {"custom CC, toggle", {3, 1, 0, 2, 0, 0, {10, 20, 30, 40}}},
        {"custom CC, single", {3, 1, 0, 1, 1, 15, {10, 20, 0, 0}}},
        {"program 12 fixed", {3, 2, 3, 1, 4, 3, {12, 0, 0, 0}}},
        {"bank 5 decrement", {3, 5, 2, 1, 0, 0, {0, 5, 0, 0}}},
        {"MMC rewind single", {3, 3, 0, 1, 0, 0, {5, 0, 0, 0}}},
        {"Mackie record punch", {3, 4, 0, 2, 3, 1, {0x5F, 0x7F, 0x5F, 0}}},
    };
    const ControlRecord before[] = {
        {3, 0, 0, 0, 0, 0, {}},
        {3, 1, 0, 2, 1, 1, {1, 2, 3, 4}},
        {3, 2, 1, 1, 1, 1, {7, 0, 0, 0}},
        {3, 3, 0, 2, 1, 1, {4, 1, 0, 0}},
    };
    Row* row = AddRow(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> looks;
        for (const ControlRecord& previous : before) {
            row->ShowRecord(previous);
            log.notes.clear();
            row->ShowRecord(c.record);
            EXPECT_TRUE(RecordsEqual(row->BuildRecord(), c.record));
            EXPECT_EQ(log.Count(kXGNotifyCommitted), 0u) << "showing is no edit";
            const Seen seen = Look(row);
            std::string look = seen.type.text + "/" + seen.command.text + "/" + seen.mode.text +
                               (seen.mode.dimmed ? "-" : "+");
            for (const ShownText& f : seen.fields)
                look += "/" + f.text + (f.dimmed ? "-" : "+");
            looks.push_back(look);
        }
        for (const std::string& look : looks)
            EXPECT_EQ(look, looks.front()) << "the same record looks the same";
    }
}

TEST_F(ButtonRowTest, ARecordOfAnotherControlLeavesTheRowUntouched) {
    Row* row = AddRow(3);
    row->ShowRecord({3, 1, 0, 2, 2, 9, {64, 127, 64, 0}});
    const Seen before = Look(row);
    port.ClearDrawing();
    log.notes.clear();
    row->ShowRecord({4, 2, 3, 1, 0, 0, {12, 0, 0, 0}});
    EXPECT_EQ(port.GetInvalidationCount(), 0) << "nothing redrawn";
    EXPECT_TRUE(log.notes.empty());
    const Seen after = Look(row);
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(after.command, before.command);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.fields, before.fields);
    EXPECT_TRUE(RecordsEqual(row->BuildRecord(), {3, 1, 0, 2, 2, 9, {64, 127, 64, 0}}));
}

TEST_F(ButtonRowTest, AnInvalidRecordShowsEveryChoiceAtItsFirstItem) {
    Row* row = AddRow(3);
    row->ShowRecord({3, 1, 0, 2, 2, 9, {64, 127, 64, 0}});
    row->ShowRecord({3, 6, 0, 2, 2, 9, {64, 127, 64, 0}});
    const auto shown = ShownBy(port, row,
                               {row->GetTypeMenu(), row->GetSelectorMenu(), row->GetChannelField(),
                                row->GetNumberField(Row::kFirstValue)});
    EXPECT_EQ(shown[0], On("Unassigned"));
    EXPECT_EQ(shown[1], Off("All"));
    EXPECT_EQ(shown[2], Off("1"));
    EXPECT_EQ(shown[3], Off("0"));
    // Selector 5 and channel 16 are still shown as valid records.
    row->ShowRecord({3, 2, 3, 1, 5, 16, {9, 0, 0, 0}});
    EXPECT_EQ(Look(row).command, On("9"));
}

TEST_F(ButtonRowTest, SingleModeRecordsDropTheSecondBytes) {
    Row* row = AddRow(3);
    Choose(row->GetTypeMenu(), kMsgMidiCC);
    Choose(row->GetModeMenu(), kModeToggle);
    for (Row::Field f :
         {Row::kFirstController, Row::kFirstValue, Row::kSecondController, Row::kSecondValue})
        row->GetNumberField(f)->SetValue(20 + f, kXGNotifyCommitted, true);
    EXPECT_EQ(row->BuildRecord().data, (std::array<std::uint8_t, 4>{20, 21, 22, 23}));
    Choose(row->GetModeMenu(), kModeSingle);
    EXPECT_EQ(row->BuildRecord().data, (std::array<std::uint8_t, 4>{20, 21, 0, 0}));
    Choose(row->GetTypeMenu(), kMsgMMC);
    Choose(row->GetCommandMenu(), 7); // Rewind: 05 01
    Choose(row->GetModeMenu(), kModeSingle);
    EXPECT_EQ(row->BuildRecord().data, (std::array<std::uint8_t, 4>{5, 0, 0, 0}));
}

// ---- Highlight, tracking, notifications ----------------------------------------------------

TEST_F(ButtonRowTest, TheSelectedRowIsHighlightedAndItsTypeMenuFocused) {
    Row* row = AddRow(3);
    row->SetSelected(true);
    EXPECT_TRUE(row->GetTypeMenu()->HasFocus());
    EXPECT_EQ(root->GetFocusWidget(), row->GetTypeMenu());
    port.ClearDrawing();
    row->Redraw();
    const XGRect typeFrame = row->GetTypeMenu()->GetScreenFrame();
    bool filled = false;
    for (const XGDrawOp& op : port.GetRecording().GetOps(XGDrawOp::Kind::FillRect))
        filled |= op.AbsoluteRect() == typeFrame && op.colour == XGColor{94, 70, 7, 255};
    EXPECT_TRUE(filled) << "dark background";
    const auto shown = ShownBy(port, row, {row->GetNameText()});
    EXPECT_EQ(shown[0].colour, (XGColor{249, 217, 133, 255}));
    EXPECT_EQ(row->GetModeMenu()->GetPopupMenu()->GetHighlightColor(), (XGColor{74, 50, 0, 255}));

    row->SetSelected(false);
    EXPECT_FALSE(row->GetTypeMenu()->HasFocus());
    EXPECT_EQ(ShownBy(port, row, {row->GetNameText()})[0].colour, (XGColor{68, 50, 6, 255}));
    EXPECT_EQ(row->GetModeMenu()->GetPopupMenu()->GetHighlightTextColor(),
              (XGColor{249, 217, 133, 255}));
}

TEST_F(ButtonRowTest, ADragSetsTheTrackingFlagUntilTheRelease) {
    Row* row = AddRow(3);
    Choose(row->GetTypeMenu(), kMsgMidiCC);
    const XGRect field = row->GetNumberField(Row::kFirstValue)->GetScreenFrame();
    const XGPoint at{field.left + 10, field.top + 8};
    port.MouseDown(at);
    EXPECT_TRUE(row->IsTracking());
    port.MouseMove({at.x, at.y - 30});
    EXPECT_TRUE(row->IsTracking());
    EXPECT_EQ(row->GetNumberField(Row::kFirstValue)->GetValue(), 30);
    port.MouseUp({at.x, at.y - 30});
    EXPECT_FALSE(row->IsTracking());
    EXPECT_EQ(log.Count(kXGNotifyTrackEnd), 1u);
}

// A drag is the left button's alone, and it ends with that button's release or a lost focus or
// capture: a right-button press released elsewhere used to leave the row tracking for good.
TEST_F(ButtonRowTest, TrackingNeverOutlivesItsButtonTheFocusOrTheCapture) {
    Row* row = AddRow(3);
    Choose(row->GetTypeMenu(), kMsgMidiCC);
    const XGRect field = row->GetNumberField(Row::kFirstValue)->GetScreenFrame();
    const XGPoint at{field.left + 10, field.top + 8};
    const XGPoint elsewhere{20, 60};
    port.MouseDown(at, kXGButtonRight);
    EXPECT_FALSE(row->IsTracking()) << "the right button drags nothing";
    port.MouseUp(elsewhere, kXGButtonRight);
    EXPECT_FALSE(row->IsTracking());

    port.MouseDown(at);
    ASSERT_TRUE(row->IsTracking());
    row->GetTypeMenu()->SetFocus(true, true);
    EXPECT_FALSE(row->IsTracking()) << "the field lost the focus";

    port.MouseDown(at);
    ASSERT_TRUE(row->IsTracking());
    root->CancelCapture();
    EXPECT_FALSE(row->IsTracking()) << "the window lost the pointer";
    EXPECT_EQ(log.Count(kXGNotifyTrackEnd), 2u);
}

TEST_F(ButtonRowTest, APressAnywhereInTheRowIsTheRowsOwnPress) {
    Row* row = AddRow(3);
    for (const XGPoint at : {XGPoint{20, 18}, XGPoint{420, 18}, XGPoint{600, 18}}) {
        log.notes.clear();
        port.Click(at);
        ASSERT_EQ(log.Count(kXGNotifyLeftDown), 1u);
        for (const auto& note : log.notes) {
            if (note.code == kXGNotifyLeftDown) {
                EXPECT_EQ(note.sender, row);
            }
        }
    }
}

// Typed digits that lose the focus before their commit were never sent: the row asks for the
// stored record to be shown again.
TEST_F(ButtonRowTest, DroppedDigitsAskForTheStoredRecord) {
    Row* row = AddRow(3);
    row->ShowRecord({3, 2, 3, 1, 0, 4, {12, 0, 0, 0}});
    SpecialNumberTextWidget* channel = row->GetChannelField();
    channel->SetFocus(true, true);
    port.KeyDown(kXGKey0 + 9);
    EXPECT_EQ(channel->GetValue(), 9);
    log.notes.clear();
    row->GetTypeMenu()->SetFocus(true, true);
    EXPECT_EQ(log.Count(Row::kNotifyShowStoredRecord), 1u);
    // A committed value asks for nothing.
    channel->SetFocus(true, true);
    port.KeyDown(kXGKey0 + 7);
    for (std::uint32_t ms = 10; ms < 1200; ms += 10)
        port.Tick(ms);
    log.notes.clear();
    row->GetTypeMenu()->SetFocus(true, true);
    EXPECT_EQ(log.Count(Row::kNotifyShowStoredRecord), 0u);
}

// A dump shown while digits are typed (another program read the controller) keeps them: they
// commit into the record shown, as typed.
TEST_F(ButtonRowTest, DigitsBeingTypedOutliveARecordShownMeanwhile) {
    Row* row = AddRow(3);
    row->ShowRecord({3, 2, 3, 1, 0, 4, {12, 0, 0, 0}});
    SpecialNumberTextWidget* channel = row->GetChannelField();
    channel->SetFocus(true, true);
    port.KeyDown(kXGKey0 + 9);
    const ControlRecord dumped{3, 2, 3, 1, 2, 4, {14, 0, 0, 0}};
    row->ShowRecord(dumped);
    EXPECT_EQ(channel->GetValue(), 9) << "still what was typed";
    log.notes.clear();
    for (std::uint32_t ms = 10; ms < 1200; ms += 10)
        port.Tick(ms);
    EXPECT_EQ(log.Count(kXGNotifyCommitted), 1u);
    ControlRecord expected = dumped;
    expected.channel = 8; // channel 9, counted from 0
    EXPECT_TRUE(RecordsEqual(row->BuildRecord(), expected));
}
