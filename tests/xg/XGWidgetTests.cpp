// Widget tree: pointer array, hit testing, focus navigation, values and links, notifications,
// geometry, and the synchronous redraw path as seen in the recording context's op list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "XGWidgetProbe.h"
#include "xg/XGImage.h"
#include "xg/XGImageWidget.h"
#include "xg/XGModalLayer.h"
#include "xg/XGRootWidget.h"
#include "xg/XGWindowPortTest.h"

namespace {

using Kind = XGDrawOp::Kind;

constexpr XGColor kOpaque{10, 20, 30, 255};
constexpr XGColor kClear{0, 0, 0, 0};

// Hands back a raw pointer that nobody owns yet: each test gives it to a parent with AddChild, or
// wraps it in a unique_ptr when it is the top of a tree.
XGPanelWidget* Panel(const XGRect& frame, XGColor colour = kOpaque, std::uint32_t id = 0) {
    return new XGPanelWidget(id, frame, colour, nullptr);
}

// An image of frames x 1 frames of 8 x 8 pixels, all opaque.
XGImageRef MakeStrip(std::uint32_t frames) {
    // The strip is 8 * frames pixels wide and 8 high at 4 bytes a pixel, so 4 frames take 1024
    // bytes. Filling with 0xFF makes the alpha full whatever the order of the channels.
    std::vector<std::uint8_t> pixels(8 * frames * 8 * 4, 0xFF);
    // Adopt takes over the reference the new image comes with and adds none. The count of 2 in
    // GeometryAndFitToChildren depends on that: one for the strip and one for the widget.
    return XGImageRef::Adopt(
        XGImage::CreateImageFromPixels(std::move(pixels), 8 * frames, 8, false, 1, frames));
}

} // namespace

// ---- XGPtrArray --------------------------------------------------------------------------------

TEST(XGPtrArray, OutOfBoundsIndexThrows) {
    // Append gives [a], and Insert at 0 pushes a along to give [b, a], so a is then found at 1.
    // With two entries, 2 is the first index that Get and Set must refuse. A search that finds
    // nothing answers -1 instead of throwing.
    XGPtrArray array;
    int a = 0, b = 0;
    array.Append(&a);
    array.Insert(0, &b);
    EXPECT_EQ(array.Get(0), &b);
    EXPECT_EQ(array.IndexOf(&a), 1);
    EXPECT_EQ(array.IndexOf(nullptr), -1);
    EXPECT_THROW(array.Get(2), XGPtrArray::OutOfBoundsException);
    EXPECT_THROW(array.Get(-1), XGPtrArray::OutOfBoundsException);
    EXPECT_THROW(array.Set(2, &a), XGPtrArray::OutOfBoundsException);
    EXPECT_THROW(array.RemoveAt(5), XGPtrArray::OutOfBoundsException);
    EXPECT_THROW(array.Insert(3, &a), XGPtrArray::OutOfBoundsException);
    EXPECT_EQ(array.GetCount(), 2); // a failed call changes nothing
    // EXPECT_THROW does not hand the exception over, so the index it carries is read in a catch
    // clause of its own.
    try {
        array.Get(7);
    } catch (const XGPtrArray::OutOfBoundsException& e) {
        EXPECT_EQ(e.GetIndex(), 7);
    }
}

TEST(XGPtrArray, GrowsInStepsOf32) {
    XGPtrArray array;
    int item = 0;
    array.Append(&item);
    EXPECT_EQ(array.GetCapacity(), 32);
    // Adds 32 more entries to the first, 33 in all, which is one more than the first block of 32
    // holds. The same pointer goes in each time, as the array does not refuse duplicates.
    for (int i = 1; i < 33; ++i)
        array.Append(&item);
    EXPECT_EQ(array.GetCapacity(), 64);
}

// ---- Hit testing -------------------------------------------------------------------------------

