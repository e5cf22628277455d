#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/IQSTUtilityCommands.h"
#include "app/IQSTUtilityDocumentView.h"
#include "app/IQSTUtilityEditorView.h"
#include "app/IQSTUtilityMainWindow.h"
#include "app/IQSTUtilityWakeUp.h"
#include "app/QSTUtilityAppEvents.h"
#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityCommandTable.h"
#include "app/QSTUtilityHandOver.h"
#include "app/support/FakeProgramWindow.h"
#include "app/support/MockCommands.h"
#include "support/FakeControllerLink.h"
#include "support/TvAppEventBlock.h"
#include "support/TvFourCC.h"

namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;
using Answer = IQSTUtilityMainWindow::Answer;
using Icon = IQSTUtilityMainWindow::Icon;
using Buttons = IQSTUtilityMainWindow::Buttons;

using Kind = FakeControllerLink::Kind;

// The shell is not given this view itself: it sits behind the fake window, which passes events and
// row refreshes on to it.
class MockView : public IQSTUtilityEditorView {
public:
    MOCK_METHOD(void, RefreshRow, (const ControlRecord&), (override));
    MOCK_METHOD(void, OnAppEvent, (const TvAppEvent&), (override));
};

// Records the requests and wakes nothing, so a queued event stays queued until a test calls
// DrainEvents or sends the events-waiting message.
class CountingWakeUp : public IQSTUtilityWakeUp {
public:
    void WakeUp() override { ++count; }
    // Keeps each delay in order, so one comparison checks both how many timed wake-ups were asked
    // for and how long they were.
    void WakeUpAfter(std::uint32_t ms) override { delayed.push_back(ms); }
    int count = 0;
    std::vector<std::uint32_t> delayed;
};

// The clock the shell spaces row refreshes with.
std::uint64_t g_nowMs = 1000;
// A plain function because the shell is handed a function pointer, which can't carry state; the
// time therefore lives outside the fixture, and SetUp must reset it.
std::uint64_t TestClock() {
    return g_nowMs;
}

// The cast lets a case pass either an event constant or a bare number, as the unknown-type cases
// do.
MATCHER_P(EventOfType, type, "") {
    return arg.GetType() == static_cast<std::uint32_t>(type);
}
// Compares by content, so an event without a path can be matched with an empty text.
MATCHER_P(TextIs, text, "") {
    return std::string(arg.View()) == text;
}

// The window serves as both main window and document view, and the link as both the shell's
// controller and the document's device, so a test sees both roles in one object.
class AppShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_nowMs = 1000;
        shell.SetControllerLink(&link);
        shell.SetCommands(&commands);
        shell.SetMainWindow(&window);
        shell.SetWakeUp(&wakeUp);
        shell.SetClockFunction(&TestClock);
        shell.Document().SetView(&window);
        shell.Document().SetDevice(&link);
        // Done after the wiring, so that calls made while joining the parts count towards no test.
        ClearView();
    }
    // The view hears of every change of the connection (and of every event no case looks at).
    void ClearView() {
        ::testing::Mock::VerifyAndClearExpectations(&view);
        // gMock tries the newest expectation first. A test's own expectation therefore takes the
        // events it matches and this one takes the rest; put back after each clearing, it also
        // keeps old expectations from leaking into the next case.
        EXPECT_CALL(view, OnAppEvent(_)).Times(::testing::AnyNumber());
    }

    // The events the shell posted to itself, taken out of its queue.
    std::vector<std::uint32_t> TakePostedTypes() {
        // Filled through a reference held by the view's expectation below, so that expectation has
        // to be gone before this function returns.
        std::vector<std::uint32_t> types;
        EXPECT_CALL(view, OnAppEvent(_)).WillRepeatedly([&](const TvAppEvent& e) {
            if (e.GetType() != kQSTAppEventConnectionChanged) // not queued: shown on the way
                types.push_back(e.GetType());
        });
        // Read before the drain empties the queue; the comparison further down then shows that
        // each queued event reached the view.
        const std::uint32_t waiting = shell.GetWaitingEventCount();
        // Handlers of these events are not under test here: no connection for them.
        shell.SetControllerLink(nullptr);
        // Without a link, an attach event taken out here starts no search and a removal asks for
        // no disconnect, so the test's recorded requests stay as they were.
        shell.DrainEvents();
        // Tests go on using the shell after this helper, for instance to send a second resume, so
        // the link has to be back.
        shell.SetControllerLink(&link);
        ClearView();
        EXPECT_EQ(types.size(), waiting);
        return types;
    }

    FakeControllerLink link;
    // Strict, so a command that no test expected is a failure; the cases that should run nothing
    // rely on this.
    StrictMock<MockCommands> commands;
    // Nice, so row refreshes pass quietly in tests that don't look at them.
    NiceMock<MockView> view;
    FakeProgramWindow window{&view};
    CountingWakeUp wakeUp;
    // Declared last and so destroyed first, while the objects it holds pointers to still exist.
    QSTUtilityAppShell shell;
};

