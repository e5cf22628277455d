// The MIDI monitor pane below the table: hidden until asked for, the view (and so the window)
// growing by it; what the controller sends shown one line each, newest last, as a screen reader
// reads it; at most one drawing a frame and no ticks once it is up to date; Clear, Pause, the
// pedal's bar, and scrolling back through the history while new lines come.
#include "EditorFixture.h"

#include "app/QSTUtilityMIDIMonitor.h"
#include "app/editor/QSTUtilityMonitorPane.h"
#include "xg/XGAccessibleTree.h"
#include "xg/XGScrollWidget.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pane = QSTUtilityMonitorPane;

class IgnoringSink : public XGAccessibleTree::ISink {
public:
    void OnNodeChanged(XGAccessible&, std::uint32_t) override {}
    void OnFocusMoved() override {}
    void OnNodeGone(XGAccessible&) override {}
};

class MonitorPaneTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        MakeView();
        Hold({13, 1, 0, 4, 0, 0, {11, 127, 0, 0}}); // Pedal Wah: expression, channel 1
        Hold({2, 2, 0, 3, 0, 1, {5, 0, 0, 0}});     // A: Program Change 5, channel 2
    }
    void TearDown() override {
        tree.reset();
        EditorTest::TearDown();
    }

    Pane* GetPane() const { return view->GetMonitorPane(); }
    void Send(const Bytes& message) {
        shell.OnControllerMessage(message.data(), message.size());
        shell.DrainEvents();
    }
    void TickFor(std::uint32_t ms) {
        for (std::uint32_t end = clock + ms; clock < end; clock += 5)
            port.Tick(clock);
    }
    // The pane's lines as a screen reader reads them: the texts inside the panel named
    // "MIDI Monitor", below its column headings.
    std::vector<std::string> ReadLines() {
        if (!tree)
            tree = std::make_unique<XGAccessibleTree>(*root, sink);
        XGAccessible* pane = tree->NodeOf(GetPane());
        std::vector<std::string> lines;
        if (pane == nullptr)
            return lines;
        bool pastHeadings = false;
        for (XGAccessible* child : pane->GetChildren()) {
            if (child->GetRole() == XGAccessibleRole::kColumnHeader)
                pastHeadings = true;
            else if (pastHeadings && child->GetRole() == XGAccessibleRole::kText &&
                     !child->GetText().empty())
                lines.push_back(child->GetText());
        }
        return lines;
    }
    static bool EndsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    IgnoringSink sink;
    std::unique_ptr<XGAccessibleTree> tree;
    std::uint32_t clock = 10;
};

} // namespace

TEST_F(MonitorPaneTest, HiddenUntilAskedForTheViewGrowsByIt) {
    ASSERT_NE(GetPane(), nullptr);
    EXPECT_FALSE(GetPane()->IsSelfVisible());
    const std::int32_t height = XGRectHeight(view->GetFrame());
    EXPECT_EQ(GetPane()->GetFrame().top, height) << "below everything else";
    shell.ShowMIDIMonitor(true);
    EXPECT_TRUE(GetPane()->IsVisible());
    EXPECT_EQ(XGRectHeight(view->GetFrame()), height + Pane::kHeight);
    EXPECT_EQ(XGRectHeight(root->GetFrame()), height + Pane::kHeight) << "the window follows";
    EXPECT_EQ(XGRectWidth(GetPane()->GetFrame()), XGRectWidth(view->GetFrame()));
    shell.ShowMIDIMonitor(false);
    EXPECT_EQ(XGRectHeight(view->GetFrame()), height);
    EXPECT_EQ(XGRectHeight(root->GetFrame()), height);
    // A view built later (another model) shows it as the shell says.
    shell.ShowMIDIMonitor(true);
    MakeView();
    EXPECT_TRUE(view->GetMonitorPane()->IsVisible());
    EXPECT_EQ(XGRectHeight(view->GetFrame()), height + Pane::kHeight);
}

TEST_F(MonitorPaneTest, EachMessageIsOneLineNewestLastWithItsControl) {
    shell.ShowMIDIMonitor(true);
    EXPECT_TRUE(ReadLines().empty());
    Send({0xC1, 5});
    Send({0xB0, 11, 64});
    Send({0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7});
    TickFor(40);
    const std::vector<std::string> lines = ReadLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(EndsWith(lines[0], "  Program Change 5, channel 2  A")) << lines[0];
    EXPECT_TRUE(EndsWith(lines[1], "  CC 11 = 64, channel 1  Pedal Wah")) << lines[1];
    EXPECT_TRUE(EndsWith(lines[2], "  MMC Play")) << lines[2] << ": nobody's";
    EXPECT_EQ(lines[0].find(
                  QSTUtilityMonitorTimeText(shell.GetMIDIMonitor()->GetLines()[0].timeMs).CStr()),
              0u)
        << "the time first";
    EXPECT_EQ(GetPane()->GetPedalBar()->GetPosition(), 64);
    EXPECT_STREQ(GetPane()->GetPedalBar()->GetText(), "Pedal Wah 64");

    // More than the pane has lines: the newest show, the last at the bottom.
    for (int v = 0; v < 20; ++v)
        Send({0xB0, 11, static_cast<std::uint8_t>(v)});
    TickFor(40);
    const std::vector<std::string> newest = ReadLines();
    ASSERT_EQ(newest.size(), static_cast<std::size_t>(Pane::kVisibleLines));
    EXPECT_TRUE(EndsWith(newest.back(), "CC 11 = 19, channel 1  Pedal Wah")) << newest.back();
    EXPECT_TRUE(EndsWith(newest.front(), "CC 11 = 12, channel 1  Pedal Wah"));
}

