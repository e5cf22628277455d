/*
 * Starts Xvfb and, when wanted, openbox as child processes, and ends them again. Start reads the
 * display number that the server writes into a pipe and sets DISPLAY from it; only then does it
 * start the window manager, which finds its screen through that variable. Both process ids are
 * kept in the object, with 0 for none, and Stop uses them to end and reap the manager before the
 * server it is connected to.
 */
#include "PrivateXServer.h"

#include "WaitUntil.h"

#include <csignal>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    // For "/usr/bin:/bin", 13 characters long, start goes 0, 9, 14 and the loop ends.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace

bool PrivateXServer::Start(int width, int height) {
    return Start(width, height, Options{});
}

bool PrivateXServer::Start(int width, int height, const Options& options) {
    const std::string xvfb = FindProgram("Xvfb");
    int fds[2];
    if (xvfb.empty() || pipe(fds) != 0)
        return false;
    // Made before the fork: the child of a threaded program only execs.
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -noreset: by default the server resets when its last client leaves, and a client
    // connecting meanwhile (the program after a short xdotool run) is dropped.
    std::vector<const char*> arguments = {xvfb.c_str()};
    if (!options.display.empty())
        arguments.push_back(options.display.c_str());
    for (const char* argument :
         {"-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset"})
        arguments.push_back(argument);
    if (options.blackRoot)
        arguments.push_back("-br");
    arguments.push_back(nullptr);
    m_pid = fork();
    if (m_pid < 0) {
        m_pid = 0;
        return false;
    }
    if (m_pid == 0) {
        // The setting survives execv. The kernel sends the signal when the thread that forked
        // ends, so Start belongs on a thread that lives as long as the server is needed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(xvfb.c_str(), const_cast<char* const*>(arguments.data()));
        // Not exit, which would run the test program's exit handlers and flush its copied output
        // buffers in the child.
        _exit(127);
    }
    // With this copy of the write end open, the read below would never see the end of the pipe if
    // the server died.
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    // The pipe closed without a number: Xvfb could not be run or gave up. Stop reaps it.
    if (number.empty()) {
        Stop();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    const std::string manager = WantedWindowManager();
    if (!manager.empty() && !StartWindowManager(manager)) {
        Stop();
        return false;
    }
    return true;
}

std::string PrivateXServer::WantedWindowManager() {
    const char* wanted = std::getenv("QST_TEST_WINDOW_MANAGER");
    return wanted != nullptr ? wanted : "";
}

// The window manager says when it manages the screen: openbox runs its --startup command then
// (it closes every other descriptor of its children, so the sign is a file).
bool PrivateXServer::StartWindowManager(const std::string& name) {
    const std::string program = FindProgram(name.c_str());
    char folder[] = "/tmp/qst-wm-XXXXXX";
    if (name != "openbox" || program.empty() || mkdtemp(folder) == nullptr)
        return false;
    const std::string ready = std::string(folder) + "/ready";
    m_windowManager = fork();
    if (m_windowManager < 0) {
        m_windowManager = 0;
        return false;
    }
    if (m_windowManager == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        const std::string startup = "touch " + ready;
        execl(program.c_str(), program.c_str(), "--sm-disable", "--startup", startup.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    bool managing = false;
    WaitUntil([&] {
        managing = access(ready.c_str(), F_OK) == 0;
        // waitpid has reaped the process here, so the id is cleared; otherwise Stop would signal
        // an id that may belong to another process by then.
        if (!managing && waitpid(m_windowManager, nullptr, WNOHANG) == m_windowManager)
            m_windowManager = 0; // it died
        return managing || m_windowManager == 0;
    });
    // The file goes first, since rmdir removes only an empty folder.
    unlink(ready.c_str());
    rmdir(folder);
    // A manager that is still running but not ready in time is left to Start, which calls Stop on
    // false.
    return managing;
}

void PrivateXServer::Stop() {
    if (m_windowManager > 0) {
        kill(m_windowManager, SIGTERM);
        waitpid(m_windowManager, nullptr, 0);
        m_windowManager = 0;
    }
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
}