TEST_F(AppShellTest, MenuCommandEventsRunTheirCommand) {
    struct Case {
        std::int32_t index;
        // A captureless lambda fits this pointer; it receives the mock as an argument and sets the
        // expectation for its row.
        void (*expect)(MockCommands&);
    };
    // Indexes 0 to 10 each have a command. The last two rows sit just outside that range, at 11
    // and -1, and must run nothing, though their event still reaches the view.
    const Case kCases[] = {
        {0, [](MockCommands& c) { EXPECT_CALL(c, ShowAbout()); }},
        {1, [](MockCommands& c) { EXPECT_CALL(c, Save()).WillOnce(Return(true)); }},
        {2, [](MockCommands& c) { EXPECT_CALL(c, SaveAs()).WillOnce(Return(true)); }},
        {3, [](MockCommands& c) { EXPECT_CALL(c, Open()); }},
        {4, [](MockCommands& c) { EXPECT_CALL(c, New()); }},
        {5, [](MockCommands& c) { EXPECT_CALL(c, OpenSupportPage()); }},
        {6, [](MockCommands& c) { EXPECT_CALL(c, OpenHelp()); }},
        {7, [](MockCommands& c) { EXPECT_CALL(c, ShowPreferences()); }},
        {8, [](MockCommands& c) { EXPECT_CALL(c, Undo()); }},
        {9, [](MockCommands& c) { EXPECT_CALL(c, Redo()); }},
        {10, [](MockCommands& c) { EXPECT_CALL(c, LookForController()); }},
        {11, [](MockCommands&) {}},
        {-1, [](MockCommands&) {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        c.expect(commands);
        EXPECT_CALL(view, OnAppEvent(EventOfType(kQSTAppEventMenuCommand)));
        shell.DispatchEvent(TvAppEvent(kQSTAppEventMenuCommand, c.index));
        ::testing::Mock::VerifyAndClearExpectations(&commands);
        // Verifies the row's view expectation while its trace is in scope, then restores the
        // catch-all for the next row.
        ClearView();
    }
}

TEST_F(AppShellTest, WindowCommandsPostCloseOrOpenRecent) {
    EXPECT_TRUE(shell.OnMenuCommand(kCmdExit));
    EXPECT_EQ(window.closeRequests, 1);
    EXPECT_CALL(commands, OpenRecent(3u));
    EXPECT_TRUE(shell.OnMenuCommand(40033));
    EXPECT_FALSE(shell.OnMenuCommand(40001)) << "not ours: the default procedure";
    // The two answers are used in order: the first close request is refused and the second
    // accepted.
    EXPECT_CALL(commands, ConfirmClose()).WillOnce(Return(false)).WillOnce(Return(true));
    EXPECT_FALSE(shell.OnCloseRequest()) << "cancelled: the window stays";
    EXPECT_TRUE(shell.OnCloseRequest());
    // Exit, a recent patch and the close request are all handled on the spot, so nothing is queued
    // so far.
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u);

    // Preferences takes the other route: it is posted as a menu event, which wakes the window
    // once, and its command runs when the message arrives. The count of 1 also shows that the
    // earlier commands woke nothing.
    EXPECT_TRUE(shell.OnMenuCommand(kCmdPreferences));
    EXPECT_EQ(wakeUp.count, 1);
    EXPECT_CALL(commands, ShowPreferences());
    EXPECT_CALL(view, OnAppEvent(EventOfType(kQSTAppEventMenuCommand)));
    shell.OnMessage(QSTUtilityAppShell::kMsgEventsWaiting, 0, 0);
}

TEST_F(AppShellTest, SettingsReceivedRefreshesEveryRowFromTheModel) {
    for (std::uint8_t i = 0; i < kControllerSettingsCount; ++i) {
        ControlRecord record;
        record.control = i;
        // Channel is control plus one, so control 4 carries channel 5, and a row refreshed with
        // another row's record would be noticed.
        record.channel = static_cast<std::uint8_t>(i + 1);
        EXPECT_TRUE(shell.Settings().Store(record));
    }
    // Taken before the event, to show that refreshing reads the model without altering it.
    const ControllerSettings before = shell.Settings().Snapshot();
    std::vector<int> refreshed;
    EXPECT_CALL(view, RefreshRow(_)).Times(17).WillRepeatedly([&](const ControlRecord& r) {
        EXPECT_EQ(r.channel, r.control + 1);
        refreshed.push_back(r.control);
    });
    shell.DispatchEvent(TvAppEvent(kQSTAppEventSettingsReceived));
    EXPECT_EQ(refreshed.size(), 17u);
    EXPECT_EQ(refreshed.front(), 0);
    EXPECT_EQ(refreshed.back(), 16);
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        EXPECT_TRUE(RecordsEqual(shell.Settings().Record(i), before[i])) << "model unchanged";
}

// Dumps faster than frames: the rows show the newest one, at most once a frame.
TEST_F(AppShellTest, SettingsThatComeFasterThanFramesRefreshTheRowsOnceAFrame) {
    int refreshes = 0;
    ON_CALL(view, RefreshRow(_)).WillByDefault([&](const ControlRecord& r) {
        // Counts control 0 alone, so one pass over all the rows adds one.
        refreshes += r.control == 0;
    });
    shell.DispatchEvent(TvAppEvent(kQSTAppEventSettingsReceived));
    EXPECT_EQ(refreshes, 1);
    // The first refresh was at 1000 and the time is now 1005. The expected delay of 11 puts the
    // next refresh at 1016, which makes a frame 16 ms.
    g_nowMs += 5;
    for (int i = 0; i < 3; ++i)
        shell.DispatchEvent(TvAppEvent(kQSTAppEventSettingsReceived));
    EXPECT_EQ(refreshes, 1) << "within the frame";
    EXPECT_EQ(wakeUp.delayed, std::vector<std::uint32_t>{11}) << "one wake-up, at the frame's end";

    // 1005 + 11 = 1016, the frame's end: the postponed refresh runs now, once for the three dumps
    // that waited.
    g_nowMs += 11;
    shell.OnMessage(QSTUtilityAppShell::kMsgEventsWaiting, 0, 0);
    EXPECT_EQ(refreshes, 2);
    // The previous message used up the postponed refresh, so a further one in the same frame finds
    // nothing to do.
    shell.OnMessage(QSTUtilityAppShell::kMsgEventsWaiting, 0, 0);
    EXPECT_EQ(refreshes, 2) << "nothing new";

    // The input thread's posts: one event waits at a time, however many dumps came.
    for (int i = 0; i < 50; ++i)
        shell.OnSettingsReceived();
    EXPECT_EQ(shell.GetWaitingEventCount(), 1u);
}

TEST_F(AppShellTest, OpenFileEventAndItsCancel) {
    TvStringEx path("/home/u/a.qst");
    EXPECT_CALL(commands, OpenFileEvent(TextIs("/home/u/a.qst"))).WillOnce(Return(true));
    EXPECT_CALL(view, OnAppEvent(EventOfType(kQSTAppEventOpenFile)));
    // The path travels as a pointer in the last argument, so the string has to outlive the
    // dispatch.
    shell.DispatchEvent(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &path));
    ClearView();

    // An event without a path still reaches the command, which then gets an empty text.
    EXPECT_CALL(commands, OpenFileEvent(TextIs(""))).WillOnce(Return(false));
    EXPECT_CALL(view, OnAppEvent(_)).Times(0); // a cancelled open is not shown to the view
    shell.DispatchEvent(TvAppEvent(kQSTAppEventOpenFile));
}