TEST(XGWidgetHitTest, EdgesFlagsAndOverlap) {
    // parent 100x100; a at {10,10,20,20}; b over a at {15,15,30,30}; c transparent at {50,50,60,60}
    // over d at {50,50,60,60}; hidden e at {70,70,80,80}; f holds only a transparent child.
    std::unique_ptr<XGPanelWidget> parent(Panel({0, 0, 100, 100}));
    XGWidget* a = Panel({10, 10, 20, 20});
    XGWidget* b = Panel({15, 15, 30, 30});
    XGWidget* d = Panel({50, 50, 60, 60});
    XGWidget* c = Panel({50, 50, 60, 60});
    XGWidget* e = Panel({70, 70, 80, 80});
    XGWidget* f = Panel({85, 0, 95, 10});
    XGWidget* fInner = Panel({0, 0, 10, 10});
    // The order of adding is the stacking order, with the last child on top. That is why b comes
    // after a and c after d: swapping either pair would change which widget the overlap cases
    // expect.
    for (XGWidget* w : {a, b, d, c, e, f})
        parent->AddChild(w, false);
    f->AddChild(fInner, false);
    // Transparent here concerns the mouse and not the colour: c keeps its opaque fill but lets the
    // pointer through to d.
    c->SetFlags(kXGFlagMouseTransparent, true);
    fInner->SetFlags(kXGFlagMouseTransparent, true);
    e->SetVisible(false, false);

    // The far edges count as inside for the hit test: a spans 10 to 20, so x = 20 still hits it
    // and x = 21 falls through to the parent. At {90, 5} the inner panel fills all of f but
    // refuses, and f itself answers.
    const struct {
        const char* name;
        XGPoint point;
        XGWidget* expected;
    } cases[] = {
        {"right edge belongs to the child", {20, 12}, a},
        {"bottom edge belongs to the child", {12, 20}, a},
        {"left top corner", {10, 10}, a},
        {"one pixel right of the edge", {21, 12}, parent.get()},
        {"one pixel below the edge", {12, 21}, parent.get()},
        {"the later sibling wins the overlap", {16, 16}, b},
        {"a transparent sibling passes to the one below", {55, 55}, d},
        {"a hidden child is skipped", {75, 75}, parent.get()},
        {"a child whose subtree rejects is the hit itself", {90, 5}, f},
    };
    for (const auto& c2 : cases) {
        SCOPED_TRACE(c2.name);
        EXPECT_EQ(parent->HitTest(c2.point, kXGAcceptMouse), c2.expected);
    }

    // Enabled is not needed for the mouse; transparent top with nothing below yields null.
    a->SetEnabled(false, false);
    // {12, 12} lies in a but left of and above b, which begins at 15, so the overlap plays no part
    // in this check.
    EXPECT_EQ(parent->HitTest({12, 12}, kXGAcceptMouse), a);
    // {40, 90} lies in none of the children, which leaves the parent as the only candidate. Once
    // it lets the mouse through there is nobody left to return.
    parent->SetFlags(kXGFlagMouseTransparent, true);
    EXPECT_EQ(parent->HitTest({40, 90}, kXGAcceptMouse), nullptr);
    // Other kinds need their flag, enabled and visible.
    d->SetFlags(kXGFlagDropTarget, true);
    // c lies on top at {55, 55} but has no drop flag, so the search goes on to d below it. With d
    // disabled as well, no widget at that point accepts and the answer is null.
    EXPECT_EQ(parent->HitTest({55, 55}, kXGAcceptDrop), d);
    d->SetEnabled(false, false);
    EXPECT_EQ(parent->HitTest({55, 55}, kXGAcceptDrop), nullptr);
}

// ---- Focus navigation --------------------------------------------------------------------------

TEST(XGWidgetFocusNavigation, PreorderSkipsRejectedAndDoesNotWrap) {
    // top ─┬ w1 ─┬ w2
    //      │     └ w3 (disabled)
    //      ├ w4 (hidden) ── w5
    //      ├ box (disabled) ── w6
    //      └ w7 ── w8
    std::unique_ptr<XGPanelWidget> top(Panel({0, 0, 100, 100}));
    // Slot 0 stays null so that the index, the ID and the number in the sketch above agree.
    XGWidget* w[9] = {};
    for (int i = 1; i <= 8; ++i) {
        w[i] = Panel({0, 0, 10, 10}, kOpaque, static_cast<std::uint32_t>(i));
        // All eight get the flag, so any of them missing from the walk was left out for its state
        // or its ancestor's state, not for want of the flag.
        w[i]->SetFlags(kXGFlagFocusable, true);
    }
    XGWidget* box = Panel({0, 0, 10, 10});
    top->AddChild(w[1], false);
    w[1]->AddChild(w[2], false);
    w[1]->AddChild(w[3], false);
    top->AddChild(w[4], false);
    w[4]->AddChild(w[5], false);
    top->AddChild(box, false);
    box->AddChild(w[6], false);
    top->AddChild(w[7], false);
    w[7]->AddChild(w[8], false);
    // w3 is rejected for itself alone. w4 and box take their children with them: w5 is visible and
    // w6 is enabled in their own right, yet neither may be reached.
    w[3]->SetEnabled(false, false);
    w[4]->SetVisible(false, false);
    box->SetEnabled(false, false);

    std::vector<std::uint32_t> forward;
    // The loop ends only when NextInTree returns null after w8. If the walk wrapped round to w1,
    // it would never end.
    for (XGWidget* x = w[1]; x; x = x->NextInTree(kXGAcceptFocus))
        forward.push_back(x->GetID());
    EXPECT_EQ(forward, (std::vector<std::uint32_t>{1, 2, 7, 8}));

    std::vector<std::uint32_t> backward;
    // The walk is the exact mirror of the forward one, so a parent comes after its children: from
    // w7 it steps over box and w4 with their subtrees, past w3 to w2, and only then up to w1.
    for (XGWidget* x = w[8]; x; x = x->PreviousInTree(kXGAcceptFocus))
        backward.push_back(x->GetID());
    EXPECT_EQ(backward, (std::vector<std::uint32_t>{8, 7, 2, 1}));
}

