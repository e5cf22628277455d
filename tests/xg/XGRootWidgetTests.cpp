// qst:tsan
// Root widget dispatch through the test window port: mouse press/release/drag/double-click,
// hover, cursor, wheel, keys and Tab navigation, text filtering, ticks, modal state, drag and
// drop, deferred deletion, and the toolkit's attach and message plumbing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "XGWidgetProbe.h"
#include "xg/XGModalLayer.h"
#include "xg/XGRootWidget.h"
#include "xg/XGToolkit.h"
#include "xg/XGUpdateRegion.h"
#include "xg/XGWindowPortTest.h"

namespace {

// Feeds synthetic input to a test window port and compares what the probe widgets write to one
// shared log, in call order, with an exact list. A recorder on the root catches bubbling
// notifications, so a test can check the direct call on a widget and the notification about it
// separately. Both records keep growing within a test, so a test clears them before a step it
// wants to measure alone. The last tests use no fixture and check posted messages, toolkit startup
// and update regions on their own.
class XGRootDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = port.GetRootWidget();
        port.ShowRoot();
        a = Probe("a", {10, 10, 50, 50});
        b = Probe("b", {60, 10, 100, 50});
        root->SetReceiver(&notes, 0);
    }

    XGProbeWidget* Probe(const char* name, const XGRect& frame, XGWidget* parent = nullptr) {
        // The frame is relative to the parent, and logged positions are relative to the widget.
        // The tree holds the probe from here on; a test that takes one out with RemoveChild
        // deletes it itself.
        auto* w = new XGProbeWidget(log, name, frame);
        (parent ? parent : root)->AddChild(w, false);
        return w;
    }

    // The log entries that start with prefix, in order.
    XGEventLog Only(const std::string& prefix) const {
        XGEventLog out;
        // rfind with start position 0 can match only at the front, so this is a prefix test: "a:"
        // does not pick up an entry that merely contains those characters further on.
        std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                     [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
        return out;
    }

    XGWindowPortTest port{200, 100};
    XGRootWidget* root = nullptr;
    XGProbeWidget* a = nullptr;
    XGProbeWidget* b = nullptr;
    XGEventLog log;
    XGNotifyLog notes; // on the root: sees every bubbling notification
};

} // namespace

// ---- Mouse -------------------------------------------------------------------------------------

TEST_F(XGRootDispatchTest, PressCapturesAndTheReleaseGoesToThePressedWidget) {
    a->SetCursor(true, kXGCursorHand);
    port.MouseDown({20, 30});
    EXPECT_EQ(root->GetCaptureWidget(), a);
    EXPECT_EQ(notes.Codes(), (std::vector<std::uint32_t>{kXGNotifyLeftDown}));
    EXPECT_EQ(notes.entries[0].sender, a);
    EXPECT_EQ(port.GetShownCursor(), kXGCursorHand) << "the pressed cursor";

    port.MouseMove({80, 20}); // over b: the drag stays with a
    // Positions stay in a's coordinates even outside it: window x 80 minus a's left edge 10 gives
    // 70, past its width of 40, hence "out". The first pair in the Drag entry is the press point,
    // 10,20.
    port.MouseUp({80, 20});
    EXPECT_EQ(log, (XGEventLog{"a:Down(10,20,0)", "a:Drag(out,10,20,70,10)", "a:Up(out,70,10)"}));
    EXPECT_EQ(root->GetCaptureWidget(), nullptr);

    log.clear();
    port.MouseDown({25, 25});
    port.MouseMove({30, 30});
    port.MouseUp({30, 30});
    EXPECT_EQ(log, (XGEventLog{"a:Down(15,15,0)", "a:Drag(in,15,15,20,20)", "a:Up(in,20,20)"}));
}

TEST_F(XGRootDispatchTest, RightPressNotifiesWithoutCapture) {
    port.MouseDown({20, 20}, kXGButtonRight);
    EXPECT_EQ(notes.Codes(), (std::vector<std::uint32_t>{kXGNotifyRightDown}));
    EXPECT_EQ(root->GetCaptureWidget(), nullptr);
    // With no capture the release is hit-tested afresh, so it lands on b although a got the press:
    // 70,20 minus b's origin 60,10 gives 10,10. The last number in a Down entry is 0 for the left
    // button and 1 for the right.
    port.MouseUp({70, 20}, kXGButtonRight);
    EXPECT_EQ(log, (XGEventLog{"a:Down(10,10,1)", "b:Up(in,10,10)"}));
}