TEST_F(AppShellTest, RemovalDisconnectsOnTheWorker) {
    EXPECT_CALL(view, OnAppEvent(EventOfType(kQSTAppEventDeviceRemoved)));
    shell.DispatchEvent(TvAppEvent(kQSTAppEventDeviceRemoved));
    // The request is still waiting on the link, which shows that the dispatch asked for the
    // disconnect and did not wait for it.
    EXPECT_EQ(link.Count(Kind::kDisconnect), 1u);
}

// The search runs on the worker: the event only hands it over, and what follows (the view for
// the controller found, the greeting, the settings request) waits for its outcome.
TEST_F(AppShellTest, AttachSearchesOnTheWorkerThenRebuildsGreetsAndRequestsTheSettings) {
    struct Case {
        const char* name;
        bool found;
        bool modified;
        Answer answer;
        bool asksUnsaved, saves;
    };
    const Case kCases[] = {
        {"found, clean", true, false, Answer::kOk, false, false},
        {"none found", false, false, Answer::kOk, false, false},
        {"unsaved, Yes saves", true, true, Answer::kYes, true, true},
        {"unsaved, No discards", true, true, Answer::kNo, true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A row that finds a controller leaves its settings request waiting; without this it would
        // be counted in the next row.
        link.waiting.clear();
        link.SetPresent(false);
        // Sets up an old document, so the checks below can tell whether it was replaced
        // (controller found) or left alone (none found).
        shell.Document().SetModified(c.modified);
        shell.Document().SetPath(TvStringEx("/old.qst"));
        window.rebuilt = 0;
        window.messages.clear();
        // Cleared after the document was changed, so that titles set by the preparation don't
        // count.
        window.titles.clear();
        window.answer = c.answer;
        shell.DispatchEvent(TvAppEvent(kQSTAppEventDeviceAttached));
        ASSERT_EQ(link.Count(Kind::kFind), 1u);
        EXPECT_TRUE(link.First(Kind::kFind)->search.lastPorts);
        EXPECT_EQ(link.First(Kind::kFind)->search.settleMs, QSTUtilityAppShell::kAttachSettleMs);
        // With the search still waiting, neither the view nor a message box may have appeared.
        EXPECT_EQ(window.rebuilt, 0);
        EXPECT_TRUE(window.messages.empty());

        // In the rows without this expectation the strict mock turns a save into a failure, which
        // covers the No answer.
        if (c.saves)
            EXPECT_CALL(commands, Save()).WillOnce(Return(true));
        // Presence has to be set before the search ends, since the shell acts on the outcome at
        // once.
        link.SetPresent(c.found);
        // Delivers the outcome within this call, with no drain in between; all that is checked
        // below has happened when it returns.
        ASSERT_TRUE(link.End(Kind::kFind, c.found ? kTvOK : kTvErrFailed));
        EXPECT_EQ(window.rebuilt, c.found ? 1 : 0);
        // At most one box per search: the question about unsaved changes takes the place of the
        // greeting, and a failed search shows neither.
        std::vector<std::uint32_t> shown;
        if (c.asksUnsaved)
            shown.push_back(TvFourCC("RCSV"));
        else if (c.found)
            shown.push_back(TvFourCC("RCNC"));
        EXPECT_EQ(window.MessageEntries(), shown);
        for (const FakeProgramWindow::Message& m : window.messages) {
            const bool asks = m.entry == TvFourCC("RCSV");
            EXPECT_EQ(m.group, TvFourCC("DIAL"));
            EXPECT_EQ(m.icon, asks ? Icon::kQuestion : Icon::kInformation);
            EXPECT_EQ(m.buttons, asks ? Buttons::kYesNo : Buttons::kOk);
        }
        // The controller's own settings: untitled, and nothing to save.
        EXPECT_EQ(window.titles, c.found
                                     ? std::vector<std::string>{"Tavrin QST Control - Untitled.qst"}
                                     : std::vector<std::string>{});
        EXPECT_EQ(link.Count(Kind::kRead), c.found ? 1u : 0u);
        EXPECT_EQ(shell.Document().GetPath().IsEmpty(), c.found);
        EXPECT_EQ(shell.Document().IsModified(), c.modified && !c.found);
        ::testing::Mock::VerifyAndClearExpectations(&commands);
    }
}

// A notice while the search or the greeting is under way is not a second search or a second
// box inside the first: it waits, and is handled again only when the controller went meanwhile.
TEST_F(AppShellTest, ANoticeThatComesWhileTheSearchOrItsMessageIsUnderWayWaitsForIt) {
    struct Case {
        const char* name;
        bool duringMessage;
        bool presentAfterwards;
        // What the shell should have queued for itself once the message is closed.
        std::vector<std::uint32_t> posted;
    };
    const Case kCases[] = {
        {"during the search, still there", false, true, {}},
        {"during the message, still there", true, true, {}},
        {"during the message, gone meanwhile", true, false, {kQSTAppEventDeviceAttached}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        link.waiting.clear();
        shell.DispatchEvent(TvAppEvent(kQSTAppEventDeviceAttached));
        if (!c.duringMessage)
            shell.DispatchEvent(TvAppEvent(kQSTAppEventDeviceAttached));
        EXPECT_EQ(link.Count(Kind::kFind), 1u);
        window.messages.clear();
        // Runs while the box is open, so the notice dispatched here arrives nested inside the
        // handling of the first one.
        window.onMessage = [&](const FakeProgramWindow::Message&) {
            if (c.duringMessage)
                shell.DispatchEvent(TvAppEvent(kQSTAppEventDeviceAttached));
            // Changed during the message, after the search has succeeded, so the shell can notice
            // the loss only once the box closes.
            link.SetPresent(c.presentAfterwards);
        };
        link.SetPresent(true);
        ASSERT_TRUE(link.End(Kind::kFind, kTvOK));
        // Removed before the queue is drained, so no box shown from here on can send another
        // notice.
        window.onMessage = {};
        EXPECT_EQ(link.Count(Kind::kFind), 0u);
        // The notice is repeated as a queued event, not as an immediate search, which is why no
        // search is waiting just above even in the row where the controller has gone.
        EXPECT_EQ(TakePostedTypes(), c.posted);
        EXPECT_EQ(window.MessageEntries(), std::vector<std::uint32_t>{TvFourCC("RCNC")});
    }
}

// The pause after a sleep and the MIDI system's return happen on the worker: the window never
// waits for them, and resumes in a row (five, as a flaky power daemon sends) make one.
TEST_F(AppShellTest, SuspendDropsTheConnectionAndResumesInARowWaitOnceOnTheWorker) {
    link.SetPresent(true);
    shell.DispatchEvent(TvAppEvent(kQSTAppEventSuspend));
    EXPECT_EQ(link.Count(Kind::kSuspend), 1u);
    // The removal is posted because a controller was present; the next test has none and expects
    // an empty queue.
    EXPECT_EQ(TakePostedTypes(), std::vector<std::uint32_t>{kQSTAppEventDeviceRemoved});

    for (int i = 0; i < 5; ++i)
        shell.DispatchEvent(TvAppEvent(kQSTAppEventResume));
    ASSERT_EQ(link.Count(Kind::kResume), 1u);
    EXPECT_EQ(link.First(Kind::kResume)->settleMs, QSTUtilityAppShell::kResumeSettleMs);
    // Nothing is announced until the worker's pause is over; the attach event follows when the
    // resume ends.
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u);
    ASSERT_TRUE(link.End(Kind::kResume, kTvOK));
    EXPECT_EQ(TakePostedTypes(), std::vector<std::uint32_t>{kQSTAppEventDeviceAttached});

    // Once that resume is over, the next one is handed over again.
    shell.DispatchEvent(TvAppEvent(kQSTAppEventResume));
    // The first resume was taken off by End, so this one is the new request and not the old one
    // still waiting.
    EXPECT_EQ(link.Count(Kind::kResume), 1u);
}

TEST_F(AppShellTest, SuspendWithoutADevicePostsNothingAndAFailedResumeSaysSo) {
    link.SetPresent(false);
    shell.DispatchEvent(TvAppEvent(kQSTAppEventSuspend));
    EXPECT_EQ(link.Count(Kind::kSuspend), 1u);
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u);

    shell.DispatchEvent(TvAppEvent(kQSTAppEventResume));
    ASSERT_TRUE(link.End(Kind::kResume, TvCode(0x80009000u)));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].group, 0x00455443u);
    EXPECT_EQ(window.messages[0].entry, 0x7246414Cu);
    EXPECT_EQ(window.messages[0].icon, Icon::kError);
    EXPECT_EQ(window.messages[0].buttons, Buttons::kOk);
    // A failed resume ends with the error box: no attach event is posted, so no search follows.
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u);
}

