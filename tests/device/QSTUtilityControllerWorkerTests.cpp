// qst:tsan
// The controller worker against a simulated controller on the loopback system: requests queue
// and end on the worker's thread while the test's own thread, standing for the user-interface
// thread, only hands them over and delivers their outcomes; writes of a control still waiting
// give way to newer ones in their place; a lost controller, a refusing one and shutdown.
#include "device/QSTUtilityControllerWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/QSTUtilityControllerRig.h"
#include "device/QSTDeviceStatus.h"

namespace {

using namespace qsttest;
using Clock = std::chrono::steady_clock;
using Link = IQSTUtilityControllerLink;

// Hears that outcomes wait, as the shell does; the first `refusals` times it cannot take them
// (a full event queue).
class WorkListener : public RecordingSink {
public:
    bool OnControllerWorkDone() override {
        std::lock_guard lock(m_mutex);
        ++m_told;
        m_changed.notify_all();
        if (m_refusals > 0) {
            --m_refusals;
            return false;
        }
        m_waiting = true;
        return true;
    }
    // Waits until told that something waits (consumed), or the timeout.
    bool WaitTold(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        const bool told = m_changed.wait_for(lock, timeout, [this] { return m_waiting; });
        m_waiting = false;
        return told;
    }
    void RefuseNext(int count) {
        std::lock_guard lock(m_mutex);
        m_refusals = count;
    }
    int Told() {
        std::lock_guard lock(m_mutex);
        return m_told;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waiting = false;
    int m_refusals = 0;
    int m_told = 0;
};

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSTUtilityMIDIController::Timing timing = FastTiming();
        timing.replyWaitMs = 100;
        m_connection.SetTiming(timing);
        ASSERT_EQ(m_connection.Init(&m_listener), kTvOK);
        m_worker = std::make_unique<QSTUtilityControllerWorker>(m_connection, m_listener);
    }
    void TearDown() override { m_worker.reset(); }

    // Delivers outcomes, as the user-interface thread does on each wake-up, until done() holds.
    bool DeliverUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto end = Clock::now() + timeout;
        while (!done()) {
            if (Clock::now() > end)
                return false;
            (void)m_listener.WaitTold(std::chrono::milliseconds(20));
            m_worker->DeliverResults();
        }
        return true;
    }
    void Connect() {
        std::optional<TvStatus> found;
        m_worker->Find({}, [&](TvStatus status) { found = status; });
        ASSERT_TRUE(DeliverUntil([&] { return found.has_value(); }));
        ASSERT_EQ(*found, kTvOK);
        ASSERT_TRUE(m_worker->IsDevicePresent());
    }
    // Waits until a write has reached the controller (its wait for a status is under way).
    bool WaitWriting(std::size_t writes = 1) {
        return DeliverUntil([&] { return m_rig.Received(QSTProtocol::kFnWrite).size() >= writes; });
    }
    std::vector<ControlRecord> WritesReceived() {
        std::vector<ControlRecord> writes;
        for (const Bytes& m : m_rig.Received(QSTProtocol::kFnWrite))
            if (m.size() == QSTProtocol::kWriteControlLength)
                writes.push_back(RecordFromWireOrder(m.data() + 9));
        return writes;
    }
    static ControlRecord Channel(std::uint8_t control, std::uint8_t channel) {
        return ControlRecord{control, kMsgMidiCC, 0, kModeToggle, 1, channel, {7, 127, 7, 0}};
    }

    ControllerRig m_rig{kModelDravik};
    WorkListener m_listener;
    ControllerSettingsModel m_settings;
    QSTUtilityMIDIController m_connection{m_settings};
    std::unique_ptr<QSTUtilityControllerWorker> m_worker;
};

