// qst:tsan
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/PrivateRuntimeFolder.h"
#include "common/ThreadProbe.h"
#include "common/WaitUntil.h"
#include "support/TvCriticalSection.h"
#include "support/TvCriticalSectionLock.h"
#include "support/TvEvent.h"
#include "support/TvSemaphore.h"
#include "support/TvSleep.h"
#include "support/TvThreadManager.h"

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Polls a condition that another thread makes true.
template <class Pred> bool Eventually(Pred pred) {
    return WaitUntil(pred);
}

// The names in a folder ("." and ".." left out).
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, just like an empty folder. readdir
    // promises no order.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

// ---- Critical section ----

TEST(TvCriticalSection, OwnerMayEnterAgainAndOthersAreExcluded) {
    TvCriticalSection section;
    // A plain int, so the section alone protects it. If two threads got in together, increments
    // could be lost and the total would fall short of 4 * 2000 = 8000.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                TvCriticalSectionLock outer(section);
                TvCriticalSectionLock inner(section); // recursive: must not deadlock
                ++counter;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 8000);
}

// ---- Event ----

TEST(TvEvent, NeverCreatedReportsFalse) {
    TvEvent event;
    EXPECT_FALSE(event.Set());
    EXPECT_FALSE(event.Reset());
    EXPECT_FALSE(event.Wait(0));
    EXPECT_FALSE(event.Wait(10));
}

// Waits with timeout 0 show the state without blocking. With auto reset a successful wait uses up
// the signal, so an event created set gives true, then false. With manual reset the signal stays
// and both waits succeed.
TEST(TvEvent, InitialStateAndResetModes) {
    struct Case {
        const char* name;
        bool initial, autoReset;
        bool firstWait, secondWait;
    };
    const Case kCases[] = {
        {"manual, set", true, false, true, true},
        {"manual, clear", false, false, false, false},
        {"auto, set", true, true, true, false},
        {"auto, clear", false, true, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TvEvent event;
        ASSERT_TRUE(event.Create(c.initial, c.autoReset));
        EXPECT_EQ(event.Wait(0), c.firstWait);
        EXPECT_EQ(event.Wait(0), c.secondWait);
        // Set followed by Reset leaves the event clear in both modes, whatever the two waits above
        // did.
        EXPECT_TRUE(event.Set());
        EXPECT_TRUE(event.Reset());
        EXPECT_FALSE(event.Wait(0));
    }
}

TEST(TvEvent, WaitTimesOutAfterTheTimeout) {
    TvEvent event;
    ASSERT_TRUE(event.Create(false, true));
    const auto start = Clock::now();
    EXPECT_FALSE(event.Wait(60));
    EXPECT_GE(ElapsedMs(start), 55);
}

TEST(TvEvent, AutoResetSetReleasesOneWaiterManualReleasesAll) {
    for (bool autoReset : {true, false}) {
        SCOPED_TRACE(autoReset ? "auto" : "manual");
        TvEvent event;
        ASSERT_TRUE(event.Create(false, autoReset));
        std::atomic<int> released{0};
        std::mutex mutex;
        std::vector<pid_t> ids;
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i)
            waiters.emplace_back([&] {
                {
                    std::lock_guard lock(mutex);
                    ids.push_back(CurrentThreadId());
                }
                if (event.Wait(kTvWaitInfinite))
                    ++released;
            });
        // Set must come after the three threads are asleep. A thread that arrived later could find
        // the event already signalled, which would not show that Set wakes a blocked waiter.
        EXPECT_TRUE(Eventually([&] {
            std::lock_guard lock(mutex);
            return ids.size() == 3 && std::all_of(ids.begin(), ids.end(), IsThreadAsleep);
        })) << "the waiters block";
        event.Set();
        const int expected = autoReset ? 1 : 3;
        EXPECT_TRUE(Eventually([&] { return released == expected; }));
        Sleep(30); // time in which a second waiter would wrongly come through
        EXPECT_EQ(released, expected);
        if (autoReset) {
            // Sets do not add up while the event is still signalled: one at a time.
            event.Set();
            // The second release must be seen before the next Set. If the two Sets merged into one
            // signal, the third waiter would stay blocked and the join below would hang.
            EXPECT_TRUE(Eventually([&] { return released == 2; }));
            event.Set();
        }
        for (auto& t : waiters)
            t.join();
        EXPECT_EQ(released, 3);
    }
}