TEST_F(XGRootDispatchTest, PressOnADisabledWidgetOnlyNotifies) {
    a->SetFlags(kXGFlagFocusable, true);
    a->SetCursor(true, kXGCursorHand);
    b->SetFlags(kXGFlagFocusable, true);
    b->SetFocus(true, false);
    a->SetEnabled(false, false);
    // Giving b the focus above leaves entries of its own, so both records are emptied before the
    // press under test.
    notes.entries.clear();
    log.clear();
    // Sampled before the press: a has a pressed cursor set, so a raised count would show that the
    // disabled widget was treated as pressed.
    const std::int32_t cursorCalls = port.GetSetCursorCount();

    port.MouseDown({20, 20});
    EXPECT_EQ(notes.Codes(), (std::vector<std::uint32_t>{kXGNotifyLeftDown}));
    EXPECT_TRUE(log.empty()) << "no OnMouseDown";
    EXPECT_EQ(root->GetCaptureWidget(), nullptr);
    EXPECT_EQ(root->GetFocusWidget(), b);
    EXPECT_EQ(port.GetSetCursorCount(), cursorCalls);
}

TEST_F(XGRootDispatchTest, PressFocusesTheNearestFocusableAncestor) {
    a->SetFlags(kXGFlagFocusable, true);
    b->SetFlags(kXGFlagFocusable, true);
    // Nested in a, so its window origin is 15,15 and the click at 16,16 reaches it as 1,1. It
    // lacks the focusable flag, so the focus climbs to a while the mouse calls still go to inner.
    Probe("inner", {5, 5, 15, 15}, a);
    port.Click({16, 16}); // on inner, which cannot take focus
    EXPECT_TRUE(a->HasFocus());
    EXPECT_EQ(root->GetFocusWidget(), a);
    port.Click({70, 20});
    EXPECT_FALSE(a->HasFocus()) << "one focused widget per tree";
    EXPECT_EQ(root->GetFocusWidget(), b);
    EXPECT_EQ(Only("a:Focus"), (XGEventLog{"a:Focus(on)", "a:Focus(off)"}));
    // Losing the focus notifies as well as gaining it: a on, a off and b on make three.
    EXPECT_EQ(notes.Count(kXGNotifyFocus), 3u);
    EXPECT_EQ(Only("inner:"), (XGEventLog{"inner:Down(1,1,0)", "inner:Up(in,1,1)"}));
}

TEST_F(XGRootDispatchTest, DoubleClickAsPressOrAsDoubleClick) {
    port.DoubleClick({20, 20});
    EXPECT_EQ(log, (XGEventLog{"a:Double(10,10)"}));
    EXPECT_EQ(notes.Codes(), (std::vector<std::uint32_t>{kXGNotifyDoubleClick}));

    log.clear();
    notes.entries.clear();
    // With this flag the same input takes the whole press path: OnMouseDown replaces the
    // double-click call, and the notification code changes with it.
    a->SetFlags(kXGFlagDoubleClickAsPress, true);
    port.DoubleClick({20, 20});
    EXPECT_EQ(log, (XGEventLog{"a:Down(10,10,0)"}));
    EXPECT_EQ(notes.Codes(), (std::vector<std::uint32_t>{kXGNotifyLeftDown}));
}

