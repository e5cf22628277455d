// Costs of handing work between threads: posting and draining application events, the
// event wake-up between two threads, and starting plus collecting a managed thread.
#include <benchmark/benchmark.h>

#include <thread>

#include "app/QSTUtilityAppEvents.h"
#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityEventQueue.h"
#include "support/TvEvent.h"
#include "support/TvThreadManager.h"

namespace {

void BM_QueuePushPop(benchmark::State& state) {
    QSTUtilityEventQueue queue;
    TvStringEx path("/home/user/Documents/Tavrin/QST/Presets/Live set.qst");
    const TvAppEvent plain(kQSTAppEventSettingsReceived);
    const TvAppEvent withPath(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &path);
    const TvAppEvent& event = state.range(0) ? withPath : plain;
    TvAppEvent out;
    for (auto _ : state) {
        queue.Push(event);
        queue.Pop(&out);
    }
    state.SetLabel(state.range(0) ? "with path" : "no texts");
}
BENCHMARK(BM_QueuePushPop)->Arg(0)->Arg(1);

// A burst of 1000 posts, then one drain that dispatches them all.
void BM_ShellPostThenDrain(benchmark::State& state) {
    QSTUtilityAppShell shell;
    const TvAppEvent event(kQSTAppEventMenuCommand, 99);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            shell.PostEvent(event);
        shell.DrainEvents();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ShellPostThenDrain);

// Several threads post into one queue while a consumer keeps it from filling.
void BM_QueueContendedPush(benchmark::State& state) {
    static QSTUtilityEventQueue* queue = nullptr;
    static std::thread consumer;
    static std::atomic<bool> stop{false};
    if (state.thread_index() == 0) {
        queue = new QSTUtilityEventQueue;
        stop = false;
        consumer = std::thread([] {
            TvAppEvent out;
            while (!stop)
                if (!queue->Pop(&out))
                    std::this_thread::yield();
        });
    }
    const TvAppEvent event(kQSTAppEventSettingsReceived);
    for (auto _ : state)
        while (!queue->Push(event))
            std::this_thread::yield();
    if (state.thread_index() == 0) {
        stop = true;
        consumer.join();
        delete queue;
    }
}
BENCHMARK(BM_QueueContendedPush)->Threads(1)->Threads(4)->UseRealTime();

// One round trip: set an auto-reset event that another thread waits on, wait for its answer.
void BM_EventPingPong(benchmark::State& state) {
    TvEvent ping, pong;
    ping.Create(false, true);
    pong.Create(false, true);
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        while (true) {
            ping.Wait(kTvWaitInfinite);
            if (stop)
                break;
            pong.Set();
        }
    });
    for (auto _ : state) {
        ping.Set();
        pong.Wait(kTvWaitInfinite);
    }
    stop = true;
    ping.Set();
    partner.join();
}
BENCHMARK(BM_EventPingPong)->UseRealTime();

TvStatus Nothing(std::uintptr_t) {
    return 0;
}

void BM_StartAndWaitThread(benchmark::State& state) {
    TvThreadManager& manager = TvThreadManager::Get();
    for (auto _ : state) {
        std::uint32_t number = 0;
        if (manager.StartThread(Nothing, 0, &number) == kTvOK)
            benchmark::DoNotOptimize(manager.WaitThread(number, kTvWaitInfinite));
    }
}
BENCHMARK(BM_StartAndWaitThread)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
