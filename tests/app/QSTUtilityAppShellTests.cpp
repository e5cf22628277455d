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
#include "device/IQSTUtilityDeviceConnection.h"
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

class MockConnection : public IQSTUtilityDeviceConnection {
public:
    MOCK_METHOD(TvStatus, Init, (IQSTUtilityConnectionListener*), (override));
    MOCK_METHOD(TvStatus, Connect, (const TvStringEx&, const TvStringEx&), (override));
    MOCK_METHOD(TvStatus, ScanPorts, (), (override));
    MOCK_METHOD(void, Disconnect, (), (override));
    MOCK_METHOD(bool, IsDevicePresent, (), (const, override));
    MOCK_METHOD(std::uint8_t, GetModel, (), (const, override));
    MOCK_METHOD(TvStatus, RequestSettings, (), (override));
    MOCK_METHOD(TvStringEx, GetInPortName, (), (const, override));
    MOCK_METHOD(TvStringEx, GetOutPortName, (), (const, override));
    MOCK_METHOD(void, ReleaseMIDISystem, (), (override));
};

class MockCommands : public IQSTUtilityCommands {
public:
    MOCK_METHOD(void, ShowAbout, (), (override));
    MOCK_METHOD(bool, Save, (), (override));
    MOCK_METHOD(bool, SaveAs, (), (override));
    MOCK_METHOD(void, Open, (), (override));
    MOCK_METHOD(void, New, (), (override));
    MOCK_METHOD(void, OpenSupportPage, (), (override));
    MOCK_METHOD(void, OpenHelp, (), (override));
    MOCK_METHOD(void, ShowPreferences, (), (override));
    MOCK_METHOD(void, Undo, (), (override));
    MOCK_METHOD(void, Redo, (), (override));
    MOCK_METHOD(void, OpenRecent, (std::uint32_t), (override));
    MOCK_METHOD(bool, OpenFileEvent, (const TvStringEx&), (override));
    MOCK_METHOD(bool, ConfirmClose, (), (override));
};

class MockView : public IQSTUtilityEditorView {
public:
    MOCK_METHOD(void, RefreshRow, (const ControlRecord&), (override));
    MOCK_METHOD(void, OnAppEvent, (const TvAppEvent&), (override));
};

class MockWindow : public IQSTUtilityMainWindow {
public:
    MOCK_METHOD(bool, Exists, (), (const, override));
    MOCK_METHOD(IQSTUtilityEditorView*, GetEditorView, (), (override));
    MOCK_METHOD(void, RebuildEditorView, (), (override));
    MOCK_METHOD(Answer, ShowMessage, (std::uint32_t, std::uint32_t, const char*, Icon, Buttons),
                (override));
    MOCK_METHOD(void, RequestClose, (), (override));
};

class MockDocumentView : public IQSTUtilityDocumentView {
public:
    MOCK_METHOD(void, ShowDocumentMessage, (const QSTUtilityDocumentMessage&), (override));
    MOCK_METHOD(void, RefreshRow, (const ControlRecord&), (override));
    MOCK_METHOD(void, ShowTitle, (const TvStringEx&), (override));
};

class CountingWakeUp : public IQSTUtilityWakeUp {
public:
    void WakeUp() override { ++count; }
    int count = 0;
};

std::vector<std::uint32_t> g_sleeps;
void RecordSleep(std::uint32_t ms) {
    g_sleeps.push_back(ms);
}

MATCHER_P(EventOfType, type, "") {
    return arg.GetType() == static_cast<std::uint32_t>(type);
}
MATCHER_P(TextIs, text, "") {
    return std::string(arg.View()) == text;
}

class AppShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_sleeps.clear();
        shell.SetDeviceConnection(&connection);
        shell.SetCommands(&commands);
        shell.SetMainWindow(&window);
        shell.SetWakeUp(&wakeUp);
        shell.SetSleepFunction(&RecordSleep);
        shell.Document().SetView(&documentView);
        ON_CALL(window, Exists()).WillByDefault(Return(true));
        ON_CALL(window, GetEditorView()).WillByDefault(Return(&view));
        ON_CALL(connection, GetInPortName()).WillByDefault(Return(TvStringEx("QST In")));
        ON_CALL(connection, GetOutPortName()).WillByDefault(Return(TvStringEx("QST Out")));
    }

    // The events the shell posted to itself, taken out of its queue.
    std::vector<std::uint32_t> TakePostedTypes() {
        std::vector<std::uint32_t> types;
        EXPECT_CALL(view, OnAppEvent(_)).WillRepeatedly([&](const TvAppEvent& e) {
            types.push_back(e.GetType());
        });
        const std::uint32_t waiting = shell.GetWaitingEventCount();
        // Handlers of these events are not under test here: no connection for them.
        shell.SetDeviceConnection(nullptr);
        shell.DrainEvents();
        shell.SetDeviceConnection(&connection);
        ::testing::Mock::VerifyAndClearExpectations(&view);
        EXPECT_EQ(types.size(), waiting);
        return types;
    }

    NiceMock<MockConnection> connection;
    StrictMock<MockCommands> commands;
    NiceMock<MockWindow> window;
    NiceMock<MockView> view;
    NiceMock<MockDocumentView> documentView;
    CountingWakeUp wakeUp;
    QSTUtilityAppShell shell;
};