// ---- Values, links, formatting -----------------------------------------------------------------

TEST(XGWidgetValue, ClampsAndNotifiesOnlyOnChange) {
    std::unique_ptr<XGPanelWidget> w(Panel({0, 0, 10, 10}));
    XGNotifyLog log;
    w->SetReceiver(&log, 0);
    w->SetRange(-5, 50, false);
    // Drops whatever setting the range may have reported, so that the counts below start from
    // zero.
    log.entries.clear();
    // Each row must store something other than the row before it, or it would notify nobody: 50,
    // -5, 7, 50, -5 gives five changes. 70 and -100 show the clamping at either end of -5 to 50.
    const struct {
        std::int32_t in, stored;
    } cases[] = {{70, 50}, {-100, -5}, {7, 7}, {50, 50}, {-5, -5}};
    for (const auto& c : cases) {
        w->SetValue(c.in, kXGNotifyValueChanged, false);
        EXPECT_EQ(w->GetValue(), c.stored) << c.in;
    }
    EXPECT_EQ(log.Codes(), (std::vector<std::uint32_t>{4, 4, 4, 4, 4}));
    // The last row left -5 stored, so this call asks for what is already there.
    w->SetValue(-5, kXGNotifyValueChanged, false);
    EXPECT_EQ(log.entries.size(), 5u) << "the same value notifies nobody";
    w->SetValue(3, 0, false);
    EXPECT_EQ(log.entries.size(), 5u) << "notify code 0 is silent";
    // Only the last entry is looked at, so the check holds whether or not a plain change is
    // reported ahead of the commit.
    w->SetValueNotify(9, false, true);
    EXPECT_EQ(log.entries.back().code, kXGNotifyCommitted);
}

TEST(XGWidgetValue, SetRangeClampsTheCurrentValueAndReportsIt) {
    std::unique_ptr<XGPanelWidget> w(Panel({0, 0, 10, 10}));
    // The value is set before the receiver is attached, so the one entry in the log can only come
    // from SetRange lifting 5 to the new minimum of 10.
    w->SetValue(5, 0, false);
    XGNotifyLog log;
    w->SetReceiver(&log, 0);
    w->SetRange(10, 20, false);
    EXPECT_EQ(w->GetValue(), 10);
    EXPECT_EQ(log.Codes(), (std::vector<std::uint32_t>{4}));
}

