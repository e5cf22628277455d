// The accessibility model through the test window port: which widgets a screen reader meets and
// what it learns of them (roles, names, texts, numbers, states, children in reading order), what
// its actions do (the same notifications as the user's own keys and clicks), where the focus is,
// and which changes the tree reports to its sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "XGWidgetProbe.h"
#include "xg/XGAccessibleTree.h"
#include "xg/XGNumberTextEditWidget.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGRadioButtonWidget.h"
#include "xg/XGRadioWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGTextMenuWidget.h"
#include "xg/XGToggleWidget.h"
#include "xg/XGWindowPortTest.h"

namespace {

using Role = XGAccessibleRole;

const XGFontDesc kFont = XGMakeFontDesc("Verdana", kXGFontFamilySans, 0);
constexpr XGColor kInk{20, 20, 60, 255};
constexpr XGColor kPaper{250, 250, 240, 255};

// The bool is left unnamed because it plays no part here. The cast drops any fraction toward zero,
// so 12.0 is written as "12", and snprintf cuts the text to kXGFormatBufferSize, the size the
// buffer is expected to have.
void FormatInteger(float value, bool, char* buffer) {
    std::snprintf(buffer, kXGFormatBufferSize, "%d", static_cast<int>(value));
}

// Keeps what the tree reports in the order it arrives, for the tests to ask about afterwards.
// Nodes are kept as bare pointers and never dereferenced here, so an entry may outlive its node
// and is good only for comparing identity.
class RecordingSink : public XGAccessibleTree::ISink {
public:
    void OnNodeChanged(XGAccessible& node, std::uint32_t what) override {
        changes.push_back({&node, what});
    }
    void OnFocusMoved() override { ++focusMoves; }
    void OnNodeGone(XGAccessible& node) override { gone.push_back(&node); }

    // The bits told of node since the last Clear.
    std::uint32_t ChangesOf(const XGAccessible* node) const {
        // One step may report the same node several times, so the bits of all its entries are
        // merged. A result of 0 means that the node was not reported at all.
        std::uint32_t what = 0;
        for (const auto& [changed, bits] : changes)
            what |= changed == node ? bits : 0;
        return what;
    }
    // Tests call this just before the step they examine, so that reports from the steps before it
    // cannot satisfy an expectation.
    void Clear() {
        changes.clear();
        gone.clear();
        focusMoves = 0;
    }