// A sweep draws once a frame whatever the rate, and an idle pane asks for no ticks at all.
TEST_F(MonitorPaneTest, ItDrawsAtMostOnceAFrameAndRestsWhenNothingComes) {
    shell.ShowMIDIMonitor(true);
    TickFor(40);
    EXPECT_FALSE(root->HasTickWidgets()) << "nothing came: no ticks";
    Send({0xB0, 11, 1});
    EXPECT_TRUE(GetPane()->IsUpdatePending());
    TickFor(5);
    ASSERT_FALSE(GetPane()->IsUpdatePending()) << "the first message of a while shows at once";
    Send({0xB0, 11, 2});
    TickFor(5);
    EXPECT_TRUE(GetPane()->IsUpdatePending()) << "within the frame: waits";
    EXPECT_TRUE(EndsWith(ReadLines().back(), "CC 11 = 1, channel 1  Pedal Wah"));
    Send({0xB0, 11, 3});
    TickFor(Pane::kFrameMs);
    EXPECT_FALSE(GetPane()->IsUpdatePending());
    EXPECT_TRUE(EndsWith(ReadLines().back(), "CC 11 = 3, channel 1  Pedal Wah"))
        << "the frame's newest";
    // Once the picture's button no longer shows the press, nothing ticks.
    TickFor(QSTUtilityGUI::kPressShownMs + 50);
    EXPECT_FALSE(root->HasTickWidgets());
    // Hidden, it takes no ticks either; shown again, it shows what came meanwhile.
    shell.ShowMIDIMonitor(false);
    Send({0xB0, 11, 4});
    TickFor(QSTUtilityGUI::kPressShownMs + 50);
    EXPECT_FALSE(root->HasTickWidgets());
    shell.ShowMIDIMonitor(true);
    EXPECT_TRUE(EndsWith(ReadLines().back(), "CC 11 = 4, channel 1  Pedal Wah"));
}

TEST_F(MonitorPaneTest, ClearForgetsAndPauseHoldsWhatIsShown) {
    shell.ShowMIDIMonitor(true);
    Send({0xB0, 11, 64});
    TickFor(40);
    ASSERT_EQ(ReadLines().size(), 1u);
    XGAccessible* pause = tree->NodeOf(GetPane()->FindChildByID(Pane::kPauseID, true));
    XGAccessible* clear = tree->NodeOf(GetPane()->FindChildByID(Pane::kClearID, true));
    ASSERT_NE(pause, nullptr);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(pause->GetRole(), XGAccessibleRole::kToggleButton);
    EXPECT_EQ(pause->GetName(), "Pause");
    EXPECT_EQ(clear->GetRole(), XGAccessibleRole::kPushButton);
    EXPECT_EQ(clear->GetName(), "Clear");

    ASSERT_TRUE(pause->DoAction(XGAccessibleAction::kPress));
    EXPECT_TRUE(pause->HasStates(kXGAccessibleChecked));
    Send({0xC1, 5});
    TickFor(40);
    EXPECT_EQ(ReadLines().size(), 1u) << "paused";
    ASSERT_TRUE(pause->DoAction(XGAccessibleAction::kPress));
    Send({0xC1, 5});
    TickFor(40);
    EXPECT_EQ(ReadLines().size(), 2u);

    ASSERT_TRUE(clear->DoAction(XGAccessibleAction::kPress));
    EXPECT_TRUE(ReadLines().empty());
    EXPECT_FALSE(clear->HasStates(kXGAccessibleChecked)) << "Clear springs back";
    EXPECT_EQ(GetPane()->GetPedalBar()->GetPosition(), -1);
    EXPECT_TRUE(device.sent.empty()) << "the pane sends nothing to the controller";
}

// Scrolled back, the lines read stay put while new ones come (until they leave the history);
// scrolled to the end again, the newest show.
TEST_F(MonitorPaneTest, ScrolledBackTheLinesStayWhileNewOnesCome) {
    shell.ShowMIDIMonitor(true);
    for (int v = 0; v < 30; ++v)
        Send({0xB0, 11, static_cast<std::uint8_t>(v)});
    TickFor(40);
    port.Wheel(Centre(GetPane()->GetLine(0)), 1); // away from the user: older lines
    const std::vector<std::string> read = ReadLines();
    ASSERT_FALSE(read.empty());
    EXPECT_TRUE(EndsWith(read.back(), "CC 11 = 26, channel 1  Pedal Wah")) << read.back();
    for (int v = 30; v < 40; ++v)
        Send({0xB0, 11, static_cast<std::uint8_t>(v)});
    TickFor(40);
    EXPECT_EQ(ReadLines(), read);
    XGScrollWidget* scroll = GetPane()->GetScroll();
    scroll->SetValueNotify(scroll->GetMaximum(), true, true);
    EXPECT_TRUE(EndsWith(ReadLines().back(), "CC 11 = 39, channel 1  Pedal Wah"));
    Send({0xB0, 11, 40});
    TickFor(40);
    EXPECT_TRUE(EndsWith(ReadLines().back(), "CC 11 = 40, channel 1  Pedal Wah"))
        << "following the newest again";
}