// ---- Semaphore ----

TEST(TvSemaphore, UnnamedCountsDownAndNeverAboveMaximum) {
    TvSemaphore sem;
    EXPECT_FALSE(sem.Wait(0)) << "not created";
    EXPECT_FALSE(sem.Create(0, nullptr));
    // The semaphore starts full. At 2 a Release fails, two waits bring the count to 0, the third
    // times out, two Releases bring it back to 2, and one more fails again.
    ASSERT_TRUE(sem.Create(2, ""));
    EXPECT_FALSE(sem.Release()) << "already at the maximum";
    EXPECT_TRUE(sem.Wait(0));
    EXPECT_TRUE(sem.Wait(0));
    EXPECT_FALSE(sem.Wait(20));
    EXPECT_TRUE(sem.Release());
    EXPECT_TRUE(sem.Release());
    EXPECT_FALSE(sem.Release());
}

TEST(TvSemaphore, ReleaseFromAnotherThreadWakesAWaiter) {
    TvSemaphore sem;
    ASSERT_TRUE(sem.Create(1, nullptr));
    ASSERT_TRUE(sem.Wait(0));
    // Read here, because inside the lambda CurrentThreadId would give the releaser's own id.
    const pid_t waiter = CurrentThreadId();
    std::thread releaser([&] {
        EXPECT_TRUE(Eventually([&] { return IsThreadAsleep(waiter); })) << "the waiter blocks";
        sem.Release();
    });
    EXPECT_TRUE(sem.Wait(kTvWaitInfinite));
    releaser.join();
}

TEST(TvSemaphore, SystemNameAndLockFileNames) {
    EXPECT_EQ(TvSemaphore::SystemName("QSTUtilityMutex"), "Global\\QSTUtilityMutex");
    // The prefix before the name has 7 characters and the name is cut to 248, so 300 letters give
    // 255 in total.
    EXPECT_EQ(TvSemaphore::SystemName(std::string(300, 'n')).size(), 7u + 248u);

    struct Case {
        const char* name;
        std::string systemName;
        int slot;
        std::string file;
    };
    // Backslash, slash and dot become % and two hex digits, so a name cannot act as a path. Slot 0
    // adds nothing, while slot 1 adds .1 before .lock. As a dot in the name turns into %2E, the
    // name a.1 at slot 0 gives a%2E1.lock and cannot clash with a.1.lock, the file for slot 1 of
    // a.
    const Case kCases[] = {
        {"plain", "Global\\QSTUtilityMutex", 0, "Global%5CQSTUtilityMutex.lock"},
        {"second slot", "Global\\A", 1, "Global%5CA.1.lock"},
        {"parent folder", "..", 0, "%2E%2E.lock"},
        {"separators", "a/../b", 0, "a%2F%2E%2E%2Fb.lock"},
        {"dot cannot fake a slot", "a.1", 0, "a%2E1.lock"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TvSemaphore::LockFileName(c.systemName, c.slot), c.file);
    }

    // Encoded in full, 200 slashes would take 600 characters, so the file name must be shortened
    // to fit 255. The two names differ in their last character alone, and the shortened forms must
    // still differ, or unrelated semaphores would share a lock file.
    const std::string longA = TvSemaphore::SystemName(std::string(200, '/') + "a");
    const std::string longB = TvSemaphore::SystemName(std::string(200, '/') + "b");
    const std::string fileA = TvSemaphore::LockFileName(longA, 12);
    EXPECT_LE(fileA.size(), 255u);
    EXPECT_EQ(fileA.find('/'), std::string::npos);
    EXPECT_NE(fileA, TvSemaphore::LockFileName(longB, 12));
}

TEST(TvSemaphore, NamedIsSharedByObjectsAndStaysInItsFolder) {
    PrivateRuntimeFolder folder;
    const std::string name = "../../qst-escape/" + std::to_string(getpid());
    TvSemaphore first, second;
    ASSERT_TRUE(first.Create(1, name.c_str()));
    ASSERT_TRUE(second.Create(1, name.c_str()));
    EXPECT_TRUE(first.Wait(0));
    EXPECT_FALSE(second.Wait(0));
    EXPECT_FALSE(second.Wait(30));
    EXPECT_TRUE(first.Release());
    EXPECT_FALSE(first.Release()) << "holds no count";
    EXPECT_TRUE(second.Wait(100));

    const auto entries = Entries(folder.Path());
    // A single entry shows that both objects use the same lock file and that the slashes and dots
    // in the name made no folders here.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], TvSemaphore::LockFileName(TvSemaphore::SystemName(name), 0));
}

