/*
 * Starts the qstctl binary with its output sent to two files, waits for it to end and reads the
 * files back into the result. A run without special wishes goes through posix_spawn; one with
 * environment changes, a prepare step or the unprivileged user goes through fork, where the child
 * does that set-up before execve. Both ways truncate the output files, so runs may reuse a folder
 * one after another but not at the same time.
 */
#include "QstctlProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "FileText.h"
#include "UnprivilegedChild.h"

extern char** environ;

namespace {

const std::string kQstctl = std::string(QST_TEST_BINARY_DIR) + "/tools/qstctl";

// The pointers refer to the strings in args and kQstctl, so args must outlive the vector and stay
// unchanged. The null entry ends the list, as exec requires: {"list"} gives {path, "list",
// nullptr}.
std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(kQstctl.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// A child killed by a signal has no exit status and gives -1, like one that never started.
int ExitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Without a set-up of its own the child is spawned, which is safe however many threads the test
// runs (a JACK client's, say).
int Spawn(const QstctlRun& run, std::vector<char*> argv, const std::string& outPath,
          const std::string& errPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int code = -1;
    if (posix_spawn(&pid, kQstctl.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        if (run.meanwhile)
            run.meanwhile();
        int status = 0;
        waitpid(pid, &status, 0);
        code = ExitCode(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    return code;
}

int ForkWithSetUp(const QstctlRun& run, std::vector<char*> argv, const std::string& outPath,
                  const std::string& errPath) {
    // Opened before the fork, so an unprivileged child writes through inherited descriptors and
    // needs no rights on the folder. The originals close at execve; the dup2 copies stay open.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const auto body = [&] {
        if (run.prepare && !run.prepare())
            return 77;
        for (const auto& [name, value] : run.environment)
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Returns only on failure, and 127 then becomes the child's exit code.
        execve(kQstctl.c_str(), argv.data(), environ);
        return 127;
    };
    int code = -1;
    if (run.unprivileged) {
        // Forks and waits by itself, returning once the child has ended, so meanwhile is not
        // called on this path.
        code = RunUnprivileged(body);
    } else if (const pid_t pid = fork(); pid == 0) {
        _exit(body());
    } else if (pid > 0) {
        if (run.meanwhile)
            run.meanwhile();
        int status = 0;
        waitpid(pid, &status, 0);
        code = ExitCode(status);
    }
    close(out);
    close(err);
    return code;
}

} // namespace

QstctlResult RunQstctl(const QstctlRun& run, const std::vector<std::string>& args) {
    const std::string outPath = run.folder + "/stdout.txt";
    const std::string errPath = run.folder + "/stderr.txt";
    const bool setUp = run.unprivileged || run.prepare || !run.environment.empty();
    QstctlResult result;
    result.code = setUp ? ForkWithSetUp(run, Argv(args), outPath, errPath)
                        : Spawn(run, Argv(args), outPath, errPath);
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    return result;
}
