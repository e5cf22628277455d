// qst:tsan
// Work away from the user-interface thread: it runs on a thread of its own, its outcome comes
// back only in Deliver on the caller's thread, and one stopped or outlived never calls back.
#include "app/QSTUtilityBackgroundWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/WaitUntil.h"

namespace {

TEST(BackgroundWork, RunsAwayAndDeliversOnTheCallersThread) {
    std::atomic<int> notices{0};
    QSTUtilityBackgroundWork background([&] { ++notices; });
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id worker;
    std::thread::id deliveredOn;
    TvStatus delivered = kTvOK;
    background.Run(
        [&] {
            worker = std::this_thread::get_id();
            return TvStatus{-5};
        },
        [&](TvStatus status) {
            deliveredOn = std::this_thread::get_id();
            delivered = status;
        });
    ASSERT_TRUE(WaitUntil([&] { return notices.load() == 1; }));
    background.Deliver();
    EXPECT_NE(worker, caller);
    EXPECT_EQ(deliveredOn, caller);
    EXPECT_EQ(delivered, -5);
    // Delivered once: a second wake-up finds nothing.
    delivered = kTvOK;
    background.Deliver();
    EXPECT_EQ(delivered, kTvOK);
}

TEST(BackgroundWork, NothingIsDeliveredBeforeTheWorkEndsOrAfterAStop) {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    QSTUtilityBackgroundWork background({});
    int calls = 0;
    background.Run(
        [&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return release; });
            return kTvOK;
        },
        [&](TvStatus) { ++calls; });
    background.Deliver();
    EXPECT_EQ(calls, 0) << "the work has not ended";
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    background.Stop();
    background.Deliver();
    EXPECT_EQ(calls, 0) << "a stopped work's outcome is dropped";

    // A second piece while the first is under way: the first is waited for and delivered.
    std::vector<int> order;
    background.Run([] { return kTvOK; }, [&](TvStatus) { order.push_back(1); });
    background.Run([] { return kTvOK; }, [&](TvStatus) { order.push_back(2); });
    ASSERT_TRUE(WaitUntil([&] {
        background.Deliver();
        return order.size() == 2;
    }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

} // namespace
