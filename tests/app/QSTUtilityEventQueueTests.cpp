// qst:tsan
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/IQSTUtilityEditorView.h"
#include "app/IQSTUtilityMainWindow.h"
#include "app/IQSTUtilityWakeUp.h"
#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityEventQueue.h"
#include "app/QSTUtilityPortWakeUp.h"
#include "app/support/FakeProgramWindow.h"
#include "support/TvSleep.h"
#include "xg/XGPostLink.h"
#include "xg/XGWindowPortTest.h"

namespace {

// Carries the producer in A and its running number in B, so a consumer can check the order for
// each producer separately.
TvAppEvent Numbered(std::int32_t producer, std::int32_t sequence) {
    return TvAppEvent(100, producer, sequence);
}

// The ring has 1024 positions but holds at most 1023 events. A refused push must leave both the
// count and the stored events unchanged.
TEST(QSTUtilityEventQueue, HoldsAtMost1023AndAcceptsAgainAfterATake) {
    QSTUtilityEventQueue queue;
    EXPECT_EQ(queue.GetCount(), 0u);
    TvAppEvent out;
    EXPECT_FALSE(queue.Pop(&out));
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE(queue.Push(Numbered(0, i))) << i;
    EXPECT_EQ(queue.GetCount(), 1023u);
    EXPECT_FALSE(queue.Push(Numbered(0, 1023))) << "the 1024th is refused";
    EXPECT_EQ(queue.GetCount(), 1023u);

    ASSERT_TRUE(queue.Pop(&out));
    EXPECT_EQ(out.GetB(), 0) << "oldest first";
    // The number refused before is pushed again. With 0 taken out, the queue now holds 1 to 1023
    // without a gap, which the loop below checks.
    EXPECT_TRUE(queue.Push(Numbered(0, 1023)));
    for (int i = 1; i <= 1023; ++i) {
        ASSERT_TRUE(queue.Pop(&out));
        EXPECT_EQ(out.GetB(), i);
    }
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_FALSE(queue.Pop(&out));
}

TEST(QSTUtilityEventQueue, CountAfterTheWriteIndexWrappedBelowTheReadIndex) {
    QSTUtilityEventQueue queue;
    TvAppEvent out;
    // Filling and emptying moves both indexes to 1000 and leaves the queue empty, close to the end
    // of the ring.
    for (int i = 0; i < 1000; ++i)
        queue.Push(Numbered(0, i));
    for (int i = 0; i < 1000; ++i)
        queue.Pop(&out);
    EXPECT_EQ(queue.GetCount(), 0u);
    // read starts at 1000; write wraps to 6: 1024 - 1000 + 6.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(queue.Push(Numbered(0, i)));
    // The plain difference would be 6 - 1000 = -994; adding the 1024 slots gives 30.
    EXPECT_EQ(queue.GetCount(), 30u);
    // Events 0 to 23 lie in slots 1000 to 1023 and 24 to 29 in slots 0 to 5, so reading them in
    // order crosses the end of the ring.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(queue.Pop(&out));
        EXPECT_EQ(out.GetB(), i);
    }
}

TEST(QSTUtilityEventQueue, SlotsKeepNoTextsOfEarlierEvents) {
    QSTUtilityEventQueue queue;
    TvStringEx path("/a/long/path.qst");
    queue.Push(TvAppEvent(4, 0, 0, 0, 0, 0, 0, 0, &path));
    TvAppEvent out;
    queue.Pop(&out);
    // Go once round the ring so the same slot is used again by an event without texts.
    for (int i = 0; i < QSTUtilityEventQueue::kSlots; ++i) {
        queue.Push(Numbered(0, i));
        queue.Pop(&out);
    }
    // The first event used slot 0, and the last of the 1024 rounds comes back to it. A text left
    // in that slot, or in the reused output event, would show up here.
    EXPECT_EQ(out.GetS1(), nullptr);
}

// Several producers push while one consumer pops: nothing is lost, duplicated or reordered
// per producer, whether the ring runs full or not.
TEST(QSTUtilityEventQueue, ProducersAndAConsumer) {
    constexpr int kProducers = 4;
    // Together 20000 events, far more than the ring holds, so producers may find it full and have
    // to try again.
    constexpr int kPerProducer = 5000;
    QSTUtilityEventQueue queue;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&queue, p] {
            // A refused event is offered again until it is accepted, so the consumer can count on
            // receiving every number.
            for (int i = 0; i < kPerProducer; ++i)
                while (!queue.Push(Numbered(p, i)))
                    std::this_thread::yield();
        });
    // The number expected next from each producer. Only the consuming thread touches it, so it
    // needs no lock.
    std::vector<int> next(kProducers, 0);
    int received = 0;
    while (received < kProducers * kPerProducer) {
        TvAppEvent event;
        // An empty queue does not mean the end, since producers may still be running; the loop
        // ends on the number received.
        if (!queue.Pop(&event)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(event.GetB(), next[event.GetA()]) << "producer " << event.GetA();
        ++next[event.GetA()];
        ++received;
    }
    for (auto& t : producers)
        t.join();
    EXPECT_EQ(queue.GetCount(), 0u);
}

