// qst:tsan
// The application base: its arguments, the single-instance rule between processes (a copy that
// is killed leaves nothing that blocks the next one) and the family semaphores of the registry.
// Each copy of a program is a forked child, as the attachment is one per process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/PrivateRuntimeFolder.h"
#include "common/WaitUntil.h"
#include "support/TvApp.h"
#include "support/TvExternalApp.h"
#include "support/TvExternalAppRegistry.h"
#include "support/TvSleep.h"

namespace {

std::vector<std::string> Words(const TvArray<TvStringEx>& array) {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < array.GetCount(); ++i)
        out.emplace_back(array[i].View());
    return out;
}

struct SplitCase {
    const char* name;
    const char* line;
    std::vector<std::string> words;
};

TEST(TvApp, ACommandLineSplitsAtBlanksOutsideQuotes) {
    const SplitCase kCases[] = {
        {"empty", "", {}},
        {"blanks only", "  \t ", {}},
        {"two words", "qst-control a.qst", {"qst-control", "a.qst"}},
        {"quoted blank", "x \"My Patch.qst\"", {"x", "My Patch.qst"}},
        {"quote inside a word", "a\"b c\"d", {"ab cd"}},
        {"empty quotes are no word", "a \"\" b", {"a", "b"}},
        {"unclosed quote runs to the end", "a \"b c", {"a", "b c"}},
        {"runs of blanks", "  a   b  ", {"a", "b"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TvArray<TvStringEx> words;
        TvApp::SplitCommandLine(c.line, &words);
        EXPECT_EQ(Words(words), c.words);
    }
}

// A child process that runs body and exits with its result; body must not use assertions.
class ChildProcess {
public:
    explicit ChildProcess(const std::function<int(int toParent, int fromParent)>& body) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(up[0]);
            close(down[1]);
            _exit(body(up[1], down[0]) & 0xFF);
        }
        close(up[1]);
        close(down[0]);
        m_fromChild = up[0];
        m_toChild = down[1];
    }
    ~ChildProcess() {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_fromChild);
        close(m_toChild);
    }
    bool Started() const { return m_pid > 0; }
    // The next byte the child wrote; 0 when it ended first.
    char Read() {
        char c = 0;
        return read(m_fromChild, &c, 1) == 1 ? c : 0;
    }
    void Tell(char c) { (void)!write(m_toChild, &c, 1); }
    void Kill() {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_reaped = true;
    }
    int Wait() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_fromChild = -1;
    int m_toChild = -1;
};

char StatusLetter(TvStatus status) {
    if (status == kTvOK)
        return 'o';
    return status == kTvErrAlreadyRunning ? 'r' : 'e';
}

// A copy of the program: reports its Init, holds on until told, then shuts down.
int RunCopy(int up, int down) {
    TvApp app;
    const char* argv[] = {"qst-control", "a.qst", "--x"};
    const TvStatus status =
        app.Init(3, argv, kTvQSTUtilityProgramId, nullptr, kTvQSTUtilitySemaphore, true);
    char letter = StatusLetter(status);
    if (status == kTvOK && app.GetArguments().GetCount() != 2)
        letter = 'a';
    (void)!write(up, &letter, 1);
    char c = 0;
    (void)!read(down, &c, 1);
    app.Shutdown();
    return 0;
}

class TvAppProcesses : public testing::Test {
protected:
    PrivateRuntimeFolder m_runtime;
};

TEST_F(TvAppProcesses, ASecondCopyIsRefusedUntilTheFirstQuits) {
    ChildProcess first(RunCopy);
    ASSERT_TRUE(first.Started());
    ASSERT_EQ(first.Read(), 'o');
    {
        ChildProcess second(RunCopy);
        EXPECT_EQ(second.Read(), 'r');
        second.Tell('q');
        EXPECT_EQ(second.Wait(), 0);
    }
    first.Tell('q');
    EXPECT_EQ(first.Wait(), 0);
    ChildProcess third(RunCopy);
    EXPECT_EQ(third.Read(), 'o');
    third.Tell('q');
}

TEST_F(TvAppProcesses, ACopyKilledWithSigkillLeavesNothingThatBlocksTheNext) {
    ChildProcess first(RunCopy);
    ASSERT_EQ(first.Read(), 'o');
    first.Kill();
    ChildProcess next(RunCopy);
    EXPECT_EQ(next.Read(), 'o');
    next.Tell('q');
    EXPECT_EQ(next.Wait(), 0);
}