// The status line says what the connection is and what is under way.
TEST_F(AppShellTest, TheStatusLineNamesTheConnectionAndWhatIsUnderWay) {
    using Activity = IQSTUtilityControllerLink::Activity;
    struct Case {
        const char* name;
        bool present;
        bool simulated;
        // Holds the activity, the number already done and the total. With 2 of 5 writes done the
        // line names the one under way, "Sending 3 of 5"; for a single write it stays empty.
        IQSTUtilityControllerLink::Progress progress;
        const char* connection;
        const char* activity;
    };
    const Case kCases[] = {
        {"none, looking",
         false,
         false,
         {Activity::kLooking, 0, 0},
         "No Tavrin device connected.",
         "Looking for the controller\u2026"},
        {"on ALSA",
         true,
         false,
         {},
         "QST Dravik MkII, firmware 1.03, on ALSA port Dravik:Dravik MIDI 1",
         ""},
        {"simulated, reading",
         true,
         true,
         {Activity::kReading, 0, 0},
         "QST Dravik MkII, firmware 1.03, simulated",
         "Reading the controller's settings\u2026"},
        {"writes",
         true,
         false,
         {Activity::kWriting, 2, 5},
         "QST Dravik MkII, firmware 1.03, on ALSA port Dravik:Dravik MIDI 1",
         "Sending 3 of 5\u2026"},
        {"one write says nothing",
         true,
         false,
         {Activity::kWriting, 0, 1},
         "QST Dravik MkII, firmware 1.03, on ALSA port Dravik:Dravik MIDI 1",
         ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The firmware number 0x01030000 is shown as 1.03: its top byte is 1 and the next one 03.
        link.SetPresent(c.present, 0x00110002, 0x01030000);
        // Set in every row, so the simulated one also shows that the port is left out of its text.
        link.state.outPort = TvStringEx("Dravik:Dravik MIDI 1");
        link.progress = c.progress;
        shell.SetConnectionKind(TvStringEx("ALSA"), c.simulated);
        // Cleared after the connection kind is set, so the single status expected below is the
        // event's own.
        window.statuses.clear();
        shell.DispatchEvent(TvAppEvent(kQSTAppEventControllerWork));
        ASSERT_EQ(window.statuses.size(), 1u);
        EXPECT_EQ(window.statuses[0].connection, c.connection);
        EXPECT_EQ(window.statuses[0].activity, c.activity);
    }
    // Five events were dispatched, one per row, and each should have had the link deliver its
    // finished work.
    EXPECT_GE(link.deliveries, 5);
}

TEST_F(AppShellTest, UnknownTypesOnlyReachTheView) {
    // None of these has a handler in the shell; the strict command mock would report it if one ran
    // a command.
    for (std::uint32_t type : {0u, 2u, 9u, 0x80010003u, 0x80010004u}) {
        EXPECT_CALL(view, OnAppEvent(EventOfType(type)));
        shell.DispatchEvent(TvAppEvent(type, 0x7D010016));
    }
    // A window without a view must not stop the dispatch, and index 99 lies outside the command
    // range, so nothing at all happens.
    window.view = nullptr;
    shell.DispatchEvent(TvAppEvent(kQSTAppEventMenuCommand, 99)); // no view: nothing to tell
}

TEST_F(AppShellTest, CopyDataPostsOnlyWellFormedEventBlocks) {
    TvStringEx path("/home/u/handed over.qst");
    const auto block =
        TvAppEventBlock::Build(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &path));
    // The right block under another payload number is refused, and so is the right number with a
    // length of 100 that cuts the block short.
    EXPECT_EQ(shell.OnCopyData(0x10D, block.data(), block.size()), 0);
    EXPECT_EQ(shell.OnCopyData(0x10C, block.data(), 100), 0);
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u) << "other payloads and short blocks do nothing";

    // An answer of 1 means taken: the event is queued with one wake-up, and its path, space
    // included, comes out whole at the drain.
    EXPECT_EQ(shell.OnCopyData(0x10C, block.data(), block.size()), 1);
    EXPECT_EQ(wakeUp.count, 1);
    EXPECT_CALL(commands, OpenFileEvent(TextIs("/home/u/handed over.qst"))).WillOnce(Return(true));
    shell.DrainEvents();
}