TEST(TvSemaphore, NamedCountAboveOne) {
    PrivateRuntimeFolder folder;
    TvSemaphore a, b;
    ASSERT_TRUE(a.Create(2, "pair"));
    ASSERT_TRUE(b.Create(2, "pair"));
    // Each object takes one of the two counts, so both are refused a second one. Once b gives its
    // count back, a can hold both.
    EXPECT_TRUE(a.Wait(0));
    EXPECT_TRUE(b.Wait(0));
    EXPECT_FALSE(a.Wait(0));
    EXPECT_FALSE(b.Wait(0));
    EXPECT_TRUE(b.Release());
    EXPECT_TRUE(a.Wait(0));
}

// The other process takes the semaphore, tells the parent, then dies holding it.
TEST(TvSemaphore, NamedAcrossProcessesAndACrashedHolderDoesNotBlock) {
    PrivateRuntimeFolder folder;
    // The pipes fix the order of steps: the child reports on toParent after trying to take the
    // semaphore, then blocks on toChild until the parent has finished its checks against a living
    // holder.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TvSemaphore held;
        // A failed EXPECT in the child would not reach the parent's test result, so the outcome
        // travels back as one byte.
        char c = held.Create(1, "QSTUtilityMutex") && held.Wait(0) ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        // SIGKILL cannot be caught, so no destructor runs and held is not released by the child's
        // code. If raise failed, _exit would end the child normally and the WIFSIGNALED check in
        // the parent would fail.
        raise(SIGKILL); // no clean-up of any kind
        _exit(0);
    }
    char reply = 0;
    ASSERT_EQ(read(toParent[0], &reply, 1), 1);
    EXPECT_EQ(reply, 'y');

    TvSemaphore mine;
    ASSERT_TRUE(mine.Create(1, "QSTUtilityMutex"));
    EXPECT_FALSE(mine.Wait(0)) << "the other process holds it";
    EXPECT_FALSE(mine.Wait(50));

    const char go = 'k';
    ASSERT_EQ(write(toChild[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(mine.Wait(1000)) << "the dead holder's count came back";
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
}

// ---- Thread manager ----

TvEvent* g_gate = nullptr;
// Gate threads started and not yet out; counted up by StartGateThread before the thread runs.
std::atomic<int> g_inGate{0};

// The count drops after the wait has returned. Once TearDown sees 0, no counted thread will use
// g_gate again, and the pointer can be cleared.
TvStatus WaitForGate(std::uintptr_t result) {
    g_gate->Wait(kTvWaitInfinite);
    --g_inGate;
    return static_cast<TvStatus>(result);
}

TvStatus ReturnParameter(std::uintptr_t parameter) {
    return static_cast<TvStatus>(parameter);
}

class ThreadManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Manual reset, so a single Set lets out all waiting threads and those that come later.
        // With auto reset, TearDown would free just one.
        ASSERT_TRUE(m_gate.Create(false, false));
        g_gate = &m_gate;
    }
    void TearDown() override {
        // Threads a test killed or forgot still wait on the gate: let them out before it goes.
        m_gate.Set();
        EXPECT_TRUE(Eventually([] { return g_inGate == 0; }));
        g_gate = nullptr;
    }
    TvStatus StartGateThread(std::uintptr_t result, std::uint32_t* number) {
        // Counted first, because the new thread may count itself out before StartThread returns.
        // After a failed start no thread will do that, so the count is taken back here; otherwise
        // TearDown would wait for 0 in vain.
        ++g_inGate;
        const TvStatus status = m_manager.StartThread(WaitForGate, result, number);
        if (TvFailed(status))
            --g_inGate;
        return status;
    }
    TvThreadManager& m_manager = TvThreadManager::Get();
    TvEvent m_gate;
};

void StartTwoThreadsAndExitWithTheirNumbers() {
    auto& manager = TvThreadManager::Get();
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    (void)manager.StartThread(ReturnParameter, 0, &first);
    (void)manager.WaitThread(first, kTvWaitInfinite);
    (void)manager.StartThread(ReturnParameter, 0, &second);
    (void)manager.WaitThread(second, kTvWaitInfinite);
    std::exit(first == 1 && second == 2 ? 0 : 1);
}

