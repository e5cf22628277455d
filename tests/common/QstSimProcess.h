#pragma once
// tools/qst-sim in a process of its own, for tests across processes. Its first line on standard
// output says that its ports exist. The process is ended when the object goes. Another program
// of the build (qstctl monitor) runs the same way with SetBinary.
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "WaitUntil.h"

class QstSimProcess {
public:
    QstSimProcess() = default;
    ~QstSimProcess();
    QstSimProcess(const QstSimProcess&) = delete;
    QstSimProcess& operator=(const QstSimProcess&) = delete;

    // The built qst-sim of this build tree.
    static std::string BinaryPath();
    // Before Start: the program to run instead of qst-sim.
    void SetBinary(std::string path) { m_binary = std::move(path); }

    // With stderr, its error output comes through ReadLine too.
    bool Start(const std::vector<std::string>& args, bool stderrToo = false);
    // The next line it prints, or nothing when it exits or stays quiet for `timeout`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Start, then wait for the ready line.
    bool StartAndWaitReady(const std::vector<std::string>& args,
                           std::chrono::milliseconds timeout = kTestPatience);
    // A line on its standard input (a pipe of the test's, never the test's own input).
    bool WriteLine(const std::string& line);
    // Sends SIGTERM (or the signal given) and returns the exit status, or -1 when it did not
    // end normally.
    int Terminate(int signal = SIGTERM);
    // The exit status once it ended by itself within `timeout` (-1: not normally); nothing
    // while it still runs.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);

private:
    std::string m_binary = BinaryPath();
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_stdin = -1;
};