// Another process may only hand a patch over: a menu command, a controller notice or a resume
// from outside would act on the editor without the user.
TEST_F(AppShellTest, CopyDataTakesOnlyTheOpenFileEventAndTheEmptyOne) {
    const TvStringEx path("/home/u/x.qst");
    const TvStringEx relative("x.qst");
    struct Case {
        const char* name;
        TvAppEvent event;
        std::intptr_t answer;
    };
    // Each block is well formed, so what decides is the event itself. An open-file event needs a
    // path, and an absolute one; the empty event is accepted although it has nothing to queue.
    const Case cases[] = {
        {"Save As", TvAppEvent(kQSTAppEventMenuCommand, 2), 0},
        {"controller removed", TvAppEvent(kQSTAppEventDeviceRemoved), 0},
        {"resume", TvAppEvent(kQSTAppEventResume), 0},
        {"program started", TvAppEvent(0x80010003u, 0x7D010016), 0},
        {"open-file event without a path",
         TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, nullptr), 0},
        {"open-file event with a relative path",
         TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &relative), 0},
        {"the empty event raises the window only", TvAppEvent(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto block = TvAppEventBlock::Build(c.event);
        EXPECT_EQ(shell.OnCopyData(0x10C, block.data(), block.size()), c.answer);
        EXPECT_EQ(shell.GetWaitingEventCount(), 0u);
    }
    // Holds for the accepted empty event too: with nothing queued there is nothing to wake up for.
    EXPECT_EQ(wakeUp.count, 0);
}