TEST(XGWidgetValue, LinkedWidgetsMirrorAndNotifyOnceEach) {
    std::unique_ptr<XGPanelWidget> a(Panel({0, 0, 10, 10})), b(Panel({0, 0, 10, 10}));
    XGNotifyLog logA, logB;
    a->SetReceiver(&logA, 1);
    b->SetReceiver(&logB, 2);
    // Linking is mutual: one call sets the partner on both sides.
    a->SetLinked(b.get());
    EXPECT_EQ(b->GetLinked(), a.get());

    // Each side logs one entry. The change passes from a to b and is not echoed back, which would
    // show as a second entry for a.
    a->SetValue(40, kXGNotifyValueChanged, false);
    EXPECT_EQ(b->GetValue(), 40);
    EXPECT_EQ(logA.Codes(), (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(logB.Codes(), (std::vector<std::uint32_t>{4})) << "code 5 is reported as 4";

    // Same value: no notification, but the partner is still brought in line.
    b->SetLinked(nullptr);
    // Done while the link is off, so b goes to 7 and a keeps its 40. Linking again does not copy
    // the value either: b's one logged change comes after the logs are cleared, from the SetValue
    // call on a.
    b->SetValue(7, 0, false);
    a->SetLinked(b.get());
    logA.entries.clear();
    logB.entries.clear();
    a->SetValue(40, kXGNotifyValueChanged, false);
    EXPECT_EQ(b->GetValue(), 40);
    EXPECT_TRUE(logA.entries.empty());
    EXPECT_EQ(logB.Codes(), (std::vector<std::uint32_t>{4}));

    // The partner's own range clamps what it mirrors.
    b->SetRange(0, 30, false);
    // 35 is above b's new maximum of 30, so b ends at 30. Linked widgets can therefore hold
    // different values when their ranges differ.
    a->SetValue(35, kXGNotifyValueChanged, false);
    EXPECT_EQ(b->GetValue(), 30);

    // Unlinking from one side clears both, so the later change of a to 1 leaves b at its 30.
    b->SetLinked(nullptr);
    EXPECT_EQ(a->GetLinked(), nullptr);
    a->SetValue(1, kXGNotifyValueChanged, false);
    EXPECT_EQ(b->GetValue(), 30);
}

TEST(XGWidgetValue, RelinkingDissolvesBothOldPairs) {
    std::unique_ptr<XGPanelWidget> a(Panel({0, 0, 1, 1})), b(Panel({0, 0, 1, 1})),
        c(Panel({0, 0, 1, 1})), d(Panel({0, 0, 1, 1}));
    // A widget has at most one partner. Linking a to c must first release b and d, or they would
    // go on pointing at widgets that no longer point back.
    a->SetLinked(b.get());
    c->SetLinked(d.get());
    a->SetLinked(c.get());
    EXPECT_EQ(a->GetLinked(), c.get());
    EXPECT_EQ(c->GetLinked(), a.get());
    EXPECT_EQ(b->GetLinked(), nullptr);
    EXPECT_EQ(d->GetLinked(), nullptr);
    // A destroyed partner leaves no dangling link behind.
    c.reset();
    EXPECT_EQ(a->GetLinked(), nullptr);
    // Has no expectation of its own: with a stale link this call would pass the value on to the
    // destroyed c.
    a->SetValue(3, kXGNotifyValueChanged, false);
}

TEST(XGWidgetValue, FormatValue) {
    std::unique_ptr<XGPanelWidget> w(Panel({0, 0, 1, 1}));
    w->SetValue(12, 0, false);
    // A formatter is given no length, so each caller must supply a buffer of kXGFormatBufferSize
    // bytes and each formatter must keep within it.
    char buffer[kXGFormatBufferSize];
    // Without a formatter the value is printed as a float with six decimals, also when it is meant
    // for display.
    w->FormatValue(buffer, true);
    EXPECT_STREQ(buffer, "12.000000");
    // Adding 1 turns the stored 12 into 13, which shows that the text comes from the formatter
    // alone. The prefix appears only when the text is meant for display.
    w->SetFormatter([](float value, bool forDisplay, char* out) {
        std::snprintf(out, kXGFormatBufferSize, "%s%d", forDisplay ? "ch " : "", int(value) + 1);
    });
    w->FormatValue(buffer, true);
    EXPECT_STREQ(buffer, "ch 13");
    w->FormatValue(buffer, false);
    EXPECT_STREQ(buffer, "13");
}

// ---- Notifications -----------------------------------------------------------------------------

TEST(XGWidgetNotify, BubblesInnermostFirstWithEachReceiversUserValue) {
    std::unique_ptr<XGPanelWidget> top(Panel({0, 0, 100, 100}));
    XGWidget* middle = Panel({0, 0, 50, 50});
    XGWidget* leaf = Panel({0, 0, 10, 10});
    top->AddChild(middle, false);
    middle->AddChild(leaf, false);
    XGNotifyLog log;
    leaf->SetReceiver(&log, 11);
    top->SetReceiver(&log, 33); // the middle has no receiver: bubbling goes on past it
    // The sender and the argument stay the same all the way up. The user value does not: it
    // belongs to the receiver's registration, so one log attached twice can tell 11 from 33.
    leaf->Notify(kXGNotifyStepped, -4);
    ASSERT_EQ(log.entries.size(), 2u);
    for (const auto& e : log.entries) {
        EXPECT_EQ(e.code, kXGNotifyStepped);
        EXPECT_EQ(e.sender, leaf);
        EXPECT_EQ(e.argument, -4);
    }
    EXPECT_EQ(log.entries[0].userValue, 11u);
    EXPECT_EQ(log.entries[1].userValue, 33u);
}

TEST(XGWidgetNotify, ReceiverThatDestroysTheSenderStopsTheBubbling) {
    std::unique_ptr<XGPanelWidget> top(Panel({0, 0, 100, 100}));
    XGWidget* leaf = Panel({0, 0, 10, 10});
    top->AddChild(leaf, false);
    XGNotifyLog leafLog, topLog;
    // Deletes the sender while its own Notify call is still running. Notify must find that out
    // before it touches the widget again or looks for the parent.
    leafLog.onNotify = [&](const XGNotifyLog::Entry&) { delete leaf; };
    leaf->SetReceiver(&leafLog, 0);
    top->SetReceiver(&topLog, 0);
    leaf->Notify(kXGNotifyLeftDown, 0);
    // An entry left behind would be deleted a second time when top goes at the end of the test.
    EXPECT_EQ(top->GetChildCount(), 0) << "the deleted child left its parent's array";
    EXPECT_TRUE(topLog.entries.empty());
}

// ---- Tree and geometry -------------------------------------------------------------------------

TEST(XGWidgetTree, FindByIDDepthFirstAndAncestry) {
    std::unique_ptr<XGPanelWidget> top(Panel({0, 0, 100, 100}));
    XGWidget* first = Panel({0, 0, 1, 1}, kOpaque, 1);
    XGWidget* deep = Panel({0, 0, 1, 1}, kOpaque, 7);
    // Two widgets share ID 7 on purpose. The deep search goes down into first before it reaches
    // second and so finds deep, while the shallow one looks at direct children only and finds
    // second.
    XGWidget* second = Panel({0, 0, 1, 1}, kOpaque, 7);
    top->AddChild(first, false);
    first->AddChild(deep, false);
    top->AddChild(second, false);
    EXPECT_EQ(top->FindChildByID(7, true), deep);
    EXPECT_EQ(top->FindChildByID(7, false), second);
    EXPECT_EQ(top->FindChildByID(9, true), nullptr);
    EXPECT_TRUE(top->IsAncestorOf(deep));
    // A widget does not count as its own ancestor, and null is answered with false.
    EXPECT_FALSE(deep->IsAncestorOf(deep));
    EXPECT_FALSE(top->IsAncestorOf(nullptr));
    EXPECT_EQ(first->GetNextSibling(), second);
    EXPECT_EQ(first->GetPreviousSibling(), nullptr);
    // An index past the end gives null here, unlike XGPtrArray::Get, which throws.
    EXPECT_EQ(top->GetChildAt(2), nullptr);
    EXPECT_EQ(top->GetRoot(), nullptr) << "no root at the top";

    top->AddChild(first, false); // already a child: nothing happens
    EXPECT_EQ(top->GetChildCount(), 2);
    deep->AddChild(top.get(), false); // would make a cycle: refused
    EXPECT_EQ(top->GetParent(), nullptr);
    // second is a child of top and not of first, so the call reports false and leaves it in place
    // for the next line to remove.
    EXPECT_FALSE(first->RemoveChild(second, false));
    EXPECT_TRUE(top->RemoveChild(second, false));
    EXPECT_EQ(second->GetParent(), nullptr);
    delete second; // ownership came back with RemoveChild
}

TEST(XGWidgetTree, GeometryAndFitToChildren) {
    // The top gets an origin other than zero so that its part in the sums below shows.
    std::unique_ptr<XGPanelWidget> top(Panel({5, 6, 105, 106}));
    XGWidget* mid = Panel({10, 20, 60, 70});
    XGWidget* leaf = Panel({3, 4, 13, 14});
    top->AddChild(mid, false);
    mid->AddChild(leaf, false);
    // The frames' origins add up along the chain: 5 + 10 + 3 = 18 across and 6 + 20 + 4 = 30 down.
    EXPECT_EQ(leaf->GetAbsoluteOrigin(), (XGPoint{18, 30}));
    EXPECT_EQ(leaf->GetScreenFrame(), (XGRect{18, 30, 28, 40}));
    EXPECT_EQ(leaf->GetLocalBounds(), (XGRect{0, 0, 10, 10}));
    // The leaf reaches from {3, 4} to {13, 14} in mid's coordinates, and taking in the origin
    // gives 13 x 14. The result replaces the whole frame, so mid also loses its old position of
    // {10, 20}.
    mid->FitToChildren(false);
    EXPECT_EQ(mid->GetFrame(), (XGRect{0, 0, 13, 14})) << "the box always holds the origin";

    XGImageRef strip = MakeStrip(4);
    // The strip is 32 x 8 pixels, but only one 8 x 8 frame counts: 2 + 8 = 10 and 3 + 8 = 11.
    XGPanelWidget fromImage(0, XGPoint{2, 3}, strip.Get());
    EXPECT_EQ(fromImage.GetFrame(), (XGRect{2, 3, 10, 11})) << "one frame's size";
    // Without an image the widget is 1 x 1 and not empty.
    XGPanelWidget noImage(0, XGPoint{2, 3}, nullptr);
    EXPECT_EQ(noImage.GetFrame(), (XGRect{2, 3, 3, 4}));
    EXPECT_EQ(strip->GetRefCount(), 2u) << "the widget holds its own reference";
}

TEST(XGWidgetTree, DeletingAChildInPlaceLeavesNoDanglingEntry) {
    std::unique_ptr<XGPanelWidget> top(Panel({0, 0, 10, 10}));
    XGWidget* a = Panel({0, 0, 1, 1});
    XGWidget* b = Panel({0, 0, 1, 1});
    top->AddChild(a, false);
    top->AddChild(b, false);
    // The destructor takes the widget out of its parent's array, so b moves down to index 0.
    delete a;
    ASSERT_EQ(top->GetChildCount(), 1);
    EXPECT_EQ(top->GetChildAt(0), b);
}

// ---- Focus state -------------------------------------------------------------------------------

TEST(XGWidgetFocus, DroppedByMoveShrinkDisableAndHide) {
    XGWindowPortTest port(200, 100);
    XGRootWidget* root = port.GetRootWidget();
    XGWidget* box = Panel({0, 0, 100, 100});
    XGWidget* w = Panel({10, 10, 30, 30});
    root->AddChild(box, false);
    box->AddChild(w, false);
    w->SetFlags(kXGFlagFocusable, true);

    // clang-format off
    const struct {
        // The rows run in order and share one widget, so frames carry over: {10, 10, 40, 40} moves
        // to {11, 11, 41, 41}, and the shrinking row keeps that origin so that only the size can
        // cost the focus.
        const char* name;
        std::function<void()> act;
        bool keepsFocus;
    } cases[] = {
        {"growing in place keeps it", [&] { w->SetFrame({10, 10, 40, 40}, false); }, true},
        {"moving drops it", [&] { w->MoveTo({11, 11}, false); }, false},
        {"shrinking drops it", [&] { w->SetFrame({11, 11, 20, 20}, false); }, false},
        {"disabling drops it", [&] { w->SetEnabled(false, false); }, false},
        {"hiding drops it", [&] { w->SetVisible(false, false); }, false},
        {"disabling the parent drops it", [&] { box->SetEnabled(false, false); }, false},
        {"hiding the parent drops it", [&] { box->SetVisible(false, false); }, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the row before did to the flags. The parent is restored too, since a
        // disabled or hidden parent keeps the focus away from w.
        box->SetEnabled(true, false);
        box->SetVisible(true, false);
        w->SetEnabled(true, false);
        w->SetVisible(true, false);
        w->SetFocus(true, false);
        ASSERT_EQ(root->GetFocusWidget(), w);
        c.act();
        EXPECT_EQ(w->HasFocus(), c.keepsFocus);
        // The root and the widget each answer for the focus, and the two must agree after every
        // change.
        EXPECT_EQ(root->GetFocusWidget(), c.keepsFocus ? w : nullptr);
    }

    // Visible, enabled and in a rooted tree, so the missing focusable flag is the only ground for
    // refusing.
    XGWidget* plain = Panel({0, 0, 5, 5});
    root->AddChild(plain, false);
    plain->SetFocus(true, false);
    EXPECT_FALSE(plain->HasFocus()) << "only focusable widgets take focus";
}

// ---- Drawing -----------------------------------------------------------------------------------

class XGWidgetDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = port.GetRootWidget();
        port.ShowRoot();
        // In these tests the red value works as a name tag: a recorded fill tells by its colour
        // which widget painted it, and 1 is the parent. The parent's origin of {10, 10} is added
        // to every child's position.
        parent = Panel({10, 10, 110, 60}, {1, 1, 1, 255});
        root->AddChild(parent, false);
    }

    std::vector<XGDrawOp> Fills() { return port.GetRecording().GetOps(Kind::FillRect); }

    // The port holds the widget tree. The two pointers below only look into it and must not be
    // deleted.
    XGWindowPortTest port{200, 100};
    XGRootWidget* root = nullptr;
    XGPanelWidget* parent = nullptr;
};

TEST_F(XGWidgetDrawTest, NonOpaqueWidgetRepaintsBehindAndSiblingsAbove) {
    // c covers 5 to 25 both ways. below reaches to 8 and above starts at 20, so both overlap it,
    // while the other two lie clear of it and must not be painted.
    XGWidget* below = Panel({0, 0, 8, 8}, {2, 2, 2, 255});     // overlaps c
    XGWidget* far = Panel({80, 40, 90, 45}, {3, 3, 3, 255});   // does not
    XGWidget* c = Panel({5, 5, 25, 25}, {4, 4, 4, 128});       // half transparent
    XGWidget* above = Panel({20, 20, 60, 40}, {5, 5, 5, 255}); // overlaps c
    XGWidget* aboveFar = Panel({70, 0, 80, 10}, {6, 6, 6, 255});
    for (XGWidget* w : {below, far, c, above, aboveFar})
        parent->AddChild(w, false);
    port.ClearDrawing();

    // The first operations belong to c: the origin goes to 10 + 5 = 15 both ways, and the clip is
    // c's own 20 x 20 in local coordinates. What is painted behind or above stays within that
    // clip.
    c->Redraw();
    const auto& ops = port.GetRecording().GetOps();
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops[0].kind, Kind::SetOrigin);
    EXPECT_EQ(ops[0].point, (XGPoint{15, 15}));
    EXPECT_EQ(ops[1].kind, Kind::PushClipRect);
    EXPECT_EQ(ops[1].rect, (XGRect{0, 0, 20, 20}));

    std::vector<std::uint8_t> painted;
    for (const XGDrawOp& op : Fills())
        painted.push_back(op.colour.red);
    // The order counts as much as the set: back to front, with neither 3 nor 6 in it.
    EXPECT_EQ(painted, (std::vector<std::uint8_t>{1, 2, 4, 5}))
        << "parent, the lower sibling it covers, itself, the sibling above";
    const auto fills = Fills();
    // Every widget paints from its own origin, 10 for the parent and 10 + 20 = 30 for the sibling
    // above. Afterwards the origin must be back at c's 15.
    EXPECT_EQ(fills[0].origin, (XGPoint{10, 10}));
    EXPECT_EQ(fills[3].origin, (XGPoint{30, 30}));
    EXPECT_EQ(port.GetRecording().GetClipDepth(), 0) << "every push popped";
    EXPECT_EQ(port.GetRecording().GetOrigin(), (XGPoint{15, 15}));
    ASSERT_EQ(port.GetPresentedRects().size(), 1u);
    // The rectangle presented is in window coordinates and covers c alone, although four widgets
    // were painted. They share a single pair of BeginDraw and EndDraw.
    EXPECT_EQ(port.GetPresentedRects()[0], (XGRect{15, 15, 35, 35}));
    EXPECT_EQ(port.GetBeginDrawCount(), 1);
    EXPECT_EQ(port.GetEndDrawCount(), 1);
    EXPECT_EQ(port.GetInvalidationCount(), 1);
}