TEST_F(AppShellTest, MenuCommandEventsRunTheirCommand) {
    struct Case {
        std::int32_t index;
        void (*expect)(MockCommands&);
    };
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
        {10, [](MockCommands&) {}},
        {-1, [](MockCommands&) {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        c.expect(commands);
        EXPECT_CALL(view, OnAppEvent(EventOfType(kQSTAppEventMenuCommand)));
        shell.DispatchEvent(TvAppEvent(kQSTAppEventMenuCommand, c.index));
        ::testing::Mock::VerifyAndClearExpectations(&commands);
        ::testing::Mock::VerifyAndClearExpectations(&view);
    }
}

TEST_F(AppShellTest, WindowCommandsPostCloseOrOpenRecent) {
    EXPECT_CALL(window, RequestClose());
    EXPECT_TRUE(shell.OnMenuCommand(kCmdExit));
    EXPECT_CALL(commands, OpenRecent(3u));
    EXPECT_TRUE(shell.OnMenuCommand(40033));
    EXPECT_FALSE(shell.OnMenuCommand(40001)) << "not ours: the default procedure";
    EXPECT_CALL(commands, ConfirmClose()).WillOnce(Return(false)).WillOnce(Return(true));
    EXPECT_FALSE(shell.OnCloseRequest()) << "cancelled: the window stays";
    EXPECT_TRUE(shell.OnCloseRequest());
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u);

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
        record.channel = static_cast<std::uint8_t>(i + 1);
        EXPECT_TRUE(shell.Settings().Store(record));
    }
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

TEST_F(AppShellTest, OpenFileEventAndItsCancel) {
    TvStringEx path("/home/u/a.qst");
    EXPECT_CALL(commands, OpenFileEvent(TextIs("/home/u/a.qst"))).WillOnce(Return(true));
    EXPECT_CALL(view, OnAppEvent(EventOfType(kQSTAppEventOpenFile)));
    shell.DispatchEvent(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &path));
    ::testing::Mock::VerifyAndClearExpectations(&view);

    EXPECT_CALL(commands, OpenFileEvent(TextIs(""))).WillOnce(Return(false));
    EXPECT_CALL(view, OnAppEvent(_)).Times(0); // a cancelled open is not shown to the view
    shell.DispatchEvent(TvAppEvent(kQSTAppEventOpenFile));
}

TEST_F(AppShellTest, RemovalDisconnects) {
    EXPECT_CALL(connection, Disconnect());
    EXPECT_CALL(view, OnAppEvent(EventOfType(kQSTAppEventDeviceRemoved)));
    shell.DispatchEvent(TvAppEvent(kQSTAppEventDeviceRemoved));
}