// The shell end to end: threads post, each successful post wakes the user-interface thread,
// which drains; every queued event is dispatched exactly once.
class CountingWakeUp : public IQSTUtilityWakeUp {
public:
    void WakeUp() override { ++wakeUps; }
    // Atomic because posting threads raise it while the draining thread reads it.
    std::atomic<int> wakeUps{0};
};

class RecordingView : public IQSTUtilityEditorView {
public:
    void RefreshRow(const ControlRecord&) override {}
    void OnAppEvent(const TvAppEvent& event) override { seen.push_back(event.GetA()); }
    // A plain vector is enough: events are dispatched on the draining thread, not on the posting
    // ones.
    std::vector<int> seen;
};

TEST(QSTUtilityAppShellQueue, PostingFromThreadsWhileTheInterfaceThreadDrains) {
    QSTUtilityAppShell shell;
    CountingWakeUp wakeUp;
    RecordingView view;
    FakeProgramWindow window(&view);
    shell.SetWakeUp(&wakeUp);
    shell.SetMainWindow(&window);

    constexpr int kPosters = 4;
    constexpr int kPerPoster = 2000;
    // Posts refused by a full queue are not repeated, so the totals are compared with this count
    // and not with 4 * 2000.
    std::atomic<int> accepted{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&] {
            for (int i = 0; i < kPerPoster; ++i)
                if (shell.PostEvent(TvAppEvent(200, 1)))
                    ++accepted;
        });
    // Joining on a thread of its own leaves the test's thread free to drain while the posters
    // still run.
    std::thread joiner([&] {
        for (auto& t : posters)
            t.join();
        done = true;
    });
    int handledWakeUps = 0;
    // The flag has to be read first. Once it is true all posters have ended and the wake-up count
    // is final, so the comparison after it cannot miss a late one.
    while (!done || handledWakeUps < wakeUp.wakeUps) {
        if (handledWakeUps < wakeUp.wakeUps) {
            ++handledWakeUps;
            shell.OnMessage(QSTUtilityAppShell::kMsgEventsWaiting, 0, 0);
        } else {
            std::this_thread::yield();
        }
    }
    joiner.join();
    EXPECT_EQ(wakeUp.wakeUps, accepted.load()) << "one wake-up per queued event";
    EXPECT_EQ(static_cast<int>(view.seen.size()), accepted.load());
    EXPECT_EQ(shell.GetWaitingEventCount(), 0u);
}

// The real wake-up path: posts from another thread become port messages, which reach the
// shell's OnMessage on the test's (user-interface) thread and drain the queue there.
TEST(QSTUtilityAppShellQueue, WakeUpThroughTheWindowPort) {
    XGWindowPortTest port(100, 100);
    QSTUtilityAppShell shell;
    QSTUtilityPortWakeUp wakeUp(port);
    RecordingView view;
    FakeProgramWindow window(&view);
    // Links the chain: the wake-up posts to the port, the port hands its messages to the shell,
    // and the shell dispatches to the window's view.
    port.SetMessageHandler(&shell, 0);
    shell.SetWakeUp(&wakeUp);
    shell.SetMainWindow(&window);

    std::thread poster([&] {
        for (int i = 0; i < 50; ++i)
            shell.PostEvent(TvAppEvent(300, i));
    });
    // Joined before the check, so all 50 posts are done and still nothing has been dispatched.
    poster.join();
    EXPECT_TRUE(view.seen.empty()) << "nothing runs on the posting thread";
    EXPECT_EQ(port.DeliverPostedMessages(), 50u);
    ASSERT_EQ(view.seen.size(), 50u);
    EXPECT_EQ(view.seen.front(), 0);
    EXPECT_EQ(view.seen.back(), 49);
}

// A MIDI or USB thread may post after the window and its port are gone: the wake-up holds only
// the port's post link, which then refuses.
TEST(QSTUtilityAppShellQueue, WakeUpAfterThePortHasGoneTouchesNothing) {
    auto port = std::make_unique<XGWindowPortTest>(100, 100);
    QSTUtilityAppShell shell;
    QSTUtilityPortWakeUp wakeUp(*port);
    // Taken while the port exists; the shared pointer keeps the link usable after the port is
    // destroyed.
    std::shared_ptr<XGPostLink> link = port->GetPostLink();
    port->SetMessageHandler(&shell, 0);
    shell.SetWakeUp(&wakeUp);
    port.reset();
    EXPECT_FALSE(link->Post(QSTUtilityAppShell::kMsgEventsWaiting, 0));
    // The post goes through the wake-up, whose port is already destroyed. The event is queued all
    // the same, and no message arrives to have it drained.
    std::thread poster([&] { shell.PostEvent(TvAppEvent(300, 1)); });
    poster.join();
    EXPECT_EQ(shell.GetWaitingEventCount(), 1u) << "the event stays queued for nobody";
}

} // namespace