TEST_F(XGWidgetDrawTest, OpaqueWidgetDrawsOnlyItselfClippedToItsParent) {
    // The parent is 100 x 50, so of this 40 x 40 child only 100 - 90 = 10 by 50 - 40 = 10 pixels
    // can show.
    XGWidget* c = Panel({90, 40, 130, 80}, {4, 4, 4, 255});
    parent->AddChild(c, false);
    port.ClearDrawing();
    c->Redraw();
    const auto& ops = port.GetRecording().GetOps();
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[1].rect, (XGRect{0, 0, 10, 10})) << "clipped to the parent's bounds";
    // An opaque widget hides all that lies behind it, so the parent is not painted first.
    ASSERT_EQ(Fills().size(), 1u);
    EXPECT_EQ(Fills()[0].colour.red, 4);
}

TEST_F(XGWidgetDrawTest, HidingRepaintsWhatWasBehind) {
    XGWidget* c = Panel({5, 5, 25, 25}, {4, 4, 4, 255});
    parent->AddChild(c, false);
    port.ClearDrawing();
    // The second argument asks for the repaint. The area is c's, but c is hidden by now and the
    // opaque parent is enough to fill it.
    c->SetVisible(false, true);
    ASSERT_EQ(Fills().size(), 1u);
    EXPECT_EQ(Fills()[0].colour.red, 1) << "only the parent shows";
}

