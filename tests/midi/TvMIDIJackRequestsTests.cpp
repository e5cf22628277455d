// qst:tsan
// The bound on requests to the JACK server, without a server: a request that never answers
// leaves the caller after the limit, later requests are refused at once, and the abandoned
// request may still finish after its owner is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "common/WaitUntil.h"
#include "midi/jack/TvMIDIJackRequests.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(TvMIDIJackRequests, AnsweredRequestsRunInOrderOnTheirOwnThread) {
    TvMIDIJackRequests requests;
    auto order = std::make_shared<std::vector<int>>();
    auto thread = std::make_shared<std::thread::id>();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(requests.Run([order, thread, i] {
            order->push_back(i);
            *thread = std::this_thread::get_id();
        }));
    EXPECT_EQ(*order, (std::vector<int>{0, 1, 2}));
    EXPECT_NE(*thread, std::this_thread::get_id());
    EXPECT_FALSE(requests.ServerFrozen());
}

TEST(TvMIDIJackRequests, AnUnansweredRequestFreezesThemAndMayFinishAfterTheOwnerIsGone) {
    auto release = std::make_shared<std::promise<void>>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        TvMIDIJackRequests requests;
        const auto start = Clock::now();
        std::shared_future<void> released = release->get_future().share();
        EXPECT_FALSE(requests.Run([released, finished] {
            released.wait(); // a server that does not answer
            *finished = true;
        }));
        EXPECT_GE(Clock::now() - start, TvMIDIJackRequests::kAnswerLimit);
        EXPECT_TRUE(requests.ServerFrozen());

        bool ran = false;
        const auto refused = Clock::now();
        EXPECT_FALSE(requests.Run([&ran] { ran = true; }));
        EXPECT_LT(Clock::now() - refused, TvMIDIJackRequests::kAnswerLimit);
        EXPECT_FALSE(ran);
    }
    // The server answers late: the request ends on its abandoned thread.
    release->set_value();
    EXPECT_TRUE(WaitUntil([&] { return finished->load(); }));
}

} // namespace