TEST(TvThreadManagerDeathTest, FirstThreadOfAProcessIsNumberOne) {
    // The check runs in a new process of its own, where no thread was started yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartTwoThreadsAndExitWithTheirNumbers(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ThreadManagerTest, NumbersIncreaseByOne) {
    std::uint32_t a = 0, b = 0;
    ASSERT_EQ(m_manager.StartThread(ReturnParameter, 0, &a), kTvOK);
    ASSERT_EQ(m_manager.WaitThread(a, kTvWaitInfinite), 0);
    ASSERT_EQ(m_manager.StartThread(ReturnParameter, 0, &b), kTvOK);
    EXPECT_EQ(b, a + 1) << "numbers are not reused once forgotten";
    EXPECT_EQ(m_manager.WaitThread(b, kTvWaitInfinite), 0);
}

TEST_F(ThreadManagerTest, WaitReportsTimeoutThenResultThenUnknown) {
    std::uint32_t number = 0;
    // Going through 32 bits turns -42 into 4294967254 without sign extension to a wider parameter.
    // WaitForGate casts it back, and the negative result must arrive unchanged.
    const auto result = static_cast<std::uintptr_t>(static_cast<std::uint32_t>(-42));
    ASSERT_EQ(StartGateThread(result, &number), kTvOK);
    // The gate is shut, so both waits time out and must leave the thread registered. The wait that
    // delivers the result also forgets the thread, hence kTvErrThreadNotFound at the end.
    EXPECT_EQ(m_manager.WaitThread(number, 0), kTvErrTimeout);
    const auto start = Clock::now();
    EXPECT_EQ(m_manager.WaitThread(number, 50), kTvErrTimeout) << "the thread is kept";
    EXPECT_GE(ElapsedMs(start), 45);
    m_gate.Set();
    EXPECT_EQ(m_manager.WaitThread(number, kTvWaitInfinite), -42);
    EXPECT_EQ(m_manager.WaitThread(number, 0), kTvErrThreadNotFound);
}

TEST_F(ThreadManagerTest, UnknownNumbers) {
    for (std::uint32_t number : {0u, 0xFFFFFFF0u}) {
        EXPECT_EQ(m_manager.WaitThread(number, 0), kTvErrThreadNotFound);
        EXPECT_EQ(m_manager.KillThread(number), kTvErrThreadNotFound);
        EXPECT_EQ(m_manager.RemoveThread(number), kTvErrThreadNotFound);
    }
}

TEST_F(ThreadManagerTest, ObjectAndFunctionForms) {
    struct Worker : ITvThreadProc {
        TvStatus ThreadProc(std::uintptr_t parameter) override {
            return static_cast<TvStatus>(parameter * 2);
        }
    } worker;
    std::uint32_t viaObject = 0, viaKind = 0, viaFunction = 0, throwing = 0;
    // Both object forms call worker.ThreadProc, which doubles its parameter: 21 gives 42 and 5
    // gives 10. The worker is a local, so both threads must be waited for before the test returns.
    ASSERT_EQ(m_manager.StartThread(&worker, 21, &viaObject), kTvOK);
    ASSERT_EQ(m_manager.StartThread(TvThreadManager::kThreadObject, &worker, 5, &viaKind), kTvOK);
    ASSERT_EQ(m_manager.StartThread([] { return TvStatus{7}; }, &viaFunction), kTvOK);
    // An exception that left a thread's function would end the whole program, so the manager has
    // to catch it and report kTvErrGeneral.
    ASSERT_EQ(m_manager.StartThread([]() -> TvStatus { throw 1; }, &throwing), kTvOK);
    EXPECT_EQ(m_manager.WaitThread(viaObject, kTvWaitInfinite), 42);
    EXPECT_EQ(m_manager.WaitThread(viaKind, kTvWaitInfinite), 10);
    EXPECT_EQ(m_manager.WaitThread(viaFunction, kTvWaitInfinite), 7);
    EXPECT_EQ(m_manager.WaitThread(throwing, kTvWaitInfinite), kTvErrGeneral);

    std::uint32_t number = 99;
    EXPECT_EQ(m_manager.StartThread(TvThreadFunction{}, 0, &number), kTvErrBadArgument);
    EXPECT_EQ(m_manager.StartThread(ReturnParameter, 0, nullptr), kTvErrBadArgument);
}