TEST_F(XGWidgetDrawTest, RemovingAChildRepaintsTheAreaItLeft) {
    XGWidget* c = Panel({5, 5, 25, 25}, {4, 4, 4, 255});
    parent->AddChild(c, false);
    port.ClearDrawing();
    // By the time of the repaint c has left the tree, so the area must come from the place it had:
    // {5, 5, 25, 25} moved by the parent's 10.
    ASSERT_TRUE(parent->RemoveChild(c, true));
    ASSERT_FALSE(Fills().empty());
    for (const XGDrawOp& op : Fills())
        EXPECT_NE(op.colour.red, 4);
    ASSERT_EQ(port.GetPresentedRects().size(), 1u);
    EXPECT_EQ(port.GetPresentedRects()[0], (XGRect{15, 15, 35, 35}));
    delete c;
}

TEST_F(XGWidgetDrawTest, NoDrawingOutsideARootedTreeOrWithoutContext) {
    std::unique_ptr<XGPanelWidget> loose(Panel({0, 0, 10, 10}));
    loose->Redraw();
    // The count has not been cleared since SetUp, so this also shows that showing the root and
    // adding the parent drew nothing.
    EXPECT_EQ(port.GetBeginDrawCount(), 0);

    port.ClearDrawing();
    // BeginDraw is still called and counted but yields no context. The redraw must go on to its
    // EndDraw and present its area without recording a single operation.
    port.SetDrawingAvailable(false);
    parent->Redraw();
    EXPECT_EQ(port.GetBeginDrawCount(), 1);
    EXPECT_EQ(port.GetEndDrawCount(), 1) << "EndDraw even without a context";
    EXPECT_EQ(port.GetPresentedRects().size(), 1u);
    EXPECT_TRUE(port.GetRecording().GetOps().empty());
}