// The nested loop of a question drains the queue: a hand-over that comes then must wait.
TEST_F(AppShellTest, AnOpenFileEventThatComesDuringAQuestionWaitsForIt) {
    const TvStringEx first("/p/first.qst");
    const TvStringEx second("/p/second.qst");
    const TvStringEx third("/p/third.qst");
    std::vector<std::string> opened;
    bool asking = false;
    // Plays a command that asks the user something while opening the first patch: the flag marks
    // the time the question is open, and any open arriving then is a failure.
    EXPECT_CALL(commands, OpenFileEvent(_)).WillRepeatedly([&](const TvStringEx& path) {
        EXPECT_FALSE(asking) << "nested in the question of another";
        opened.emplace_back(path.View());
        if (path.View() == first.View()) {
            asking = true;
            for (const TvStringEx* next : {&second, &third}) {
                const auto block =
                    TvAppEventBlock::Build(QSTUtilityHandOver::OpenFileEvent(next->View()));
                EXPECT_EQ(shell.OnCopyData(0x10C, block.data(), block.size()), 1);
                // Stands for the question's own message loop. The hand-over was accepted with 1,
                // but this drain has to leave it unopened.
                shell.DrainEvents();
            }
            asking = false;
        }
        return true;
    });
    shell.PostEvent(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &first));
    shell.DrainEvents();
    EXPECT_EQ(opened, std::vector<std::string>{"/p/first.qst"});
    // The held events are back in the queue once the first open is over, and the next drain opens
    // them in their order of arrival.
    shell.DrainEvents();
    EXPECT_EQ(opened, (std::vector<std::string>{"/p/first.qst", "/p/second.qst", "/p/third.qst"}));

    // The close question holds them back as well.
    opened.clear();
    EXPECT_CALL(commands, ConfirmClose()).WillOnce([&] {
        shell.PostEvent(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &second));
        shell.DrainEvents();
        EXPECT_TRUE(opened.empty());
        // The close is cancelled, so the window stays and the patch held back during the question
        // can still be opened.
        return false;
    });
    EXPECT_FALSE(shell.OnCloseRequest());
    shell.DrainEvents();
    EXPECT_EQ(opened, std::vector<std::string>{"/p/second.qst"});
}