TEST_F(XGRootDispatchTest, HoverEnterMoveLeaveAndCursor) {
    b->SetCursor(false, kXGCursorIBeam);
    port.MouseMove({20, 20});
    // A move that stays inside the same widget logs only Move; Enter appears once, just before the
    // first Move.
    port.MouseMove({21, 20});
    port.MouseMove({70, 20});
    // Leave goes to the old widget before Enter goes to the new one, each in its own coordinates:
    // window x 70 is 60 for a and 10 for b. Leave may therefore carry a position outside the
    // widget.
    EXPECT_EQ(log, (XGEventLog{"a:Enter(10,10)", "a:Move(10,10)", "a:Move(11,10)", "a:Leave(60,10)",
                               "b:Enter(10,10)", "b:Move(10,10)"}));
    // Only crossings notify; the plain moves leave nothing in the receiver's list.
    EXPECT_EQ(notes.Codes(), (std::vector<std::uint32_t>{kXGNotifyMouseEnter, kXGNotifyMouseLeave,
                                                         kXGNotifyMouseEnter}));
    EXPECT_EQ(root->GetHoverWidget(), b);
    EXPECT_EQ(port.GetShownCursor(), kXGCursorIBeam);
    EXPECT_EQ(port.GetSetCursorCount(), 1) << "the port hears only of changes";

    // Disabling b does not touch the cursor by itself in this test's view; the next move over b is
    // what is checked to bring back the arrow.
    b->SetEnabled(false, false);
    port.MouseMove({71, 20});
    EXPECT_EQ(log.back(), "b:Move(11,10)") << "moves reach disabled widgets";
    EXPECT_EQ(port.GetShownCursor(), kXGCursorArrow);
}

TEST_F(XGRootDispatchTest, WheelGoesToTheWheelWidgetElseTheFocusElseNowhere) {
    port.Wheel({20, 20}, 2);
    EXPECT_TRUE(log.empty()) << "no wheel widget and no focus: dropped";

    b->SetFlags(kXGFlagFocusable, true);
    b->SetFocus(true, false);
    port.Wheel({20, 20}, -1);
    // The pointer is over a, but the focused b gets the wheel, with the position converted to its
    // coordinates: 20 - 60 = -40. A wheel handler must accept positions outside its widget.
    EXPECT_EQ(log.back(), "b:Wheel(-40,10,-1)");

    // b still has the focus, so this shows that a widget under the pointer that accepts the wheel
    // comes before the focused one.
    a->SetFlags(kXGFlagAcceptsWheel, true);
    port.Wheel({20, 20}, 3);
    EXPECT_EQ(log.back(), "a:Wheel(10,10,3)");
}

TEST_F(XGRootDispatchTest, HitsOnNoWidgetChangeNothing) {
    // The point 150,80 lies outside both probes. Making the root transparent too leaves no widget
    // at all to hit, so not even a notification results.
    root->SetFlags(kXGFlagMouseTransparent, true);
    port.Click({150, 80});
    port.MouseMove({150, 80});
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(notes.entries.empty());
}

// ---- Keys and text -----------------------------------------------------------------------------

TEST_F(XGRootDispatchTest, TabMovesFocusWithoutWrapping) {
    XGProbeWidget* c = Probe("c", {110, 10, 150, 50});
    for (XGWidget* w :
         {static_cast<XGWidget*>(a), static_cast<XGWidget*>(b), static_cast<XGWidget*>(c)})
        w->SetFlags(kXGFlagFocusable, true);
    b->SetEnabled(false, false);

    port.KeyDown(kXGKeyTab);
    // The root is not a probe and writes no log, so an empty log here shows only that neither a, b
    // nor c received the key.
    EXPECT_EQ(log, (XGEventLog{})) << "no focus: the root gets Tab as a key";

    a->SetFocus(true, false);
    port.KeyDown(kXGKeyTab);
    EXPECT_EQ(root->GetFocusWidget(), c) << "the disabled widget is skipped";
    // c is last in the Tab order, so there is nowhere to go: the focus stays and the key is
    // delivered as an ordinary one, with its repeat mark.
    port.KeyDown(kXGKeyTab, 0, true);
    EXPECT_EQ(root->GetFocusWidget(), c);
    EXPECT_EQ(log.back(), "c:KeyDown(49,repeat)") << "the last one gets Tab as a key";
    // Shift reverses the direction, and disabled b is skipped this way too, from c straight to a.
    port.KeyDown(kXGKeyTab, kXGModShift);
    EXPECT_EQ(root->GetFocusWidget(), a);
    // Only the key-down moves the focus. The release goes to whichever widget has the focus by
    // then, here a, which never saw the matching KeyDown.
    port.KeyUp(kXGKeyTab);
    EXPECT_EQ(log.back(), "a:KeyUp(49)");
}