TEST_F(AppShellTest, AttachReconnectsRebuildsAndRequestsTheSettings) {
    struct Case {
        const char* name;
        TvStatus connect, scan;
        bool modified;
        Answer answer;
        bool connected, asksUnsaved, saves;
    };
    const Case kCases[] = {
        {"connect works, clean", 0, 0, false, Answer::kOk, true, false, false},
        {"connect finds other devices only", 1, 0, false, Answer::kOk, true, false, false},
        {"connect fails, scan works", -1, 0, false, Answer::kOk, true, false, false},
        {"both fail", -1, -1, false, Answer::kOk, false, false, false},
        {"unsaved, Yes saves", 0, 0, true, Answer::kYes, true, true, true},
        {"unsaved, No discards", 0, 0, true, Answer::kNo, true, true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        g_sleeps.clear();
        shell.Document().SetModified(c.modified);
        shell.Document().SetPath(TvStringEx("/old.qst"));
        EXPECT_CALL(connection, Connect(TextIs("QST In"), TextIs("QST Out")))
            .WillOnce(Return(c.connect));
        if (c.connect < 0)
            EXPECT_CALL(connection, ScanPorts()).WillOnce(Return(c.scan));
        else
            EXPECT_CALL(connection, ScanPorts()).Times(0);
        EXPECT_CALL(window, RebuildEditorView()).Times(c.connected ? 1 : 0);
        const bool informs = c.connected && !c.asksUnsaved;
        EXPECT_CALL(window, ShowMessage(TvFourCC("DIAL"), TvFourCC("RCNC"), _, Icon::kInformation,
                                        Buttons::kOk))
            .Times(informs ? 1 : 0);
        if (c.asksUnsaved)
            EXPECT_CALL(window, ShowMessage(TvFourCC("DIAL"), TvFourCC("RCSV"), _, Icon::kQuestion,
                                            Buttons::kYesNo))
                .WillOnce(Return(c.answer));
        if (c.saves)
            EXPECT_CALL(commands, Save()).WillOnce(Return(true));
        EXPECT_CALL(connection, RequestSettings()).Times(c.connected ? 1 : 0);
        EXPECT_CALL(documentView, ShowTitle(TextIs("Tavrin QST Control - Untitled.qst*")))
            .Times(c.connected ? 1 : 0);
        EXPECT_CALL(view, OnAppEvent(EventOfType(kQSTAppEventDeviceAttached)))
            .Times(1); // shows its no-device text when nothing was found

        shell.DispatchEvent(TvAppEvent(kQSTAppEventDeviceAttached));
        EXPECT_EQ(g_sleeps, std::vector<std::uint32_t>{100});
        EXPECT_EQ(shell.Document().GetPath().IsEmpty(), c.connected);
        EXPECT_EQ(shell.Document().IsModified(), c.modified); // the flag keeps its value
        ::testing::Mock::VerifyAndClearExpectations(&connection);
        ::testing::Mock::VerifyAndClearExpectations(&window);
        ::testing::Mock::VerifyAndClearExpectations(&commands);
        ::testing::Mock::VerifyAndClearExpectations(&view);
        ::testing::Mock::VerifyAndClearExpectations(&documentView);
        ON_CALL(window, Exists()).WillByDefault(Return(true));
        ON_CALL(window, GetEditorView()).WillByDefault(Return(&view));
        ON_CALL(connection, GetInPortName()).WillByDefault(Return(TvStringEx("QST In")));
        ON_CALL(connection, GetOutPortName()).WillByDefault(Return(TvStringEx("QST Out")));
    }
}

TEST_F(AppShellTest, ANoticeThatComesWhileTheConnectedMessageIsOpenWaitsForIt) {
    struct Case {
        const char* name;
        bool presentAfterwards;
        std::vector<std::uint32_t> posted;
    };
    const Case kCases[] = {
        {"the controller is still there: nothing more", true, {}},
        {"it went meanwhile: the notice is handled again", false, {kQSTAppEventDeviceAttached}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_CALL(connection, Connect(_, _)).Times(1).WillOnce(Return(0));
        EXPECT_CALL(window, RebuildEditorView()).Times(1);
        // The message box's loop delivers the second notice: no second box inside the first.
        EXPECT_CALL(window, ShowMessage(_, TvFourCC("RCNC"), _, _, _)).WillOnce([&](auto...) {
            shell.DispatchEvent(TvAppEvent(kQSTAppEventDeviceAttached));
            return Answer::kOk;
        });
        EXPECT_CALL(connection, RequestSettings()).WillOnce(Return(0));
        EXPECT_CALL(connection, IsDevicePresent()).WillOnce(Return(c.presentAfterwards));

        shell.DispatchEvent(TvAppEvent(kQSTAppEventDeviceAttached));
        EXPECT_EQ(TakePostedTypes(), c.posted);
        ::testing::Mock::VerifyAndClearExpectations(&connection);
        ::testing::Mock::VerifyAndClearExpectations(&window);
        ON_CALL(window, Exists()).WillByDefault(Return(true));
        ON_CALL(window, GetEditorView()).WillByDefault(Return(&view));
    }
}

TEST_F(AppShellTest, SuspendDropsTheConnectionAndResumeReattaches) {
    {
        InSequence order;
        EXPECT_CALL(connection, IsDevicePresent()).WillOnce(Return(true));
        EXPECT_CALL(connection, Disconnect());
        EXPECT_CALL(connection, ReleaseMIDISystem());
    }
    shell.DispatchEvent(TvAppEvent(kQSTAppEventSuspend));
    EXPECT_EQ(TakePostedTypes(), std::vector<std::uint32_t>{kQSTAppEventDeviceRemoved});

    EXPECT_CALL(connection, Init(&shell)).WillOnce(Return(0));
    shell.DispatchEvent(TvAppEvent(kQSTAppEventResume));
    EXPECT_EQ(g_sleeps, std::vector<std::uint32_t>{2000});
    ASSERT_EQ(shell.GetWaitingEventCount(), 1u);

    // The posted attach event: the settings are requested again and the editor rebuilt; with
    // unsaved changes the user is asked first.
    shell.Document().SetModified(true);
    EXPECT_CALL(connection, Connect(_, _)).WillOnce(Return(0));
    EXPECT_CALL(window, RebuildEditorView());
    EXPECT_CALL(window, ShowMessage(_, TvFourCC("RCSV"), _, _, _)).WillOnce(Return(Answer::kNo));
    EXPECT_CALL(connection, RequestSettings()).WillOnce(Return(0));
    EXPECT_CALL(documentView, ShowTitle(_));
    shell.DrainEvents();
}

TEST_F(AppShellTest, SuspendWithoutADevicePostsNothingAndAFailedResumeSaysSo) {
    EXPECT_CALL(connection, IsDevicePresent()).WillOnce(Return(false));
    EXPECT_CALL(connection, Disconnect());
    EXPECT_CALL(connection, ReleaseMIDISystem());
    shell.DispatchEvent(TvAppEvent(kQSTAppEventSuspend));
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u);

    EXPECT_CALL(connection, Init(_)).WillOnce(Return(TvCode(0x80009000u)));
    EXPECT_CALL(window, ShowMessage(0x00455443, 0x7246414C, _, Icon::kError, Buttons::kOk));
    shell.DispatchEvent(TvAppEvent(kQSTAppEventResume));
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u);
}