TEST_F(ThreadManagerTest, KillForgetsARunningThreadWhichStillFinishes) {
    std::atomic<bool> finished{false};
    std::uint32_t number = 0;
    // This thread does not go through StartGateThread, so g_inGate does not count it and TearDown
    // would not wait for it. The test must see finished become true itself, because the thread
    // refers to that local.
    ASSERT_EQ(m_manager.StartThread(
                  [&] {
                      m_gate.Wait(kTvWaitInfinite);
                      finished = true;
                      return kTvOK;
                  },
                  &number),
              kTvOK);
    const auto start = Clock::now();
    // The shut gate keeps the thread from ending in time. KillThread drops its number but does not
    // stop it, so it can still set finished once the gate opens.
    EXPECT_EQ(m_manager.KillThread(number), kTvErrTimeout);
    EXPECT_GE(ElapsedMs(start), 95) << "waits 100 ms first";
    EXPECT_EQ(m_manager.WaitThread(number, 0), kTvErrThreadNotFound);
    m_gate.Set();
    EXPECT_TRUE(Eventually([&] { return finished.load(); }));

    std::uint32_t quick = 0;
    ASSERT_EQ(m_manager.StartThread(ReturnParameter, 3, &quick), kTvOK);
    // A thread that ends within the waiting time gives kTvOK, not its own result of 3.
    EXPECT_EQ(m_manager.KillThread(quick), kTvOK);
    EXPECT_EQ(m_manager.RemoveThread(quick), kTvErrThreadNotFound);
}

TEST_F(ThreadManagerTest, RemoveForgetsWithoutWaiting) {
    std::uint32_t number = 0;
    ASSERT_EQ(StartGateThread(0, &number), kTvOK);
    const auto start = Clock::now();
    // The thread still waits on the gate when this returns; TearDown lets it out later.
    EXPECT_EQ(m_manager.RemoveThread(number), kTvOK);
    EXPECT_LT(ElapsedMs(start), 1000);
    EXPECT_EQ(m_manager.WaitThread(number, 0), kTvErrThreadNotFound);
}

TEST_F(ThreadManagerTest, ShutdownCollectsFinishedAndKillsRunning) {
    std::uint32_t done = 0, blocked = 0;
    std::atomic<pid_t> doneThread{0};
    ASSERT_EQ(m_manager.StartThread(
                  [&] {
                      doneThread = CurrentThreadId();
                      return TvStatus{1};
                  },
                  &done),
              kTvOK);
    ASSERT_EQ(StartGateThread(0, &blocked), kTvOK);
    // The id is 0 until the thread has run, so that is tested before asking whether the thread has
    // ended.
    EXPECT_TRUE(Eventually([&] { return doneThread != 0 && HasThreadEnded(doneThread); }));
    // One thread has ended with its result uncollected, the other is blocked on the gate. Shutdown
    // must forget both without making the shared manager useless for later tests.
    m_manager.Shutdown();
    EXPECT_EQ(m_manager.WaitThread(done, 0), kTvErrThreadNotFound);
    EXPECT_EQ(m_manager.WaitThread(blocked, 0), kTvErrThreadNotFound);
    std::uint32_t after = 0;
    ASSERT_EQ(m_manager.StartThread(ReturnParameter, 9, &after), kTvOK) << "still usable";
    EXPECT_EQ(m_manager.WaitThread(after, kTvWaitInfinite), 9);
}

TEST_F(ThreadManagerTest, StartAndWaitFromManyThreads) {
    std::vector<std::thread> starters;
    std::atomic<int> sum{0};
    for (int t = 0; t < 4; ++t)
        starters.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                std::uint32_t number = 0;
                if (m_manager.StartThread(ReturnParameter, static_cast<std::uintptr_t>(t),
                                          &number) == kTvOK)
                    sum += m_manager.WaitThread(number, kTvWaitInfinite);
            }
        });
    for (auto& t : starters)
        t.join();
    // Each of the 4 starters adds its own t 25 times, which makes 25 * 6 = 150. A failed start
    // adds nothing and would show up as a smaller sum when t is not 0.
    EXPECT_EQ(sum, 25 * (0 + 1 + 2 + 3));
}

} // namespace