// A subtree made with a focused widget (before it had a root) brings that focus along, so that
// the next focus change ends it and keys reach it.
TEST_F(XGRootDispatchTest, ASubtreeAddedWithAFocusedWidgetBringsTheFocus) {
    a->SetFlags(kXGFlagFocusable, true);
    a->SetFocus(true, false);
    auto* panel = new XGProbeWidget(log, "panel", {0, 60, 200, 100});
    auto* inner = new XGProbeWidget(log, "inner", {10, 5, 50, 35});
    panel->AddChild(inner, false);
    inner->SetFlags(kXGFlagFocusable, true);
    // The panel has no root yet, so only inner's own state can record this focus; a keeps the
    // root's focus until the AddChild below.
    inner->SetFocus(true, false);
    root->AddChild(panel, false);
    EXPECT_EQ(root->GetFocusWidget(), inner);
    EXPECT_FALSE(a->HasFocus()) << "one focused widget per tree";
    port.KeyDown(kXGKeyA);
    EXPECT_EQ(log.back(), "inner:KeyDown(1)");
    b->SetFlags(kXGFlagFocusable, true);
    b->SetFocus(true, false);
    EXPECT_FALSE(inner->HasFocus());
    EXPECT_EQ(root->GetFocusWidget(), b);
}

TEST_F(XGRootDispatchTest, KeysGoToTheFocusOrTheRootAndStopWhileDisabled) {
    a->SetFlags(kXGFlagFocusable, true);
    a->SetFocus(true, false);
    port.KeyDown(kXGKeyA);
    port.KeyDown(kXGKeyA, 0, true);
    port.KeyUp(kXGKeyA);
    EXPECT_EQ(Only("a:Key"), (XGEventLog{"a:KeyDown(1)", "a:KeyDown(1,repeat)", "a:KeyUp(1)"}));

    log.clear();
    // The switch stops key events only. Text takes a separate path, so a still gets the "x" below.
    root->SetKeyboardEnabled(false);
    port.KeyDown(kXGKeyA + 1);
    port.Text("x");
    EXPECT_EQ(log, (XGEventLog{"a:Text(x)"})) << "text still arrives with keys disabled";
}

TEST_F(XGRootDispatchTest, TextFiltersControlBytes) {
    a->SetFlags(kXGFlagFocusable, true);
    a->SetFocus(true, false);
    // Bytes below 0x20 and 0x7F are dropped, except tab, return, backspace and escape. The
    // two-byte UTF-8 case must pass whole, although its bytes are negative where char is signed.
    const struct {
        const char* text;
        bool delivered;
    } cases[] = {{"\x01", false}, {"\x7F", false}, {"\x1F", false},    {"\t", true}, {"\r", true},
                 {"\b", true},    {"\x1B", true},  {"\xC3\xA9", true}, {"a", true}};
    for (const auto& c : cases) {
        log.clear();
        port.Text(c.text);
        // The cast makes a failure print the byte as 0 to 255, so 0xC3 shows as 195 and not as a
        // negative number.
        EXPECT_EQ(log.size(), c.delivered ? 1u : 0u) << int(static_cast<unsigned char>(c.text[0]));
    }
    EXPECT_EQ(log.back(), "a:Text(a)");
}

// ---- Ticks -------------------------------------------------------------------------------------

