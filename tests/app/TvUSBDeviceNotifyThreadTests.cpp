// qst:tsan
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/TvUSBDeviceNotify.h"
#include "common/WaitUntil.h"

namespace {

// A monitor whose notices the test injects; Run blocks until woken, as the real one does.
class FakeMonitor final : public ITvUSBDeviceMonitor {
public:
    // State shared by the test and the monitor through a shared_ptr, so the test can still read it
    // after the notifier has been destroyed. One condition variable serves both directions, Run
    // waiting for notices and a test waiting for a close, hence notify_all everywhere.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::array<std::uint32_t, 3>> pending;
        bool woken = false;
        bool running = false;
        int opens = 0;
        int closes = 0;
        TvStatus openStatus = kTvOK;
    };
    explicit FakeMonitor(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    TvStatus Open() override {
        // Slow on purpose, so that a Start that returned before this would be seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->opens;
        // A wake left over from the last run would otherwise end the next Run before it delivered
        // anything.
        m_shared->woken = false;
        return m_shared->openStatus;
    }
    void Run(ITvUSBDeviceHandler& handler) override {
        std::unique_lock lock(m_shared->mutex);
        m_shared->running = true;
        m_shared->changed.notify_all();
        for (;;) {
            // The predicate also catches a notice or a wake that came before this wait began, so
            // neither is lost.
            m_shared->changed.wait(lock,
                                   [&] { return m_shared->woken || !m_shared->pending.empty(); });
            // A wake wins over queued notices: they stay in pending undelivered.
            if (m_shared->woken)
                break;
            auto notice = m_shared->pending.front();
            m_shared->pending.erase(m_shared->pending.begin());
            // The handler runs unlocked, so Inject and Wake can get the mutex even while a
            // callback blocks.
            lock.unlock();
            handler.OnUSBDeviceChange(notice[0], static_cast<std::uint16_t>(notice[1]),
                                      static_cast<std::uint16_t>(notice[2]));
            lock.lock();
        }
        m_shared->running = false;
    }
    void Wake() override {
        std::lock_guard lock(m_shared->mutex);
        m_shared->woken = true;
        m_shared->changed.notify_all();
    }
    void Close() override {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->closes;
        m_shared->changed.notify_all();
    }

private:
    std::shared_ptr<Shared> m_shared;
};

struct Notice {
    std::uint32_t kind;
    std::uint16_t vendorId, productId;
    // Part of the comparison, so a test also proves that the pointer given to Start reached the
    // callback.
    void* context;
    bool operator==(const Notice&) const = default;
};

struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Notice> notices;
};

// Runs on the listening thread while the test reads the log, hence the lock. The context must be a
// Log.
void Record(std::uint32_t kind, std::uint16_t vendorId, std::uint16_t productId, void* context) {
    auto* log = static_cast<Log*>(context);
    std::lock_guard lock(log->mutex);
    log->notices.push_back({kind, vendorId, productId, context});
    log->changed.notify_all();
}

class TvUSBDeviceNotifyThreadTest : public ::testing::Test {
protected:
    void Inject(std::uint32_t kind, std::uint16_t vendorId, std::uint16_t productId) {
        std::lock_guard lock(m_shared->mutex);
        m_shared->pending.push_back({kind, vendorId, productId});
        m_shared->changed.notify_all();
    }
    // False if fewer than count notices came within 10 s. More than count also passes, so exact
    // contents need a comparison afterwards.
    bool WaitForNotices(std::size_t count) {
        std::unique_lock lock(m_log.mutex);
        return m_log.changed.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return m_log.notices.size() >= count; });
    }

    // Must stay declared before m_notify, whose initialiser hands it to the monitor.
    std::shared_ptr<FakeMonitor::Shared> m_shared = std::make_shared<FakeMonitor::Shared>();
    TvUSBDeviceNotify m_notify{std::make_unique<FakeMonitor>(m_shared)};
    Log m_log;
};

TEST_F(TvUSBDeviceNotifyThreadTest, StartWaitsUntilReadyAndNoticesReachTheCallback) {
    ASSERT_EQ(m_notify.Start(Record, &m_log), kTvOK);
    {
        std::lock_guard lock(m_shared->mutex);
        // Open counts only after its sleep, so a Start that did not wait for it would show 0 here.
        EXPECT_EQ(m_shared->opens, 1);
    }
    EXPECT_TRUE(m_notify.IsRunning());
    Inject(kTvUSBDeviceArrival, 0x0E41, 0x5056);
    Inject(3, 0x0E41, 0x5056); // not a kind of ours: no callback
    Inject(kTvUSBDeviceRemoval, 0x046D, 0xC52B);
    // Run delivers in order, so once the removal is logged, kind 3 has been dealt with. Had it
    // been passed on, it would stand second in the log and the comparison below would fail.
    ASSERT_TRUE(WaitForNotices(2));
    EXPECT_EQ(m_notify.Stop(), kTvOK);
    EXPECT_EQ(m_log.notices,
              (std::vector<Notice>{{1, 0x0E41, 0x5056, &m_log}, {2, 0x046D, 0xC52B, &m_log}}));
}