TEST_F(TvAppProcesses, WithoutRequireSingleASecondCopyRunsWithoutTheSemaphore) {
    ChildProcess first(RunCopy);
    ASSERT_EQ(first.Read(), 'o');
    ChildProcess second([](int up, int) {
        TvApp app;
        const char* line[] = {"\"My Patch.qst\" b"};
        const TvStatus status =
            app.Init(0, line, kTvQSTUtilityProgramId, nullptr, kTvQSTUtilitySemaphore, false);
        // The family semaphores are held by the first copy: this one attaches with a watcher.
        const TvExternalAppRegistry& registry = TvExternalAppRegistry::GetRegistry(true);
        const bool ok = status == kTvOK && !app.OwnsSemaphore() &&
                        app.GetArguments().GetCount() == 2 &&
                        app.GetArguments()[0].Equals("My Patch.qst") && registry.watcherThread != 0;
        const char letter = ok ? 'o' : 'x';
        (void)!write(up, &letter, 1);
        app.Shutdown();
        return 0;
    });
    EXPECT_EQ(second.Read(), 'o');
    EXPECT_EQ(second.Wait(), 0);
    first.Tell('q');
}

// The wait for the semaphore ends early when its holder is known to be up and answering.
class AnsweringHolderApp : public TvApp {
public:
    int asked = 0;

protected:
    bool IsSemaphoreHolderAnswering() override {
        ++asked;
        return true;
    }
};

TEST_F(TvAppProcesses, TheWaitEndsWhenTheHolderAnswers) {
    ChildProcess first(RunCopy);
    ASSERT_EQ(first.Read(), 'o');
    ChildProcess second([](int up, int) {
        AnsweringHolderApp app;
        const char* argv[] = {"qst-control"};
        const TvStatus status =
            app.Init(1, argv, kTvQSTUtilityProgramId, nullptr, kTvQSTUtilitySemaphore, true);
        const char letter = status == kTvErrAlreadyRunning && app.asked == 1 ? 'o' : 'x';
        (void)!write(up, &letter, 1);
        return 0;
    });
    EXPECT_EQ(second.Read(), 'o');
    first.Tell('q');
}

// The family semaphores: a program that finds the first one held and the second free may not
// run; one that finds both held runs and watches for the second.
TEST_F(TvAppProcesses, TheFamilySemaphoresDecideAndTheWatcherTakesOverWhenTheyAreFree) {
    ChildProcess holder([](int up, int down) {
        TvSemaphore first;
        TvSemaphore second;
        if (!first.Create(1, TvExternalAppRegistry::kFirstFamilySemaphore) || !first.Wait(0))
            return 1;
        (void)!write(up, "1", 1); // holds the first only
        char c = 0;
        (void)!read(down, &c, 1);
        if (!second.Create(1, TvExternalAppRegistry::kSecondFamilySemaphore) || !second.Wait(0))
            return 1;
        (void)!write(up, "2", 1); // holds both
        (void)!read(down, &c, 1);
        // The first is free before the second, which the watcher waits for: it tries the first
        // only once, without waiting.
        first.Release();
        second.Release();
        return 0;
    });
    ASSERT_EQ(holder.Read(), '1');
    ChildProcess refused([](int up, int) {
        TvExternalAppRegistry& registry = TvExternalAppRegistry::GetRegistry(true);
        const bool attached = TvApp::AttachRegistry(registry, 50, true);
        const char letter = !attached && registry.heldSecond && !registry.heldFirst ? 'o' : 'x';
        (void)!write(up, &letter, 1);
        TvApp::DetachRegistry(registry, false);
        return 0;
    });
    EXPECT_EQ(refused.Read(), 'o');
    EXPECT_EQ(refused.Wait(), 0);

    holder.Tell('n');
    ASSERT_EQ(holder.Read(), '2');
    ChildProcess watching([](int up, int down) {
        TvExternalAppRegistry& registry = TvExternalAppRegistry::GetRegistry(true);
        const bool attached = TvApp::AttachRegistry(registry, 50, true);
        char letter = attached && registry.watcherThread != 0 && !registry.heldSecond ? 'w' : 'x';
        (void)!write(up, &letter, 1);
        char c = 0;
        (void)!read(down, &c, 1); // the holder has gone
        WaitUntil([&] { return registry.heldSecond && registry.heldFirst; });
        letter = registry.heldSecond && registry.heldFirst ? 'o' : 'x';
        (void)!write(up, &letter, 1);
        TvApp::DetachRegistry(registry, false);
        return 0;
    });
    EXPECT_EQ(watching.Read(), 'w');
    holder.Tell('q');
    EXPECT_EQ(holder.Wait(), 0);
    watching.Tell('g');
    EXPECT_EQ(watching.Read(), 'o');
    EXPECT_EQ(watching.Wait(), 0);
}

} // namespace