TEST_F(XGRootDispatchTest, TickListOnlyWhileRootedAndFlagged) {
    std::vector<bool> listener;
    // Records each report, so the final comparison proves that it fires only when the list goes
    // from empty to used or back, not on every change.
    root->SetTickListListener([&](bool has) { listener.push_back(has); });

    auto* loose = new XGProbeWidget(log, "c", {0, 0, 5, 5});
    loose->SetFlags(kXGFlagWantsTicks, true); // not rooted yet
    EXPECT_FALSE(root->HasTickWidgets());
    // Joining the tree puts the already flagged widget in entry 0; b, flagged afterwards, takes
    // entry 1. That is why c ticks before b although it was created later.
    a->AddChild(loose, false); // rooted now
    b->SetFlags(kXGFlagWantsTicks, true);
    port.Tick(5);
    EXPECT_EQ(log, (XGEventLog{"c:Tick(5)", "b:Tick(5)"})) << "in list order";

    ASSERT_TRUE(a->RemoveChild(loose, false));
    log.clear();
    port.Tick(6);
    EXPECT_EQ(log, (XGEventLog{"b:Tick(6)"}));
    // Because the entry is only nulled, b keeps entry 1 and positions stay valid for code that
    // walks the list by index.
    EXPECT_EQ(root->GetTickList().Get(0), nullptr) << "entries are nulled, not compacted";

    a->SetFlags(kXGFlagWantsTicks, true);
    EXPECT_EQ(root->GetTickList().Get(0), a) << "the first free entry is reused";
    // Entries 0 and 1 are held by a and b, so the returning widget is appended as entry 2 and the
    // count becomes 3.
    a->AddChild(loose, false);
    EXPECT_EQ(root->GetTickList().GetCount(), 3);
    a->SetFlags(kXGFlagWantsTicks, false);
    b->SetFlags(kXGFlagWantsTicks, false);
    // Clearing two flags is not enough: the loose widget is still rooted and flagged, so the list
    // must still report a tick widget.
    EXPECT_TRUE(root->HasTickWidgets());
    EXPECT_TRUE(a->RemoveChild(loose, false));
    delete loose;
    EXPECT_FALSE(root->HasTickWidgets());
    EXPECT_EQ(listener, (std::vector<bool>{true, false}));
}

TEST_F(XGRootDispatchTest, WidgetsDestroyedOrAddedDuringATickAreHandled) {
    a->SetFlags(kXGFlagWantsTicks, true);
    b->SetFlags(kXGFlagWantsTicks, true);
    bool changed = false;
    a->onEvent = [&](const std::string&) {
        // std::exchange returns the old value, so the first event makes the changes and later ones
        // return at once. Without it the second tick would delete b again and add another probe.
        if (std::exchange(changed, true))
            return;
        root->DeleteLater(b);
        Probe("late", {0, 0, 1, 1})->SetFlags(kXGFlagWantsTicks, true);
    };
    // a sits before b in the list, so b is deleted after the pass has started but before its turn,
    // and must not be ticked. Whether the new widget already ticks in this pass is left open.
    port.Tick(1);
    EXPECT_TRUE(Only("b:").empty());
    port.Tick(2);
    EXPECT_EQ(log.back(), "late:Tick(2)");
}

// ---- Modal state -------------------------------------------------------------------------------

TEST_F(XGRootDispatchTest, ModalLayerTakesTheMouseUntilAPressOutsideThePopups) {
    a->SetFlags(kXGFlagFocusable, true);
    a->SetFocus(true, false);
    XGModalLayer* layer = root->BeginModal();
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(a->HasFocus()) << "the modal state takes the focus";
    // The last child is topmost, which is how the layer comes to be hit before the window's own
    // widgets.
    EXPECT_EQ(root->GetChildAt(root->GetChildCount() - 1), layer);
    auto* popup = new XGProbeWidget(log, "popup", {15, 15, 45, 45});
    auto* second = new XGProbeWidget(log, "second", {150, 60, 190, 90});
    layer->AddChild(popup, false);
    layer->AddChild(second, false);
    // Taking the focus from a was logged, so the log is emptied before the mouse steps.
    log.clear();

    port.MouseMove({20, 20});
    port.Click({20, 20});
    EXPECT_EQ(log, (XGEventLog{"popup:Enter(5,5)", "popup:Move(5,5)", "popup:Down(5,5,0)",
                               "popup:Up(in,5,5)"}))
        << "the widget below the pop-up hears nothing";

    log.clear();
    // The point is outside popup (15 to 45) and second (150 to 190), so the press hits the layer
    // itself. That one press dismisses both pop-ups, in child order, and ends the modal state.
    port.MouseDown({55, 55}); // over the layer only (b lies below it)
    EXPECT_FALSE(root->IsModalActive());
    EXPECT_EQ(log, (XGEventLog{"popup:Dismiss", "second:Dismiss"}));
    EXPECT_EQ(popup->GetParent(), nullptr);
    EXPECT_EQ(second->GetParent(), nullptr);
    EXPECT_EQ(root->IndexOfChild(layer), -1);
    EXPECT_EQ(root->GetCaptureWidget(), nullptr);
    EXPECT_EQ(root->GetHoverWidget(), nullptr);
    // Ending the modal state detaches the pop-ups but does not delete them, so their creator has
    // to.
    delete popup;
    delete second;

    log.clear();
    // The release that belongs to the dismissing press arrives with no capture set; it must not
    // upset the click that follows.
    port.MouseUp({55, 55});
    port.Click({20, 20});
    EXPECT_EQ(log.back(), "a:Up(in,10,10)") << "the window reacts again";
}

