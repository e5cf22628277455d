// The editor view as a screen reader and a keyboard user meet it, through the test port: the
// picture's switches and the table's rows by their controls, each field by its column with the
// value it shows; edits made through the accessibility tree taking the user's own edit path (one
// write, an undo step, the title); and the picture and the rows reached and used with keys alone.
#include "EditorFixture.h"

#include "app/editor/DeviceStringWidget.h"
#include "app/editor/SpecialNumberTextWidget.h"
#include "xg/XGAccessibleTree.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGTextMenuWidget.h"

namespace {

using Role = XGAccessibleRole;
using Row = QSTUtilityButtonRow;

// The tree's constructor takes a listener. The tests read the tree directly after each step, so
// what it reports here is dropped.
class IgnoringSink : public XGAccessibleTree::ISink {
public:
    void OnNodeChanged(XGAccessible&, std::uint32_t) override {}
    void OnFocusMoved() override {}
    void OnNodeGone(XGAccessible&) override {}
};

class EditorAccessibilityTest : public EditorTest {
protected:
    // The tree was built on *root and on sink, so it is dropped before the base fixture takes down
    // what it owns.
    void TearDown() override {
        tree.reset();
        EditorTest::TearDown();
    }
    // Builds the tree on first use and then keeps it. A test that calls MakeView again has to
    // reset tree before asking for it, or it would get the one built for the earlier view.
    XGAccessibleTree& Tree() {
        if (!tree)
            tree = std::make_unique<XGAccessibleTree>(*root, sink);
        return *tree;
    }
    // Keeps the order of nodes, which lets the tests pair the i-th row with the i-th button. The
    // table's children mix column headings and rows, so they are separated by role before being
    // counted or indexed.
    std::vector<XGAccessible*> OfRole(const std::vector<XGAccessible*>& nodes, Role role) {
        std::vector<XGAccessible*> found;
        for (XGAccessible* node : nodes)
            if (node->GetRole() == role)
                found.push_back(node);
        return found;
    }
    XGAccessible* Node(XGWidget* widget) { return Tree().NodeOf(widget); }

    IgnoringSink sink;
    // Declared after sink, so that it is destroyed first even when nothing has reset it: members
    // go in reverse order of declaration.
    std::unique_ptr<XGAccessibleTree> tree;
};

} // namespace

TEST_F(EditorAccessibilityTest, RowsAndSwitchesAreNamedByTheirControlsAndFieldsByTheirColumns) {
    for (const std::uint8_t model : {kModelDravik, kModelPellor}) {
        SCOPED_TRACE(model == kModelDravik ? "Dravik" : "Pellor");
        connection.model = model;
        connection.present = false;
        MakeView();
        tree.reset();
        const std::vector<XGAccessible*> top = Tree().GetTop().GetChildren();
        // The sizes are asserted, not just expected, because the lines after them index into the
        // vectors; a wrong count ends the test there instead of reading past the end.
        ASSERT_EQ(top.size(), 3u);
        EXPECT_EQ(top[0]->GetName(), "Switches and pedals");
        EXPECT_EQ(top[1]->GetRole(), Role::kTable);
        EXPECT_EQ(top[1]->GetName(), "Controls");
        EXPECT_EQ(top[2]->GetRole(), Role::kText);
        EXPECT_EQ(top[2]->GetName(), "No Tavrin device connected.");

        const std::vector<XGAccessible*> buttons = top[0]->GetChildren();
        const std::vector<XGAccessible*> rows = OfRole(top[1]->GetChildren(), Role::kTableRow);
        const std::vector<XGAccessible*> headings =
            OfRole(top[1]->GetChildren(), Role::kColumnHeader);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(Table()->GetRowCount()));
        ASSERT_EQ(buttons.size(), rows.size());
        ASSERT_EQ(headings.size(), 10u);
        EXPECT_EQ(headings[1]->GetName(), "MIDI Command");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(buttons[i]->GetRole(), Role::kRadioButton);
            EXPECT_EQ(buttons[i]->GetName(), rows[i]->GetName());
            EXPECT_EQ(rows[i]->GetName(),
                      RowAt(static_cast<std::int32_t>(i))->GetNameText()->GetText());
        }
        EXPECT_TRUE(rows[0]->HasStates(kXGAccessibleSelected));
        EXPECT_TRUE(buttons[0]->HasStates(kXGAccessibleChecked));
    }
    connection.present = true;
    MakeView();
    tree.reset();
    EXPECT_EQ(Tree().GetTop().GetChildren().size(), 2u) << "no notice with a controller";
}