TEST_F(AppShellTest, PowerNoticesBecomeEvents) {
    shell.OnPowerBroadcast(4);
    shell.OnPowerBroadcast(7);
    shell.OnPowerBroadcast(18);
    // Three notices come down to two events, one suspend followed by one resume.
    EXPECT_EQ(TakePostedTypes(),
              (std::vector<std::uint32_t>{kQSTAppEventSuspend, kQSTAppEventResume}));
}

TEST_F(AppShellTest, FullQueueRefusesWithoutWakeUpAndDrainTakesOnlyWhatWasThere) {
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE(shell.PostEvent(TvAppEvent(50)));
    // The queue holds 1023 events. The next is refused, and the wake-up count stays at 1023
    // because nothing was added for it.
    EXPECT_FALSE(shell.PostEvent(TvAppEvent(50)));
    EXPECT_EQ(wakeUp.count, 1023);

    // Each dispatched event posts one more: those wait for the next drain.
    int seen = 0;
    EXPECT_CALL(view, OnAppEvent(_)).WillRepeatedly([&](const TvAppEvent& e) {
        // Leaves out the connection event, which is shown directly to the view and doesn't come
        // from the queue.
        seen += e.GetType() != kQSTAppEventConnectionChanged;
        if (e.GetType() == 50)
            shell.PostEvent(TvAppEvent(51));
    });
    shell.OnMessage(2, 0, 0);
    EXPECT_EQ(seen, 0) << "only message 1 drains";
    shell.OnMessage(QSTUtilityAppShell::kMsgEventsWaiting, 0, 0);
    EXPECT_EQ(seen, 1023);
    // Each of the 1023 posts made during the drain found room in a queue that had been full, so an
    // event's place is free before its handlers run.
    EXPECT_EQ(shell.GetWaitingEventCount(), 1023u);
}

} // namespace