TEST_F(XGRootDispatchTest, EndingTheModalStateRepaintsThePopupArea) {
    XGModalLayer* layer = root->BeginModal();
    // The red value 9 serves as a marker, so the loop below can pick out this widget's fills among
    // the recorded ones.
    auto* popup = new XGProbeWidget(log, "popup", {15, 15, 45, 45}, {9, 9, 9, 255});
    layer->AddChild(popup, true);
    // Drops what was drawn while the pop-up was up, so whatever is recorded afterwards comes from
    // ending the modal state.
    port.ClearDrawing();
    root->EndModal();
    bool popupPainted = false;
    for (const XGDrawOp& op : port.GetRecording().GetOps(XGDrawOp::Kind::FillRect))
        popupPainted |= op.colour.red == 9;
    EXPECT_FALSE(popupPainted);
    // Needed beside the colour check, which would also pass if nothing had been repainted.
    EXPECT_FALSE(port.GetPresentedRects().empty());
    delete popup;
}

// ---- Drag and drop -----------------------------------------------------------------------------

TEST_F(XGRootDispatchTest, DragOverEntersLeavesAndDrops) {
    a->SetFlags(kXGFlagDropTarget, true);
    b->SetFlags(kXGFlagDropTarget, true);
    // Makes the two targets tell apart in the return values: a gives 2, b gives 1, and a point
    // without a target gives 0.
    b->dragAnswer = 1;
    EXPECT_EQ(port.DragOver({20, 20}, nullptr), 2);
    // Still over a, so the target is called again without the enter mark.
    EXPECT_EQ(port.DragOver({21, 20}, nullptr), 2);
    EXPECT_EQ(port.DragOver({70, 20}, nullptr), 1);
    EXPECT_EQ(port.DragOver({150, 80}, nullptr), 0);
    EXPECT_EQ(root->GetDropTarget(), nullptr);
    EXPECT_EQ(log, (XGEventLog{"a:DragOver(enter,10,10)", "a:DragOver(11,10)", "a:DragLeave",
                               "b:DragOver(enter,10,10)", "b:DragLeave"}));
    log.clear();
    // The drop finds its target from its own position: the last DragOver had left no target, yet b
    // receives it, and without a fresh enter.
    EXPECT_TRUE(port.Drop({70, 20}, nullptr));
    EXPECT_FALSE(port.Drop({150, 80}, nullptr));
    EXPECT_EQ(log, (XGEventLog{"b:Drop(10,10)"}));
}

// ---- Tree changes during dispatch --------------------------------------------------------------

TEST_F(XGRootDispatchTest, HandlerDeletingItsOwnWidgetIsSafe) {
    // Lets the press set the focus as well, so that hover, capture and focus all refer to a when
    // it is deleted.
    a->SetFlags(kXGFlagFocusable, true);
    a->onEvent = [&](const std::string& event) {
        // The handler gets the event text without the "a:" that the log puts in front, so the
        // comparison starts at "Down".
        if (event.rfind("Down", 0) == 0)
            root->DeleteLater(a);
    };
    port.MouseMove({20, 20});
    port.MouseDown({20, 20});
    EXPECT_EQ(root->IndexOfChild(a), -1);
    EXPECT_EQ(root->GetCaptureWidget(), nullptr);
    EXPECT_EQ(root->GetHoverWidget(), nullptr);
    EXPECT_EQ(root->GetFocusWidget(), nullptr);
    // With a stale capture, this move and the release would be sent to a as Drag and Up.
    port.MouseMove({22, 22});
    port.MouseUp({22, 22});
    EXPECT_EQ(Only("a:Down"), (XGEventLog{"a:Down(10,10,0)"}));
    EXPECT_TRUE(Only("a:Drag").empty()) << "nothing more reached the deleted widget";
    EXPECT_TRUE(Only("a:Up").empty());
}