TEST_F(XGWidgetDrawTest, ModalPopupsAreExcludedFromRedrawsBelowThem) {
    // The layer lies above the root's ordinary children. popup overlaps the parent and farPopup,
    // starting at 150, lies right of it, so only one exclusion is expected. The popup is excluded
    // whole, down to 70, although the parent ends at 60.
    XGModalLayer* layer = root->BeginModal();
    XGWidget* popup = Panel({50, 20, 90, 70}, {7, 7, 7, 255});
    XGWidget* farPopup = Panel({150, 80, 160, 90}, {8, 8, 8, 255});
    layer->AddChild(popup, false);
    layer->AddChild(farPopup, false);
    port.ClearDrawing();

    parent->Redraw();
    const auto excluded = port.GetRecording().GetOps(Kind::PushExcludeRect);
    ASSERT_EQ(excluded.size(), 1u);
    EXPECT_EQ(excluded[0].rect, (XGRect{50, 20, 90, 70}));
    EXPECT_EQ(port.GetRecording().GetClipDepth(), 0);

    port.ClearDrawing();
    popup->Redraw();
    EXPECT_TRUE(port.GetRecording().GetOps(Kind::PushExcludeRect).empty())
        << "a pop-up is not excluded from its own redraw";
    // The modal state must end before the pop-ups are deleted, since until then the layer holds
    // them.
    root->EndModal();
    delete popup; // ownership comes back to the creator when the modal state ends
    delete farPopup;
}