TEST_F(WorkerTest, FindsTheControllerAndReadsItsSettingsOnItsOwnThread) {
    EXPECT_FALSE(m_worker->IsDevicePresent());
    Connect();
    const Link::State state = m_worker->GetState();
    EXPECT_EQ(state.device.identity, kIdentityDravik);
    EXPECT_EQ(state.model, kModelDravik);
    EXPECT_EQ(state.outPort, m_rig.PortName());
    _TvMIDI_DEVICE record;
    EXPECT_TRUE(m_worker->GetSelectedDevice(record));

    m_rig.Simulator().SetRecords(DistinctSettings());
    std::optional<TvStatus> read;
    m_worker->ReadSettings([&](TvStatus status) { read = status; });
    ASSERT_TRUE(DeliverUntil([&] { return read.has_value(); }));
    EXPECT_EQ(*read, kTvOK);
    EXPECT_TRUE(SettingsEqual(m_settings.Snapshot(), DistinctSettings()));
}

// While one write is under way, later edits wait: a newer one of the same control takes the
// older one's place in the order (it ends as superseded), writes of other controls and a bulk
// write keep theirs, and every request hears its outcome once.
TEST_F(WorkerTest, AWaitingWriteGivesWayToANewerOneOfTheSameControlInItsPlace) {
    Connect();
    std::vector<std::pair<int, TvStatus>> outcomes;
    const auto note = [&](int which) {
        return [&outcomes, which](TvStatus status) { outcomes.push_back({which, status}); };
    };
    m_worker->WriteControl(Channel(1, 0), note(0));
    ASSERT_TRUE(WaitWriting());
    m_worker->WriteControl(Channel(2, 0), note(1));
    m_worker->WriteControl(Channel(1, 1), note(2));
    EXPECT_TRUE(m_worker->IsWriteQueued(1));
    m_worker->WriteControl(Channel(3, 0), note(3));
    m_worker->WriteControl(Channel(1, 2), note(4));
    m_worker->WriteAllControls(DistinctSettings(), note(5));
    // After the bulk write: waits for it, never goes before it.
    m_worker->WriteControl(Channel(1, 3), note(6));
    m_worker->WriteControl(Channel(1, 4), note(7));
    ASSERT_TRUE(DeliverUntil([&] { return outcomes.size() == 8 && !m_worker->IsBusy(); }));

    const std::vector<ControlRecord> sent = WritesReceived();
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> expected = {
        {1, 0}, {2, 0}, {1, 2}, {3, 0}, {1, 4}};
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].control, expected[i].first);
        EXPECT_EQ(sent[i].channel, expected[i].second);
    }
    EXPECT_EQ(m_rig.Received(QSTProtocol::kFnWrite).size(), 6u) << "five single writes, one bulk";
    for (const auto& [which, status] : outcomes) {
        SCOPED_TRACE(which);
        const bool replaced = which == 2 || which == 6;
        EXPECT_EQ(status, replaced ? kQSTWriteSuperseded : kTvOK);
    }
    EXPECT_EQ(m_worker->GetSupersededCount(), 2u);
    EXPECT_TRUE(RecordsEqual(m_rig.Simulator().Records()[1], Channel(1, 4)));
}

// Twenty quick edits of one control: the one under way, then the last; the controller ends with
// the last value.
TEST_F(WorkerTest, TwentyQuickEditsOfOneControlSendTwoWrites) {
    Connect();
    int outcomes = 0, superseded = 0;
    for (std::uint8_t value = 0; value < 20; ++value) {
        m_worker->WriteControl(Channel(5, value % 16), [&](TvStatus status) {
            ++outcomes;
            superseded += status == kQSTWriteSuperseded;
        });
        if (value == 0) {
            ASSERT_TRUE(WaitWriting());
        }
    }
    ASSERT_TRUE(DeliverUntil([&] { return outcomes == 20 && !m_worker->IsBusy(); }));
    EXPECT_EQ(WritesReceived().size(), 2u);
    EXPECT_EQ(superseded, 18);
    EXPECT_EQ(m_rig.Simulator().Records()[5].channel, 19 % 16);
}