TEST_F(XGRootDispatchTest, ReceiverRemovingTheHitWidgetStopsTheDispatch) {
    // A receiver that takes the widget out of the tree and deletes it right away, mid-press.
    notes.onNotify = [&](const XGNotifyLog::Entry& e) {
        if (e.code == kXGNotifyLeftDown && e.sender == a) {
            // Unlike DeleteLater, this frees the widget while the press is still being dispatched.
            // The notification goes out before OnMouseDown, so the dispatcher has to notice the
            // removal before it touches the widget again.
            root->RemoveChild(a, true);
            delete a;
            // Keeps the fixture's pointer from dangling; the checks after the press then use only
            // the root and the log.
            a = nullptr;
        }
    };
    port.MouseDown({20, 20});
    port.MouseUp({20, 20});
    EXPECT_TRUE(log.empty()) << "no call on the deleted widget";
    EXPECT_EQ(root->GetCaptureWidget(), nullptr);
}

TEST_F(XGRootDispatchTest, RemovingASubtreeClearsTheRootsRecords) {
    XGProbeWidget* inner = Probe("inner", {5, 5, 15, 15}, a);
    inner->SetFlags(kXGFlagFocusable | kXGFlagDropTarget, true);
    // The three inputs fill four records: the move sets the hover, the press sets focus and
    // capture, and the drag sets the drop target.
    port.MouseMove({16, 16});
    port.MouseDown({16, 16});
    port.DragOver({16, 16}, nullptr);
    ASSERT_EQ(root->GetFocusWidget(), inner);
    ASSERT_EQ(root->GetCaptureWidget(), inner);
    ASSERT_EQ(root->GetHoverWidget(), inner);
    ASSERT_EQ(root->GetDropTarget(), inner);
    // The parent is removed, not the recorded widget, so the root has to clear records that point
    // anywhere inside the subtree.
    ASSERT_TRUE(root->RemoveChild(a, false));
    EXPECT_FALSE(inner->HasFocus());
    EXPECT_EQ(root->GetFocusWidget(), nullptr);
    EXPECT_EQ(root->GetCaptureWidget(), nullptr);
    EXPECT_EQ(root->GetHoverWidget(), nullptr);
    EXPECT_EQ(root->GetDropTarget(), nullptr);
    delete a;
}

// ---- Window plumbing ---------------------------------------------------------------------------

TEST_F(XGRootDispatchTest, SizeToContentSizesTheWindow) {
    root->SizeToContent(5, 7);
    // b reaches furthest, to 100 across and 50 down; adding the margins 5 and 7 gives 105 by 57.
    EXPECT_EQ(root->GetFrame(), (XGRect{0, 0, 105, 57}));
    EXPECT_EQ(port.GetClientSize(), (std::pair<std::int32_t, std::int32_t>{105, 57}));
    EXPECT_FALSE(port.GetPresentedRects().empty());
    root->SetDropEnabled(true);
    EXPECT_TRUE(port.IsDropEnabled());
}

TEST(XGTestPort, PostedMessagesRunCallbackThenHandlerInOrder) {
    XGWindowPortTest port(10, 10);
    // Neither the local struct nor the captureless lambda can reach a local variable, so both
    // write to the vector through this static pointer. It is set back to null at the end, before
    // the vector goes away.
    static std::vector<std::string>* calls = nullptr;
    std::vector<std::string> seen;
    calls = &seen;
    struct Handler : XGWindowPort::IMsgHandler {
        void OnMessage(std::uint32_t w, std::uint32_t l, std::uint32_t user) override {
            calls->push_back("handler " + std::to_string(w) + "," + std::to_string(l) + "/" +
                             std::to_string(user));
        }
    } handler;
    port.SetMessageHandler(&handler, 9);
    // Registered with 8 where the handler has 9, so the expected text also shows that each one
    // gets its own user value.
    port.SetMessageCallback(
        [](std::uint32_t w, std::uint32_t l, std::uint32_t user) {
            calls->push_back("callback " + std::to_string(w) + "," + std::to_string(l) + "/" +
                             std::to_string(user));
        },
        8);
    std::thread poster([&] {
        EXPECT_TRUE(port.PostMessageToHandler(1, 0));
        EXPECT_TRUE(port.PostMessageToHandler(2, 3));
    });
    // Joining first ensures that both messages are queued and that the poster no longer runs when
    // they are delivered.
    poster.join();
    // Counts messages, not calls: two messages make four entries, with the callback and the
    // handler paired for each message.
    EXPECT_EQ(port.DeliverPostedMessages(), 2u);
    EXPECT_EQ(seen, (std::vector<std::string>{"callback 1,0/8", "handler 1,0/9", "callback 2,3/8",
                                              "handler 2,3/9"}));
    port.SetWindowGone(true);
    EXPECT_FALSE(port.PostMessageToHandler(1, 0));
    calls = nullptr;
}