TEST_F(EditorAccessibilityTest, EachFieldTellsItsColumnAndTheValueItShows) {
    MakeView();
    // The values go control, type, step, mode, selector, channel, data. The channel is held from
    // 0, so the 4 here is shown as 5, which the channel field's text confirms below.
    Hold({2, 1, 0, 2, 2, 4, {7, 100, 0, 0}}); // A: MIDI CC on port 2, channel 5, Toggle
    Row* row = Table()->FindRowByControl(2);
    std::vector<XGWidget*> widgets;
    std::vector<std::string> names, descriptions;
    // The three vectors grow together, so one index means the same field in each: 3 is Channel, 5
    // and 7 are the two fields named CC.
    for (XGAccessible* field : Node(row)->GetChildren()) {
        names.push_back(field->GetName());
        descriptions.push_back(field->GetDescription());
        widgets.push_back(field->GetWidget());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"MIDI Command", "Value", "Port", "Channel", "Mode",
                                               "CC", "Val", "CC", "Val"}));
    EXPECT_EQ(descriptions[3], "The MIDI channel, 1 to 16. Type the number.");
    // Labelled by its column's heading.
    const std::vector<XGAccessible*> labels = Node(row->GetModeMenu())->GetLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->GetRole(), Role::kColumnHeader);
    EXPECT_EQ(labels[0]->GetName(), "Mode");
    EXPECT_NE(descriptions[5], descriptions[7]) << "the two controller numbers are told apart";
    // What each says is what it shows.
    const std::vector<ShownText> shown = ShownBy(port, row, widgets);
    // ShownBy was given the widgets in this order, so shown[i] belongs to widgets[i]. The
    // comparison catches a node whose text differs from what the row displays.
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(Node(widgets[i])->GetText(), shown[i].text);
    }
    EXPECT_EQ(Node(row->GetChannelField())->GetText(), "5");
    EXPECT_EQ(Node(row->GetChannelField())->GetNumber()->maximum, 16);
    EXPECT_EQ(Node(row->GetTypeMenu())->GetText(), "MIDI CC");
    EXPECT_EQ(Node(row->GetTypeMenu())->GetRole(), Role::kComboBox);
    EXPECT_FALSE(Node(row->GetSelectorMenu())->HasStates(kXGAccessibleEnabled) &&
                 row->BuildRecord().type == kMsgUnassigned);
}

TEST_F(EditorAccessibilityTest, AnEditThroughTheTreeIsOneWriteWithAnUndoStepAndTheTitle) {
    MakeView();
    Hold({2, 2, 0, 3, 1, 0, {20, 0, 0, 0}}); // A: Program Change 20 on channel 1
    // Starts from an unmodified document and an empty title list, so the '*' looked for below has
    // to come from a title set after this point.
    shell.Document().SetModified(false);
    window.titles.clear();
    Row* row = Table()->FindRowByControl(2);
    ASSERT_TRUE(Node(row->GetChannelField())->SetNumber(9));
    ASSERT_EQ(device.sent.size(), 1u);
    EXPECT_EQ(device.sent[0].control, 2);
    EXPECT_EQ(device.sent[0].channel, 8) << "channel 9 travels as 8";
    EXPECT_TRUE(shell.Document().CanUndo());
    ASSERT_FALSE(window.titles.empty());
    EXPECT_NE(window.titles.back().find('*'), std::string::npos);

    // A menu's item chosen through the tree, closed or open, is one write each.
    XGAccessible* types = Node(row->GetTypeMenu());
    // The menu is still closed here, yet its six items are offered. The indexes below rest on
    // their order: 1 is Bank Change, 3 is MIDI CC.
    const std::vector<XGAccessible*> items = types->GetSelectionCandidates();
    ASSERT_EQ(items.size(), 6u);
    ASSERT_TRUE(types->Select(*items[1])); // Bank Change
    ASSERT_EQ(device.sent.size(), 2u);
    EXPECT_EQ(device.sent[1].type, kMsgBankChange);
    // The second way: the pop-up is opened and the item activated in it. The candidates are asked
    // for afresh while it is open, and sent grows from 2 to 3, so opening and choosing together
    // make one write.
    ASSERT_TRUE(types->DoAction(XGAccessibleAction::kOpen));
    ASSERT_TRUE(row->GetTypeMenu()->GetPopupMenu()->IsOpen());
    ASSERT_TRUE(types->GetSelectionCandidates()[3]->DoAction(XGAccessibleAction::kActivate));
    ASSERT_EQ(device.sent.size(), 3u);
    EXPECT_EQ(device.sent[2].type, kMsgMidiCC);
    // Select still answers true for the item already chosen: the answer says that the item is the
    // choice now, not that something changed.
    EXPECT_TRUE(types->Select(*items[3]));
    EXPECT_EQ(device.sent.size(), 3u) << "chosen already: nothing to send";
}