TEST_F(AppShellTest, UnknownTypesOnlyReachTheView) {
    for (std::uint32_t type : {0u, 2u, 9u, 0x80010003u, 0x80010004u}) {
        EXPECT_CALL(view, OnAppEvent(EventOfType(type)));
        shell.DispatchEvent(TvAppEvent(type, 0x7D010016));
    }
    ON_CALL(window, GetEditorView()).WillByDefault(Return(nullptr));
    shell.DispatchEvent(TvAppEvent(kQSTAppEventMenuCommand, 99)); // no view: nothing to tell
}

TEST_F(AppShellTest, CopyDataPostsOnlyWellFormedEventBlocks) {
    TvStringEx path("/home/u/handed over.qst");
    const auto block =
        TvAppEventBlock::Build(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &path));
    EXPECT_EQ(shell.OnCopyData(0x10D, block.data(), block.size()), 0);
    EXPECT_EQ(shell.OnCopyData(0x10C, block.data(), 100), 0);
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u) << "other payloads and short blocks do nothing";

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
    EXPECT_EQ(wakeUp.count, 0);
}

// The nested loop of a question drains the queue: a hand-over that comes then must wait.
TEST_F(AppShellTest, AnOpenFileEventThatComesDuringAQuestionWaitsForIt) {
    const TvStringEx first("/p/first.qst");
    const TvStringEx second("/p/second.qst");
    const TvStringEx third("/p/third.qst");
    std::vector<std::string> opened;
    bool asking = false;
    EXPECT_CALL(commands, OpenFileEvent(_)).WillRepeatedly([&](const TvStringEx& path) {
        EXPECT_FALSE(asking) << "nested in the question of another";
        opened.emplace_back(path.View());
        if (path.View() == first.View()) {
            asking = true;
            for (const TvStringEx* next : {&second, &third}) {
                const auto block =
                    TvAppEventBlock::Build(QSTUtilityHandOver::OpenFileEvent(next->View()));
                EXPECT_EQ(shell.OnCopyData(0x10C, block.data(), block.size()), 1);
                shell.DrainEvents();
            }
            asking = false;
        }
        return true;
    });
    shell.PostEvent(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &first));
    shell.DrainEvents();
    EXPECT_EQ(opened, std::vector<std::string>{"/p/first.qst"});
    shell.DrainEvents();
    EXPECT_EQ(opened, (std::vector<std::string>{"/p/first.qst", "/p/second.qst", "/p/third.qst"}));

    // The close question holds them back as well.
    opened.clear();
    EXPECT_CALL(commands, ConfirmClose()).WillOnce([&] {
        shell.PostEvent(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &second));
        shell.DrainEvents();
        EXPECT_TRUE(opened.empty());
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
    EXPECT_EQ(TakePostedTypes(),
              (std::vector<std::uint32_t>{kQSTAppEventSuspend, kQSTAppEventResume}));
}

TEST_F(AppShellTest, FullQueueRefusesWithoutWakeUpAndDrainTakesOnlyWhatWasThere) {
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE(shell.PostEvent(TvAppEvent(50)));
    EXPECT_FALSE(shell.PostEvent(TvAppEvent(50)));
    EXPECT_EQ(wakeUp.count, 1023);

    // Each dispatched event posts one more: those wait for the next drain.
    int seen = 0;
    EXPECT_CALL(view, OnAppEvent(_)).WillRepeatedly([&](const TvAppEvent& e) {
        ++seen;
        if (e.GetType() == 50)
            shell.PostEvent(TvAppEvent(51));
    });
    shell.OnMessage(2, 0, 0);
    EXPECT_EQ(seen, 0) << "only message 1 drains";
    shell.OnMessage(QSTUtilityAppShell::kMsgEventsWaiting, 0, 0);
    EXPECT_EQ(seen, 1023);
    EXPECT_EQ(shell.GetWaitingEventCount(), 1023u);
}

} // namespace