TEST(XGToolkit, NestedStartupAndAttachThroughTheFactory) {
    // Static so that the factory lambda can fill it without a capture. The test owns the port; the
    // toolkit only gets a plain pointer.
    static std::unique_ptr<XGWindowPortTest> attached;
    XGSetWindowPortFactory([](void* window, std::uint32_t) -> XGWindowPort* {
        // The int behind the window pointer stands for its existence: 1 builds a port, 0 makes the
        // attach below return null.
        if (window == nullptr || *static_cast<int*>(window) == 0)
            return nullptr; // "the window does not exist"
        attached = std::make_unique<XGWindowPortTest>(30, 20);
        XGRegisterWindowPort(window, attached.get());
        return attached.get();
    });
    EXPECT_TRUE(XGInitialize(nullptr, kXGToolkitDragAndDrop));
    EXPECT_TRUE(XGInitialize(nullptr, kXGToolkitNoKeyboard));
    EXPECT_EQ(XGGetToolkitFlags(), kXGToolkitDragAndDrop) << "only the first call counts";

    int window = 1, gone = 0;
    XGRootWidget* root = XGAttachWindow(&window);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetWindowPort(), attached.get());
    EXPECT_EQ(root->GetFrame(), (XGRect{0, 0, 30, 20}));
    EXPECT_EQ(XGFindWindowPort(&window), attached.get());
    EXPECT_EQ(XGAttachWindow(&gone), nullptr);
    // Unregister before the port is destroyed, or the lookup table would keep a pointer to a dead
    // object.
    XGUnregisterWindowPort(&window);
    EXPECT_EQ(XGFindWindowPort(&window), nullptr);
    attached.reset();

    XGTerminate();
    // Startup is counted: two calls to XGInitialize need two to XGTerminate, so the first one
    // leaves the toolkit running.
    EXPECT_TRUE(XGIsInitialized());
    XGTerminate();
    EXPECT_FALSE(XGIsInitialized());
    XGTerminate(); // unbalanced: harmless
    // Puts the global factory back to null so that it does not stay in force for later tests.
    XGSetWindowPortFactory(nullptr);
}

TEST(XGUpdateRegion, CopiesPiecewiseOnlyWhatWasPresented) {
    XGUpdateRegion region;
    region.Invalidate({0, 0, 10, 10});
    region.Invalidate({20, 0, 30, 10});
    region.Invalidate({5, 5, 5, 9}); // empty: not counted
    EXPECT_EQ(region.GetInvalidatedCount(), 2);
    EXPECT_EQ(region.GetBounds(), (XGRect{0, 0, 30, 10}));
    const std::vector<XGRect> two{{0, 0, 10, 10}, {20, 0, 30, 10}};
    // Two rectangles were invalidated and two presented, so the counts agree and they are returned
    // one by one instead of as the whole 30 by 10 paint area.
    EXPECT_EQ(region.TakeRectsToCopy(two, {0, 0, 30, 10}), two);
    // Taking the rectangles also resets the count, so the next round starts from zero.
    EXPECT_EQ(region.GetInvalidatedCount(), 0);

    region.Invalidate({0, 0, 10, 10});
    const std::vector<XGRect> three{{0, 0, 1, 1}, {2, 2, 3, 3}, {4, 4, 5, 5}};
    // One rectangle was invalidated but three were presented, so the pieces are given up for the
    // single paint rectangle passed as the second argument.
    EXPECT_EQ(region.TakeRectsToCopy(three, {0, 0, 5, 5}), (std::vector<XGRect>{{0, 0, 5, 5}}))
        << "more rectangles than presented (another window exposed it): one paint rectangle";
}