TEST_F(EditorAccessibilityTest, SelectingARowThroughTheTableIsAClickOnIt) {
    MakeView();
    XGAccessible* table = Node(Table());
    const std::vector<XGAccessible*> rows = OfRole(table->GetChildren(), Role::kTableRow);
    ASSERT_TRUE(table->Select(*rows[4]));
    EXPECT_EQ(Table()->GetValue(), 4);
    EXPECT_EQ(view->GetPicture()->GetValue(), 4);
    EXPECT_EQ(table->GetSelection(), std::vector<XGAccessible*>{rows[4]});
    // The focus lands on the type menu, the row's first field, just as it does in row 0 of a new
    // view, and the tree has to name that same widget's node.
    EXPECT_EQ(root->GetFocusWidget(), RowAt(4)->GetTypeMenu());
    EXPECT_EQ(Tree().GetFocus(), Node(RowAt(4)->GetTypeMenu()));
    EXPECT_TRUE(device.sent.empty());
}

// With keys alone: Shift+Tab from the first row reaches the picture, its arrows choose a control
// and keep the focus there, and Tab goes on to the row chosen.
TEST_F(EditorAccessibilityTest, ThePictureIsReachedAndUsedWithTheKeys) {
    MakeView();
    ASSERT_EQ(root->GetFocusWidget(), RowAt(0)->GetTypeMenu());
    port.KeyDown(kXGKeyTab, kXGModShift);
    ASSERT_EQ(root->GetFocusWidget(), view->GetPicture());
    // The picture holds the keyboard focus as one widget, but the tree names the button of the
    // chosen control, so a screen reader can tell which control the arrows have reached: button 0
    // here, button 3 after three presses.
    EXPECT_EQ(Tree().GetFocus(), Node(view->GetPicture()->GetButton(0)));
    for (int i = 0; i < 3; ++i)
        port.KeyDown(kXGKeyRight);
    EXPECT_EQ(view->GetPicture()->GetValue(), 3);
    EXPECT_EQ(Table()->GetSelectedRow(), RowAt(3));
    EXPECT_EQ(root->GetFocusWidget(), view->GetPicture()) << "the focus stays on the picture";
    EXPECT_EQ(Tree().GetFocus(), Node(view->GetPicture()->GetButton(3)));
    port.KeyDown(kXGKeyTab);
    EXPECT_EQ(root->GetFocusWidget(), RowAt(3)->GetTypeMenu()) << "Tab goes on to the row chosen";
    EXPECT_EQ(Table()->GetValue(), 3);
    // A click in another row while the picture has the focus still selects that row.
    Hold({RowAt(6)->GetControlNumber(), 2, 0, 3, 1, 0, {20, 0, 0, 0}}); // its channel enabled
    view->GetPicture()->SetFocus(true, true);
    port.Click(Centre(RowAt(6)->GetChannelField()));
    EXPECT_EQ(Table()->GetValue(), 6);
    EXPECT_EQ(root->GetFocusWidget(), RowAt(6)->GetChannelField());
}

TEST_F(EditorAccessibilityTest, AMenuIsOpenedAndChosenFromWithTheKeys) {
    MakeView();
    XGTextMenuWidget* type = RowAt(0)->GetTypeMenu();
    ASSERT_TRUE(type->HasFocus());
    port.KeyDown(kXGKeySpace);
    ASSERT_TRUE(type->GetPopupMenu()->IsOpen());
    port.KeyDown(kXGKeyDown);
    port.KeyDown(kXGKeyDown);
    port.KeyDown(kXGKeyDown);
    // While the pop-up is open the tree's focus is the highlighted item, so its name shows what
    // Return will choose.
    EXPECT_EQ(Tree().GetFocus()->GetName(), "Program Change");
    port.KeyDown(kXGKeyReturn);
    EXPECT_FALSE(type->GetPopupMenu()->IsOpen());
    EXPECT_TRUE(type->HasFocus());
    // The whole run of keys, from Space to Return, makes one write.
    ASSERT_EQ(device.sent.size(), 1u);
    EXPECT_EQ(device.sent[0].type, kMsgProgramChange);
}