TEST_F(TvUSBDeviceNotifyThreadTest, StopEndsTheThreadAndStartRunsAgain) {
    ASSERT_EQ(m_notify.Start(Record, &m_log), kTvOK);
    m_notify.Stop();
    {
        std::lock_guard lock(m_shared->mutex);
        EXPECT_EQ(m_shared->closes, 1); // the thread ran to its end before Stop returned
        EXPECT_FALSE(m_shared->running);
    }
    EXPECT_FALSE(m_notify.IsRunning());
    EXPECT_EQ(m_notify.Stop(), kTvOK); // stopping twice is harmless

    ASSERT_EQ(m_notify.Start(Record, &m_log), kTvOK);
    ASSERT_EQ(m_notify.Start(Record, &m_log), kTvOK); // a running listener is stopped first
    Inject(kTvUSBDeviceArrival, 1, 2);
    ASSERT_TRUE(WaitForNotices(1));
    m_notify.Stop();
    std::lock_guard lock(m_shared->mutex);
    // One Start before the first Stop and two after it. The last Start had to close the run before
    // it, so closes equal opens.
    EXPECT_EQ(m_shared->opens, 3);
    EXPECT_EQ(m_shared->closes, 3);
}

TEST_F(TvUSBDeviceNotifyThreadTest, MonitorThatCannotOpen) {
    // Set before Start, while no other thread can be reading it.
    m_shared->openStatus = kTvErrAccessDenied;
    EXPECT_EQ(m_notify.Start(Record, &m_log), kTvErrAccessDenied);
    EXPECT_FALSE(m_notify.IsRunning());
}

TEST_F(TvUSBDeviceNotifyThreadTest, HandlerInterface) {
    struct Handler : ITvUSBDeviceHandler {
        // Atomic because the listening thread counts while the test polls without a lock.
        std::atomic<int> calls{0};
        void OnUSBDeviceChange(std::uint32_t kind, std::uint16_t vendorId,
                               std::uint16_t productId) override {
            if (kind == 2 && vendorId == 0x0E41 && productId == 0x5055)
                ++calls;
        }
    } handler;
    ASSERT_EQ(m_notify.Start(handler), kTvOK);
    Inject(kTvUSBDeviceRemoval, 0x0E41, 0x5055);
    EXPECT_TRUE(WaitUntil([&] { return handler.calls > 0; }));
    m_notify.Stop();
    // Read again after Stop, so a second delivery of the same notice would show.
    EXPECT_EQ(handler.calls, 1);
}

// Covers a Stop that times out while the callback blocks: the notifier may go away, but the thread
// still returns into the monitor's Run and must find it alive.
TEST_F(TvUSBDeviceNotifyThreadTest, AThreadLeftInTheCallbackByStopKeepsItsMonitor) {
    struct Stuck {
        std::mutex mutex;
        std::condition_variable changed;
        int calls = 0;
        bool released = false;
    } stuck;
    auto waitInCallback = [](std::uint32_t, std::uint16_t, std::uint16_t, void* context) {
        auto* s = static_cast<Stuck*>(context);
        std::unique_lock lock(s->mutex);
        // Counted before blocking, which tells the test that the thread is inside the callback.
        ++s->calls;
        s->changed.notify_all();
        s->changed.wait(lock, [&] { return s->released; });
    };
    // Separate from the fixture's notifier because this one is destroyed midway. The fixture's is
    // never started here, so the open and close counts belong to this one.
    auto notify = std::make_unique<TvUSBDeviceNotify>(std::make_unique<FakeMonitor>(m_shared));
    notify->SetStopTimeout(50);
    ASSERT_EQ(notify->Start(waitInCallback, &stuck), kTvOK);
    Inject(kTvUSBDeviceArrival, 1, 2);
    {
        // Without this wait, Stop could catch the thread still idle in Run and end it normally,
        // leaving nothing stuck.
        std::unique_lock lock(stuck.mutex);
        ASSERT_TRUE(stuck.changed.wait_for(lock, std::chrono::seconds(10),
                                           [&] { return stuck.calls == 1; }));
    }
    notify->Stop(); // gives up on the thread
    EXPECT_FALSE(notify->IsRunning());
    EXPECT_EQ(notify->Start(Record, &m_log), kTvErrTimeout); // the monitor is still in use
    // Queued while the thread is blocked. Once released, Run sees the wake first and leaves this
    // notice alone, which is why calls is still 1 at the end.
    Inject(kTvUSBDeviceRemoval, 3, 4);
    notify.reset();
    {
        std::lock_guard lock(stuck.mutex);
        stuck.released = true;
        stuck.changed.notify_all();
    }
    // The thread goes on with the monitor it kept and closes it.
    std::unique_lock lock(m_shared->mutex);
    // Close comes after Run has returned, so from here on the thread no longer uses the local
    // stuck.
    ASSERT_TRUE(m_shared->changed.wait_for(lock, std::chrono::seconds(10),
                                           [&] { return m_shared->closes == 1; }));
    std::lock_guard stuckLock(stuck.mutex);
    EXPECT_EQ(stuck.calls, 1);
}

} // namespace