    std::vector<std::pair<XGAccessible*, std::uint32_t>> changes;
    // These objects have ended by the time a test looks at them: compare the pointers, never
    // follow them.
    std::vector<XGAccessible*> gone;
    int focusMoves = 0;
};

// A plain panel holding a label, a menu, a number field and a hidden text; beside it a radio
// group of three named buttons and a toggle.
class XGAccessibleTest : public ::testing::Test {
protected:
    // Builds the widgets first and the tree over them last. No node is asked for here, which the
    // sink test relies on when it expects silence at its start.
    void SetUp() override {
        port.ShowRoot();
        root = port.GetRootWidget();
        root->SetReceiver(&notes, 0);
        auto* panel = new XGPanelWidget(0, XGRect{0, 0, 400, 100}, kPaper, nullptr);
        label = new XGTextWidget(0, {10, 10, 80, 26}, "Speed", kFont, 10, kInk, kPaper, nullptr);
        menu = new XGTextMenuWidget(1, {90, 10, 190, 26}, "", kFont, 10, kInk, kPaper, nullptr);
        // The first pair spells out its type, which settles the element type for the bare braces
        // after it. The ids run from 1 while item indexes run from 0, so menu value 2 means the
        // item at index 1, "Toggle".
        for (const auto& [text, id] : {std::pair{"Single", 1}, {"Toggle", 2}, {"Momentary", 3}})
            menu->GetPopupMenu()->AddItem(text, -1, id, 0, 0, 0);
        // Index 2 is "Momentary". It stays in the menu as the item that is listed but refuses to
        // be chosen.
        menu->GetPopupMenu()->GetItemAt(2)->flags |= kXGMenuItemDisabled;
        menu->SetValue(1, 0, false);
        menu->SetAccessibleName("Mode");
        // The range 1 to 16 set below is what later turns a requested 20.4 into 16, and the
        // formatter is what makes the text "12" out of the number.
        field = new XGNumberTextEditWidget(2, {200, 10, 240, 26}, "", kFont, 10, kInk, kPaper,
                                           nullptr, false);
        field->SetFormatter(FormatInteger);
        field->SetRange(1, 16, false);
        field->SetAccessibleName("Channel");
        field->SetAccessibleDescription("The MIDI channel");
        hidden =
            new XGTextWidget(0, {250, 10, 300, 26}, "secret", kFont, 10, kInk, kPaper, nullptr);
        // It is hidden but still added to the panel below, so tests can show it later and watch it
        // take its place among the others.
        hidden->SetVisible(false, false);
        // The casts give the braced list a single element type. Four different pointer types side
        // by side would not compile in a range-for.
        for (XGWidget* w : {static_cast<XGWidget*>(label), static_cast<XGWidget*>(menu),
                            static_cast<XGWidget*>(field), static_cast<XGWidget*>(hidden)})
            panel->AddChild(w, false);
        root->AddChild(panel, false);
        group = new XGRadioWidget(3, {0, 120, 300, 200}, XGColor{}, nullptr);
        group->SetAccessibleName("Picture");
        for (const char* name : {"A", "B", "C"}) {
            // The count is read before the button is added, so the three buttons start at x = 10,
            // 50 and 90.
            const auto x = 10 + 40 * group->GetButtonCount();
            group->AddButton({x, 10}, nullptr, false)->SetAccessibleName(name);
        }
        // The buttons were added with a null picture, so each gets a 20 by 20 frame by hand. The
        // hit test needs that area to have something to point at.
        for (XGRadioButtonWidget* button : Buttons())
            button->SetFrame(XGOffsetRect(XGRect{0, 0, 20, 20}, button->GetOrigin()), false);
        root->AddChild(group, false);
        toggle = new XGToggleWidget(4, {310, 120, 330, 140}, nullptr);
        root->AddChild(toggle, false);
        // The tree reports to the sink by reference, so the sink has to live as long as the tree
        // does.
        tree = std::make_unique<XGAccessibleTree>(*root, sink);
    }
    // Ends the tree while the widgets, the port and the sink still exist. The order of the members
    // below gives the same result, since the last one declared is destroyed first.
    void TearDown() override { tree.reset(); }

    std::vector<XGRadioButtonWidget*> Buttons() const {
        return {group->GetButton(0), group->GetButton(1), group->GetButton(2)};
    }
    XGAccessible* Node(XGWidget* widget) { return tree->NodeOf(widget); }
    // The index is a position from 0, not the item's id: Item(1) is the item with id 2. The item
    // is dereferenced at once, so the index must exist, and after ClearItems none does.
    XGAccessible* Item(std::int32_t index) {
        XGPopupMenuWidget* popup = menu->GetPopupMenu();
        return tree->ItemNode(*popup, *popup->GetItemAt(index));
    }
    static std::vector<std::string> Names(const std::vector<XGAccessible*>& nodes) {
        std::vector<std::string> names;
        for (const XGAccessible* node : nodes)
            names.push_back(node->GetName());
        return names;
    }
    static std::vector<Role> Roles(const std::vector<XGAccessible*>& nodes) {
        std::vector<Role> roles;
        for (const XGAccessible* node : nodes)
            roles.push_back(node->GetRole());
        return roles;
    }
    // Counts the commits of one sender, each true comparison adding 1. Other notification codes
    // from the same widget are passed over.
    std::size_t Commits(const XGWidget* sender) const {
        std::size_t n = 0;
        for (const auto& entry : notes.entries)
            n += entry.code == kXGNotifyCommitted && entry.sender == sender;
        return n;
    }

