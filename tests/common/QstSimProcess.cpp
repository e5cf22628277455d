/*
 * Runs a program with its standard input and output joined to the test by two pipes. Start creates
 * the pipes and the process; ReadLine and WriteLine then work on the test's ends. Terminate and
 * WaitExit collect the exit status and set m_pid to -1, which tells the destructor that no process
 * is left to end.
 */
#include "QstSimProcess.h"

#include "WaitUntil.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// The check on m_pid has to stay: kill with -1 would signal every process the test is allowed to
// signal.
QstSimProcess::~QstSimProcess() {
    if (m_pid > 0) {
        // SIGTERM first, so the simulator leaves the MIDI server cleanly.
        kill(m_pid, SIGTERM);
        // waitpid gives 0 while the process runs, so any other answer ends the wait.
        if (!WaitUntil([this] { return waitpid(m_pid, nullptr, WNOHANG) != 0; })) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    if (m_stdout >= 0)
        close(m_stdout);
    if (m_stdin >= 0)
        close(m_stdin);
}

std::string QstSimProcess::BinaryPath() {
    return std::string(QST_TEST_BINARY_DIR) + "/tools/qst-sim";
}

bool QstSimProcess::Start(const std::vector<std::string>& args, bool stderrToo) {
    int fds[2];
    int input[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by adddup2
    // stay open there as 0, 1 and 2.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    if (pipe2(input, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (stderrToo)
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    const std::string& binary = m_binary;
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies. If the test kept this write end, ReadLine would not see the
    // end of the output when the program exits.
    close(fds[1]);
    close(input[0]);
    m_stdout = fds[0];
    m_stdin = input[1];
    // A failed posix_spawn leaves the id unspecified. The pipe ends stay set and are closed by the
    // destructor.
    if (spawned != 0)
        m_pid = -1;
    return spawned == 0;
}

std::optional<std::string> QstSimProcess::ReadLine(std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        pollfd p{m_stdout, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The time left is rounded down, so with 0.4 ms to go the added 1 makes poll wait instead
        // of spinning.
        if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0)
            continue;
        char c;
        // One byte at a time, so what follows the line end stays in the pipe for the next call.
        if (read(m_stdout, &c, 1) != 1)
            return std::nullopt;
        if (c == '\n')
            return line;
        line += c;
    }
    return std::nullopt;
}

bool QstSimProcess::StartAndWaitReady(const std::vector<std::string>& args,
                                      std::chrono::milliseconds timeout) {
    return Start(args) && ReadLine(timeout).has_value();
}

bool QstSimProcess::WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    return m_stdin >= 0 &&
           write(m_stdin, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int QstSimProcess::Terminate(int signal) {
    kill(m_pid, signal);
    int status = 0;
    // Waits without a deadline, so the signal has to be one that ends the program.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> QstSimProcess::WaitExit(std::chrono::milliseconds timeout) {
    int status = 0;
    // On a timeout m_pid is kept, so the process can still be ended by Terminate or the
    // destructor.
    if (!WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) != 0; }, timeout))
        return std::nullopt;
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