TEST_F(XGWidgetDrawTest, OnlyTheTopmostDisabledPanelIsDimmed) {
    // The child stays enabled in itself and is disabled only through its parent. The fills are
    // then the parent, the child and one overlay; dimming both panels would add a fourth.
    XGWidget* child = Panel({0, 0, 20, 20}, {4, 4, 4, 255});
    parent->AddChild(child, false);
    parent->SetEnabled(false, false);
    port.ClearDrawing();
    parent->Redraw();
    std::vector<std::pair<std::uint8_t, XGPoint>> fills;
    for (const XGDrawOp& op : Fills())
        fills.emplace_back(op.colour.red, op.origin);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[2].first, 180) << "the overlay comes last";
    EXPECT_EQ(fills[2].second, (XGPoint{10, 10})) << "over the parent, not the child";
}

TEST_F(XGWidgetDrawTest, ImageWidgetDrawsTheFrameItsValueSelects) {
    XGImageRef strip = MakeStrip(3);
    auto* image = new XGImageWidget(0, XGPoint{0, 0}, strip.Get());
    parent->AddChild(image, false);
    // The highest value is the last frame's index, 3 - 1 = 2.
    EXPECT_EQ(image->GetMaximum(), 2);
    EXPECT_EQ(image->GetFrame(), (XGRect{0, 0, 8, 8}));

    image->SetValue(2, 0, true);
    // Widens the range past the frames so that a value of 5 gets through unclamped. The widget
    // then draws frame 0 and does not stop at the last one.
    image->SetRange(0, 10, false);
    image->SetValue(5, 0, true); // beyond the last frame
    const auto plain = port.GetRecording().GetOps(Kind::DrawImage);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].frameIndex, 2);
    EXPECT_EQ(plain[1].frameIndex, 0);
    EXPECT_TRUE(Fills().empty()) << "an opaque picture needs nothing behind it";

    image->SetScaled(true);
    image->SetOpacity(0.5f);
    // The setters above may have drawn already, so the log is emptied and only the explicit redraw
    // is judged.
    port.ClearDrawing();
    image->Redraw();
    ASSERT_FALSE(Fills().empty()) << "a translucent picture of an opaque image repaints behind";
    // An opacity below 1 makes the widget count as not opaque, so the parent behind it is painted
    // first.
    EXPECT_EQ(Fills()[0].colour.red, 1);
    const auto scaled = port.GetRecording().GetOps(Kind::DrawImageScaled);
    ASSERT_EQ(scaled.size(), 1u);
    EXPECT_EQ(scaled[0].rect, (XGRect{0, 0, 8, 8}));
    EXPECT_FLOAT_EQ(scaled[0].opacity, 0.5f);

    XGImageWidget empty(0, XGPoint{0, 0}, nullptr);
    // With no image there are no frames, and the maximum stays at 0 rather than falling to -1.
    EXPECT_EQ(empty.GetMaximum(), 0);
}