    XGNotifyLog notes; // outlives the port: closing it still notifies
    XGWindowPortTest port{400, 300};
    // The fixture never deletes these widgets, which were handed over through AddChild. A test
    // that deletes one itself has to take it out of its parent first and null the pointer here.
    XGRootWidget* root = nullptr;
    XGTextWidget* label = nullptr;
    XGTextMenuWidget* menu = nullptr;
    XGNumberTextEditWidget* field = nullptr;
    XGTextWidget* hidden = nullptr;
    XGRadioWidget* group = nullptr;
    XGToggleWidget* toggle = nullptr;
    RecordingSink sink;
    std::unique_ptr<XGAccessibleTree> tree;
};

} // namespace

// ---- What a screen reader meets
// ------------------------------------------------------------------

TEST_F(XGAccessibleTest, PlainPanelsAndHiddenWidgetsGiveWayToWhatTheyHold) {
    const std::vector<XGAccessible*> top = tree->GetTop().GetChildren();
    // The panel has no entry of its own, and three of its four children stand in its place, since
    // the hidden text is left out. The radio group does count as an object, with the panel role,
    // and the toggle was given no name, hence the empty string.
    EXPECT_EQ(Roles(top), (std::vector<Role>{Role::kText, Role::kComboBox, Role::kSpinButton,
                                             Role::kPanel, Role::kToggleButton}));
    EXPECT_EQ(Names(top), (std::vector<std::string>{"Speed", "Mode", "Channel", "Picture", ""}));
    for (std::size_t i = 0; i < top.size(); ++i) {
        // Parent and index must agree with the list just read rather than with the widget
        // hierarchy: the radio group is the second child of the root but has index 3 here.
        EXPECT_EQ(top[i]->GetParent(), &tree->GetTop());
        EXPECT_EQ(top[i]->GetIndexInParent(), static_cast<std::int32_t>(i));
    }
    // The pop-up belongs to its menu, closed as it is, with every item.
    const std::vector<XGAccessible*> popup = Node(menu)->GetChildren();
    ASSERT_EQ(Roles(popup), std::vector<Role>{Role::kMenu});
    EXPECT_EQ(Names(popup[0]->GetChildren()),
              (std::vector<std::string>{"Single", "Toggle", "Momentary"}));
    // Looking an item up directly and walking down to it must end at one and the same object, as
    // these checks compare addresses.
    EXPECT_EQ(Item(1)->GetParent(), popup[0]);
    EXPECT_EQ(popup[0]->GetParent(), Node(menu));
    // The buttons read in their order, whichever lies on top.
    group->SetValueNotify(2, false, false);
    EXPECT_EQ(Names(Node(group)->GetChildren()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(Node(field)->GetChildren().empty());
    // Once shown, the text appears at index 3, after "Channel" and before "Picture", which is its
    // place in the panel. The list is asked for again because the earlier vector is only a
    // snapshot.
    hidden->SetVisible(true, false);
    EXPECT_EQ(Names(tree->GetTop().GetChildren())[3], "secret");
}

TEST_F(XGAccessibleTest, TextsNumbersAndStatesAreReadFromTheWidgets) {
    field->SetValueNotify(12, false, false);
    XGAccessible& channel = *Node(field);
    EXPECT_EQ(channel.GetText(), "12");
    EXPECT_EQ(channel.GetDescription(), "The MIDI channel");
    // An assertion rather than an expectation, because the lines after it dereference the number.
    ASSERT_TRUE(channel.GetNumber());
    EXPECT_EQ(channel.GetNumber()->value, 12);
    EXPECT_EQ(channel.GetNumber()->minimum, 1);
    EXPECT_EQ(channel.GetNumber()->maximum, 16);
    EXPECT_TRUE(channel.HasStates(kXGAccessibleEnabled | kXGAccessibleFocusable |
                                  kXGAccessibleEditable | kXGAccessibleShowing));
    // The node reference was taken before this change and still gives the new state, so states are
    // read at the time of the question.
    field->SetEnabled(false, false);
    EXPECT_FALSE(channel.HasStates(kXGAccessibleEnabled));
    EXPECT_FALSE(Node(label)->GetNumber());

    menu->SetValue(2, 0, false);
    EXPECT_EQ(Node(menu)->GetText(), "Toggle");
    // The selected object is an item of the pop-up, two levels below the menu's node, and not one
    // of its direct children.
    EXPECT_EQ(Node(menu)->GetSelection(), std::vector<XGAccessible*>{Item(1)});
    EXPECT_FALSE(Item(2)->HasStates(kXGAccessibleEnabled)) << "a disabled item";
    EXPECT_FALSE(Item(0)->HasStates(kXGAccessibleShowing)) << "the menu is closed";
    // Items of a closed menu have nodes all the same, only with an empty rectangle.
    EXPECT_EQ(Item(0)->GetBounds(), XGRect{});
    EXPECT_FALSE(Node(menu)->HasStates(kXGAccessibleExpanded));
    // The checks after this need the menu open, so the test stops here if it will not open.
    ASSERT_TRUE(Node(menu)->DoAction(XGAccessibleAction::kOpen));
    EXPECT_TRUE(Node(menu)->HasStates(kXGAccessibleExpanded));
    EXPECT_TRUE(Item(0)->HasStates(kXGAccessibleShowing));
    // The list hangs directly below the menu: the top of its first item is the bottom edge of the
    // menu's own frame.
    EXPECT_EQ(Item(0)->GetBounds().top, menu->GetScreenFrame().bottom);

    // A radio group's value is the button's index from 0, unlike the menu's, which is an item id.
    // Value 1 is therefore button "B".
    group->SetValueNotify(1, false, false);
    const std::vector<XGAccessible*> buttons = Node(group)->GetChildren();
    EXPECT_FALSE(buttons[0]->HasStates(kXGAccessibleChecked));
    EXPECT_TRUE(buttons[1]->HasStates(kXGAccessibleCheckable | kXGAccessibleChecked));
    EXPECT_EQ(Node(group)->GetSelection(), std::vector<XGAccessible*>{buttons[1]});
    EXPECT_EQ(buttons[1]->GetBounds(), Buttons()[1]->GetScreenFrame());
}

// ---- What its actions do ---------------------------------------------------------------------

TEST_F(XGAccessibleTest, ActionsGoDownTheUsersOwnPaths) {
    // One step of a sequence in which every case starts from the state the previous one left. The
    // field goes from 16 to 15 and the menu from 1 to 2 and back to 1, so cases cannot be
    // reordered or dropped without adjusting the values expected later.
    struct Case {
        const char* name;
        // Gives back the action's own answer, which is compared with done. A true answer does not
        // imply a change: choosing the chosen item again succeeds without a commit.
        std::function<bool()> act;
        bool done;
        const XGWidget* sender; // the one widget that commits once, or null for none
        std::function<bool()> after;
    };
    const Case cases[] = {
        {"a number set is clamped and committed once", [&] { return Node(field)->SetNumber(20.4); },
         true, field, [&] { return field->GetValue() == 16; }},
        {"decrement steps as the Down key does",
         [&] { return Node(field)->DoAction(XGAccessibleAction::kDecrement); }, true, field,
         [&] { return field->GetValue() == 15; }},
        {"an item of the closed menu is chosen as the keys choose",
         [&] { return Item(1)->DoAction(XGAccessibleAction::kActivate); }, true, menu,
         [&] { return menu->GetValue() == 2 && !menu->IsOpen(); }},
        {"the chosen item again changes nothing", [&] { return Node(menu)->Select(*Item(1)); },
         true, nullptr, [&] { return menu->GetValue() == 2; }},
        {"a disabled item cannot be chosen",
         [&] { return Item(2)->DoAction(XGAccessibleAction::kActivate); }, false, nullptr,
         [&] { return menu->GetValue() == 2; }},
        {"an item of the open menu is chosen and the menu closes",
         [&] {
             // The && keeps the item from being activated if opening failed. The case allows one
             // commit in all, so opening must not produce one itself.
             return Node(menu)->DoAction(XGAccessibleAction::kOpen) &&
                    Item(0)->DoAction(XGAccessibleAction::kActivate);
         },
         true, menu, [&] { return menu->GetValue() == 1 && !menu->GetPopupMenu()->IsOpen(); }},
        {"pressing a picture button chooses it in its group",
         [&] { return Node(Buttons()[2])->DoAction(XGAccessibleAction::kPress); }, true, group,
         [&] { return group->GetValue() == 2; }},
        {"a toggle flips", [&] { return Node(toggle)->DoAction(XGAccessibleAction::kPress); }, true,
         toggle, [&] { return toggle->GetValue() == 1; }},
        {"an action the object has not",
         [&] { return Node(label)->DoAction(XGAccessibleAction::kPress); }, false, nullptr,
         [] { return true; }},
        {"a disabled field refuses",
         [&] {
             // The field stays disabled afterwards, which is why this case comes last. The ||
             // below gives false only if both calls refuse, and the value must still be the 15
             // left by the decrement.
             field->SetEnabled(false, false);
             return Node(field)->SetNumber(3) ||
                    Node(field)->DoAction(XGAccessibleAction::kIncrement);
         },
         false, nullptr, [&] { return field->GetValue() == 15; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied for each case, so commits from earlier ones are not counted again.
        notes.entries.clear();
        EXPECT_EQ(c.act(), c.done);
        EXPECT_TRUE(c.after());
        // Commits of all senders are counted first, so that a second widget committing along with
        // the expected one fails the case. Only then is the sender checked: pressing a picture
        // button, for instance, must commit from the group and not from the button.
        std::size_t commits = 0;
        for (const auto& entry : notes.entries)
            commits += entry.code == kXGNotifyCommitted;
        EXPECT_EQ(commits, c.sender ? 1u : 0u);
        if (c.sender) {
            EXPECT_EQ(Commits(c.sender), 1u);
        }
    }
}

// ---- Focus -------------------------------------------------------------------------------------

TEST_F(XGAccessibleTest, TheFocusIsWhereTheKeysGo) {
    EXPECT_EQ(tree->GetFocus(), nullptr);
    ASSERT_TRUE(Node(field)->GrabFocus());
    EXPECT_EQ(tree->GetFocus(), Node(field));
    EXPECT_TRUE(Node(field)->HasStates(kXGAccessibleFocused));
    // Only a lower bound is checked: the sink must hear of the move, but how many reports one move
    // causes is left open.
    EXPECT_GE(sink.focusMoves, 1);
    // A radio group's focus is on its chosen button, and follows the arrow keys.
    group->SetFocus(true, true);
    EXPECT_EQ(tree->GetFocus(), Node(Buttons()[0]));
    port.KeyDown(kXGKeyRight);
    EXPECT_EQ(tree->GetFocus(), Node(Buttons()[1]));
    // Asked again now that the group has the focus, to show that the field's focused state did not
    // stay behind.
    EXPECT_FALSE(Node(field)->HasStates(kXGAccessibleFocused));
    // An open menu's focus is on its highlighted item.
    sink.Clear();
    ASSERT_TRUE(Node(menu)->DoAction(XGAccessibleAction::kOpen));
    port.KeyDown(kXGKeyDown);
    port.KeyDown(kXGKeyDown);
    EXPECT_EQ(tree->GetFocus(), Item(1));
    EXPECT_TRUE(Item(1)->HasStates(kXGAccessibleSelected | kXGAccessibleFocused));
    // The count restarted at the Clear above, so the earlier moves in the field and the group
    // cannot help to reach two.
    EXPECT_GE(sink.focusMoves, 2);
    // Escape hands the focus back to the menu's own node. After that an item can no longer take
    // it, which the refused GrabFocus shows.
    port.KeyDown(kXGKeyEscape);
    EXPECT_EQ(tree->GetFocus(), Node(menu));
    EXPECT_FALSE(Item(0)->GrabFocus());
}

TEST_F(XGAccessibleTest, PointsFindTheObjectUnderThem) {
    // The point lies in the field's frame, 200 to 240 by 10 to 26, and also in the panel around
    // it, but the panel is no object of its own. The point 395, 295 below misses the panel, the
    // group and the toggle, so the top object answers.
    EXPECT_EQ(tree->NodeAt({210, 15}), Node(field));
    EXPECT_EQ(tree->NodeAt({15, 15}), Node(label));
    EXPECT_EQ(tree->NodeAt({395, 295}), &tree->GetTop());
    const XGRect b = Buttons()[1]->GetScreenFrame();
    // Two pixels in from the corner is well inside the 20 by 20 frame given in SetUp.
    EXPECT_EQ(tree->NodeAt({b.left + 2, b.top + 2}), Node(Buttons()[1]));
    // The menu has to be open before the bounds are read, since a closed menu's items have an
    // empty rectangle and no point would find them.
    ASSERT_TRUE(Node(menu)->DoAction(XGAccessibleAction::kOpen));
    const XGRect second = Item(1)->GetBounds();
    EXPECT_EQ(tree->NodeAt({second.left + 5, second.top + 3}), Item(1));
}

// ---- What the sink hears ---------------------------------------------------------------------

TEST_F(XGAccessibleTest, TheSinkHearsOfObjectsSomeoneKnows) {
    field->SetValueNotify(5, false, false);
    EXPECT_TRUE(sink.changes.empty()) << "nobody asked for the field yet";

    XGAccessible& top = tree->GetTop();
    // Asking for the children is what makes their objects known. From here on, changes to them
    // reach the sink, which the same kind of change to the field did not do before.
    const std::vector<XGAccessible*> children = top.GetChildren();
    sink.Clear();
    field->SetValueNotify(6, false, false);
    // The bit is masked out because a report may carry others as well. Equality would tie the test
    // to the exact set.
    EXPECT_TRUE(sink.ChangesOf(Node(field)) & kXGAccessibleChangedValue);
    // A label's name is its text, so a new text is reported as a change of name.
    label->SetText("Tempo", false);
    EXPECT_TRUE(sink.ChangesOf(Node(label)) & kXGAccessibleChangedName);
    hidden->SetVisible(true, false);
    EXPECT_TRUE(sink.ChangesOf(&top) & kXGAccessibleChangedChildren)
        << "the panel holding it exposes nothing: its container does";
    // The button's object is asked for before the value changes, as a change to an object nobody
    // knows is not reported.
    XGAccessible* third = Node(group)->GetChildren()[2];
    group->SetValueNotify(2, false, false);
    EXPECT_TRUE(sink.ChangesOf(third) & kXGAccessibleChangedStates) << "it is checked now";
    menu->SetValue(2, 0, false);
    EXPECT_TRUE(sink.ChangesOf(Node(menu)) & kXGAccessibleChangedSelection);

    // Removing and deleting the field ends its object; clearing a menu ends its items'.
    XGAccessible* fieldNode = Node(field);
    // The path goes from the menu to its pop-up to the first item. Asking for that list makes all
    // three items known, which the count of three ended objects below depends on. Both pointers
    // are taken now because they can only be compared once the objects have ended.
    XGAccessible* item = Node(menu)->GetChildren()[0]->GetChildren()[0];
    sink.Clear();
    // Removing takes the field out of the tree's children but leaves the widget alive, so the test
    // has to delete it itself.
    field->GetParent()->RemoveChild(field, false);
    EXPECT_TRUE(sink.ChangesOf(&top) & kXGAccessibleChangedChildren);
    delete field;
    // Keeps the fixture from holding a pointer to the deleted widget.
    field = nullptr;
    EXPECT_EQ(sink.gone, std::vector<XGAccessible*>{fieldNode});
    sink.Clear();
    ASSERT_TRUE(menu->GetPopupMenu()->ClearItems());
    EXPECT_EQ(sink.gone.size(), 3u);
    EXPECT_NE(std::find(sink.gone.begin(), sink.gone.end(), item), sink.gone.end());
    // The pop-up's own object outlives its items and simply has no children left.
    EXPECT_TRUE(Node(menu)->GetChildren()[0]->GetChildren().empty());
}

// Uses no fixture, since the fixture builds a tree in SetUp and listening would already have
// begun.
TEST(XGAccessibleEventsTest, NothingListensWhileNoTreeExists) {
    XGWindowPortTest port{100, 100};
    EXPECT_FALSE(XGAccessibleEvents::IsListening());
    {
        // The sink is declared before the tree, so it is still there while the tree is destroyed
        // at the closing brace. The check after the block sees the state once the tree has gone.
        RecordingSink sink;
        XGAccessibleTree tree(*port.GetRootWidget(), sink);
        EXPECT_TRUE(XGAccessibleEvents::IsListening());
    }
    EXPECT_FALSE(XGAccessibleEvents::IsListening());
}

// ---- Tips --------------------------------------------------------------------------------------

TEST_F(XGAccessibleTest, TipsAreFoundUnderThePointerAndReadAsDescriptionsWhereNoneIsGiven) {
    // The fixture keeps no pointer to the panel, so it is reached through one of its children.
    XGWidget* panel = label->GetParent();
    panel->SetTooltip("What the panel holds");
    label->SetTooltip("How fast it goes");
    field->SetTooltip("Where it sends");
    // The middle of the widget's screen frame, which is inside it whatever its size. For the
    // label, 10 to 80 by 10 to 26, that is the point 45, 18.
    const auto centre = [](const XGWidget* w) {
        const XGRect r = w->GetScreenFrame();
        return XGPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    struct Case {
        const char* name;
        XGPoint point;
        const char* tip; // null: none
        // The widget that owns the tip, which need not be the one under the pointer: over the menu
        // it is the panel, and the area to match is the panel's whole frame.
        const XGWidget* area;
    };
    label->SetEnabled(false, false);
    const Case cases[] = {
        {"its own, disabled or not", centre(label), "How fast it goes", label},
        {"a widget without one shows its parent's", centre(menu), "What the panel holds", panel},
        {"the field", centre(field), "Where it sends", field},
        {"nothing has one there", {390, 290}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XGTooltip tip;
        // The query must succeed exactly when a tip is expected. The text and area are looked at
        // only then, so the null area in the last case is never dereferenced.
        ASSERT_EQ(port.QueryTooltip(c.point, false, tip), c.tip != nullptr);
        if (c.tip) {
            EXPECT_EQ(tip.text, c.tip);
            EXPECT_EQ(tip.area, c.area->GetScreenFrame()) << "it stays up over that widget";
        }
    }
    XGTooltip tip;
    // The focus decides the answer to a keyboard query. The point 0, 0 passed below lies on the
    // panel, whose own tip would be "What the panel holds", yet the field's tip must come back.
    field->SetFocus(true, false);
    ASSERT_TRUE(port.QueryTooltip({0, 0}, true, tip)) << "asked from the keyboard";
    EXPECT_EQ(tip.text, "Where it sends");

    EXPECT_EQ(Node(label)->GetDescription(), "How fast it goes") << "the tip tells it";
    EXPECT_EQ(Node(field)->GetDescription(), "The MIDI channel") << "a description of its own";

    ASSERT_TRUE(menu->OpenPopup());
    // The same point gave the label's tip in the table above, so it is the open pop-up that makes
    // the difference.
    EXPECT_FALSE(port.QueryTooltip(centre(label), false, tip)) << "an open pop-up has none";
}
