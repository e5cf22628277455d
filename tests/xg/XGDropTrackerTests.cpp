// The port's side of a drop over the test port's root: the widgets are asked once per pointer
// state, the answer becomes the effect, a drop reaches a widget only for data of an accepted
// type, and leaving or dropping ends the drag for the widget under it.
#include <gtest/gtest.h>

#include "XGWidgetProbe.h"
#include "xg/XGDropTracker.h"
#include "xg/XGRootWidget.h"
#include "xg/XGWindowPortTest.h"

namespace {

// Runs a drag through XGDropTracker over a test port with a single probe widget, and checks the
// returned effects and the widget's log of calls. Enter begins a drag and received data is filled
// in after it; Over asks the widget and turns its answer into an effect; Drop or Leave ends the
// drag. SetUp has already entered with one file, so a test can start at Over and must call Enter
// again only for a further drag.
class XGDropTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        port.ShowRoot();
        target = new XGProbeWidget(log, "t", {10, 10, 50, 50});
        target->SetFlags(kXGFlagDropTarget, true);
        target->acceptType = kXGDragTypeFile;
        port.GetRootWidget()->AddChild(target, false);
        tracker.Enter();
        tracker.GetReceived().AddFile("/p.qst");
    }

    // Members are constructed in this order: the tracker takes the port's root widget, so the port
    // must come first.
    XGWindowPortTest port{100, 60};
    XGEventLog log;
    XGProbeWidget* target = nullptr;
    XGDropTracker tracker{port.GetRootWidget()};
};

TEST_F(XGDropTrackerTest, TheSamePointerStateDoesNotAskTheWidgetsAgain) {
    EXPECT_EQ(tracker.Over({20, 20}, 0, 3), kXGDropEffectCopy);
    EXPECT_EQ(tracker.Over({20, 20}, 0, 3), kXGDropEffectCopy);
    EXPECT_EQ(tracker.Over({20, 20}, 0x02, 3), kXGDropEffectCopy) << "a key changed";
    tracker.Refresh();
    EXPECT_EQ(tracker.Over({20, 20}, 0x02, 3), kXGDropEffectCopy) << "new data arrived";
    // Four calls but three questions: the second call repeats position and keys exactly. The log
    // shows widget coordinates, 20 - 10 = 10.
    EXPECT_EQ(tracker.GetOverCount(), 3);
    EXPECT_EQ(log,
              (XGEventLog{"t:DragOver(enter,10,10)", "t:DragOver(10,10)", "t:DragOver(10,10)"}));
}

TEST_F(XGDropTrackerTest, TheWidgetsAnswerBecomesTheEffect) {
    struct Case {
        std::uint8_t answer;
        std::uint8_t effect;
        bool resizeCursor;
    };
    // Answers are not bit sets here: 3 gives no effect, although 1 and 2 alone give move and copy.
    const Case cases[] = {{0, kXGDropEffectNone, false}, {2, kXGDropEffectCopy, false},
                          {1, kXGDropEffectMove, false}, {4, kXGDropEffectMove, true},
                          {8, kXGDropEffectMove, true},  {3, kXGDropEffectNone, false}};
    std::int32_t x = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        target->dragAnswer = c.answer;
        // The pointer moves one pixel each time, because an unchanged state would not ask the
        // widget again.
        EXPECT_EQ(tracker.Over({x++, 20}, 0, 3), c.effect);
        EXPECT_EQ(XGDropTracker::ShowsResizeCursor(c.answer), c.resizeCursor);
    }
}

TEST_F(XGDropTrackerTest, DropReachesTheWidgetThatAcceptedAndEndsTheDrag) {
    tracker.Over({20, 20}, 0, 3);
    EXPECT_EQ(tracker.Drop({20, 20}, 0), kXGDropEffectCopy);
    // The widget hears DragLeave after a successful drop too, so it can end its drag state in one
    // place.
    EXPECT_EQ(log, (XGEventLog{"t:DragOver(enter,10,10)", "t:Drop(10,10)", "t:DragLeave"}));
    EXPECT_EQ(tracker.GetReceived().GetTypeCount(), 0) << "received data goes with the drag";
    EXPECT_EQ(port.GetRootWidget()->GetDropTarget(), nullptr);

    log.clear();
    tracker.Enter();
    tracker.GetReceived().AddFile("/p.qst");
    tracker.Over({20, 20}, 0, 3);
    EXPECT_EQ(log, (XGEventLog{"t:DragOver(enter,10,10)"})) << "the next drag enters afresh";
}

TEST_F(XGDropTrackerTest, DropWithoutAnAcceptedTypeReachesNoWidget) {
    target->acceptType = 0;
    tracker.Over({20, 20}, 0, 3);
    // Hovering still asks the widget, but without an accepted type the drop turns into a leave.
    EXPECT_EQ(tracker.Drop({20, 20}, 0), kXGDropEffectNone);
    EXPECT_EQ(log, (XGEventLog{"t:DragOver(enter,10,10)", "t:DragLeave"}));

    log.clear();
    tracker.Enter();
    target->acceptType = XGFourCC("ROWS"); // accepted, but the drag has no such items
    tracker.GetReceived().AddFile("/p.qst");
    tracker.Over({20, 20}, 0, 3);
    EXPECT_EQ(tracker.Drop({20, 20}, 0), kXGDropEffectNone);
    EXPECT_EQ(log, (XGEventLog{"t:DragOver(enter,10,10)", "t:DragLeave"}));
}

TEST_F(XGDropTrackerTest, LeavingTellsTheWidgetUnderTheDrag) {
    tracker.Over({20, 20}, 0, 3);
    tracker.Leave();
    EXPECT_EQ(log, (XGEventLog{"t:DragOver(enter,10,10)", "t:DragLeave"}));
    EXPECT_EQ(tracker.GetOperation(), 0);
    log.clear();
    tracker.Leave();
    EXPECT_TRUE(log.empty()) << "told once";
}

TEST_F(XGDropTrackerTest, OwnDragOffersItsOutgoingData) {
    XGDragData outgoing;
    outgoing.AddFile("/own.qst");
    tracker.Enter();
    // From here the widgets are offered this data, and the type they accept is recorded in it.
    tracker.SetOutgoing(&outgoing);
    tracker.Over({20, 20}, 0, 3);
    EXPECT_EQ(outgoing.GetAcceptedType(), kXGDragTypeFile);
    EXPECT_EQ(tracker.Drop({20, 20}, 0), kXGDropEffectCopy);
}

TEST(XGTestPortDrag, StartDragReportsThroughItsCompletionOnce) {
    XGWindowPortTest port(10, 10);
    XGDragData data;
    data.AddFile("/x");
    std::vector<int> ends;
    ASSERT_TRUE(
        port.StartDrag(&data, 0x03, nullptr, {0, 0}, [&](std::uint8_t e) { ends.push_back(e); }));
    // The refused start must not call its completion, or -1 would appear in ends.
    EXPECT_FALSE(port.StartDrag(&data, 0x03, nullptr, {0, 0}, [&](std::uint8_t) {
        ends.push_back(-1);
    })) << "one drag at a time";
    EXPECT_EQ(port.GetOutgoingDrag(), &data);
    port.FinishDrag(kXGDropEffectCopy);
    // The drag is already over, so a second finish reports nothing.
    port.FinishDrag(kXGDropEffectMove);
    EXPECT_EQ(ends, (std::vector<int>{kXGDropEffectCopy}));
}

} // namespace