TEST_F(WorkerTest, ALostControllerFailsItsWriteAndTheNextFindNoController) {
    Connect();
    ASSERT_EQ(m_rig.Link().SetDisappeared(true), kTvOK);
    std::vector<TvStatus> outcomes;
    m_worker->WriteControl(Channel(4, 3), [&](TvStatus status) { outcomes.push_back(status); });
    m_worker->WriteControl(Channel(5, 3), [&](TvStatus status) { outcomes.push_back(status); });
    ASSERT_TRUE(DeliverUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes[0], kQSTErrControllerLost);
    EXPECT_EQ(outcomes[1], kQSTErrNoController);
    EXPECT_FALSE(m_worker->IsDevicePresent());

    // Plugged back in, the last ports find it again.
    ASSERT_EQ(m_rig.Link().SetDisappeared(false), kTvOK);
    std::optional<TvStatus> found;
    Link::Search search;
    search.lastPorts = true;
    m_worker->Find(search, [&](TvStatus status) { found = status; });
    ASSERT_TRUE(DeliverUntil([&] { return found.has_value(); }));
    EXPECT_EQ(*found, kTvOK);
}

// Outcomes that could not be announced (the event queue was full) are announced again.
TEST_F(WorkerTest, AnOutcomeTheListenerCouldNotTakeIsToldAgain) {
    Connect();
    m_listener.RefuseNext(3);
    const int before = m_listener.Told();
    std::optional<TvStatus> read;
    m_worker->ReadSettings([&](TvStatus status) { read = status; });
    // Delivered only when told, as the user-interface thread does.
    while (!read) {
        ASSERT_TRUE(m_listener.WaitTold(std::chrono::seconds(10)));
        m_worker->DeliverResults();
    }
    EXPECT_EQ(*read, kTvOK);
    EXPECT_GE(m_listener.Told() - before, 4);
}

// Five resumes in a row after a sleep: each is handed over at once, the worker takes the MIDI
// system back after its pause, and a shutdown during a pause ends it without waiting it out.
TEST_F(WorkerTest, ResumesWaitOnTheWorkerAndShutdownCutsThePauseShort) {
    Connect();
    bool suspended = false;
    m_worker->Suspend([&](TvStatus) { suspended = true; });
    ASSERT_TRUE(DeliverUntil([&] { return suspended; }));
    EXPECT_FALSE(m_worker->IsDevicePresent());

    std::vector<TvStatus> resumed;
    const auto start = Clock::now();
    for (int i = 0; i < 5; ++i)
        m_worker->Resume(20, [&](TvStatus status) { resumed.push_back(status); });
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100)) << "handed over, not waited";
    ASSERT_TRUE(DeliverUntil([&] { return resumed.size() == 5; }));
    for (TvStatus status : resumed)
        EXPECT_EQ(status, kTvOK);
    Connect();

    m_worker->Resume(60000, [](TvStatus) { ADD_FAILURE() << "dropped at shutdown"; });
    ASSERT_TRUE(
        DeliverUntil([&] { return m_worker->GetProgress().activity == Link::Activity::kWaking; }));
    m_worker->Shutdown();
    m_worker->DeliverResults();
    EXPECT_FALSE(m_connection.IsDevicePresent());
}

// A controller that refuses every write would repeat it 25 times; a shutdown ends that after
// the attempt under way.
TEST_F(WorkerTest, ShutdownEndsAWriteTheControllerKeepsRefusing) {
    Connect();
    m_rig.Simulator().FailNextWrites(1000);
    m_worker->WriteControl(Channel(2, 9), [](TvStatus) {});
    ASSERT_TRUE(WaitWriting(2));
    m_worker->Shutdown();
    EXPECT_LT(m_rig.Received(QSTProtocol::kFnWrite).size(), 25u);
}

} // namespace
