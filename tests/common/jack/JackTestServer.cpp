#include "JackTestServer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <jack/jack.h>

#include "common/WaitUntil.h"

namespace {

std::string FindOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// JACK keeps a registry of at most 8 servers and frees the entry of a server that died
// without unregistering only when a server of the same name starts. Unique names would leak
// an entry per killed server until no server can start on the machine, so test servers take
// one of a few fixed names, each held through a lock file for as long as the server lives.
constexpr int kServerSlots = 6;

std::string SlotLockPath(int slot) {
    return "/tmp/qst-jackd-slot-" + std::to_string(slot) + ".lock";
}

void Quiet(const char*) {}

} // namespace

JackTestServer::~JackTestServer() {
    Stop();
}

JackTestServer& JackTestServer::Shared() {
    static JackTestServer server;
    if (!server.IsRunning() && server.m_problem.empty())
        server.Start();
    return server;
}

bool JackTestServer::Start() {
    if (IsRunning())
        return true;
    const std::string jackd = FindOnPath("jackd");
    if (jackd.empty()) {
        m_problem = "jackd is not installed (Debian package jackd2)";
        return false;
    }
    // Servers that start at the same moment trip over each other's shared-memory registry, so
    // test processes (run in parallel) start theirs one at a time. A machine also runs at most
    // 8 servers; other test processes may hold them for a while.
    const int lock = open("/tmp/qst-jackd-start.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock >= 0)
        flock(lock, LOCK_EX);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ready = false;
    for (;;) {
        const bool launched = Launch(jackd);
        ready = launched && WaitUntilReady();
        if (ready)
            break;
        if (launched)
            m_problem = "jackd did not accept clients: " + LogTail();
        Stop();
        if (std::chrono::steady_clock::now() > deadline)
            break;
        // Paces the retries: a slot or the registry entry of another process's server frees
        // up in its own time, and each try starts a jackd.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (lock >= 0)
        close(lock); // releases the lock
    if (ready)
        m_problem.clear();
    return ready;
}

bool JackTestServer::TakeSlot() {
    for (int slot = 0; slot < kServerSlots; ++slot) {
        // Not close-on-exec: the server inherits the lock and keeps its name reserved even
        // if it outlives this process.
        const int fd = open(SlotLockPath(slot).c_str(), O_RDWR | O_CREAT, 0666);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_slotFd = fd;
            m_name = "qsttest-" + std::to_string(slot);
            return true;
        }
        close(fd);
    }
    return false;
}

void JackTestServer::ReleaseSlot() {
    if (m_slotFd >= 0)
        close(m_slotFd);
    m_slotFd = -1;
}

bool JackTestServer::Launch(const std::string& jackd) {
    if (!TakeSlot()) {
        m_problem = "every JACK test server slot is in use by other test processes";
        return false;
    }
    m_logPath = "/tmp/" + m_name + "-" + std::to_string(getpid()) + ".log";
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The server must not outlive a test process that crashes or is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int log = open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        execl(jackd.c_str(), "jackd", "-n", m_name.c_str(), "-d", "dummy", "-r", "48000", "-p",
              "256", static_cast<char*>(nullptr));
        _exit(127);
    }
    m_pid = pid;
    setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    return true;
}

// Whether the server takes a client. Asked by another process (jack_wait) where there is one: a
// client that joins a server still setting up its shared memory can die of SIGBUS, which must
// not end the test.
bool JackTestServer::AcceptsClients(const std::string& jackWait) const {
    if (jackWait.empty()) {
        jack_set_error_function(Quiet);
        jack_set_info_function(Quiet);
        jack_status_t jackStatus{};
        jack_client_t* probe =
            jack_client_open("qst-probe", jack_options_t(JackNoStartServer | JackServerName),
                             &jackStatus, m_name.c_str());
        if (probe)
            jack_client_close(probe);
        return probe != nullptr;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(fds[1], STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(jackWait.c_str(), "jack_wait", "-c", "-s", m_name.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string said;
    char buffer[64];
    for (ssize_t n; pid > 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return said == "running\n"; // else "not running", or nothing from a probe that died
}

bool JackTestServer::WaitUntilReady() {
    const std::string jackWait = FindOnPath("jack_wait");
    bool accepted = false;
    const auto ended = [&] {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1; // it died
            return true;
        }
        accepted = AcceptsClients(jackWait);
        return accepted;
    };
    return WaitUntil(ended) && accepted;
}

void JackTestServer::Stop() {
    if (m_pid <= 0) {
        ReleaseSlot();
        if (!m_logPath.empty())
            unlink(m_logPath.c_str());
        return;
    }
    kill(m_pid, SIGTERM);
    if (!WaitUntil([this] { return waitpid(m_pid, nullptr, WNOHANG) != 0; })) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    ReleaseSlot();
    unlink(m_logPath.c_str());
}

std::string JackTestServer::LogTail() const {
    std::ifstream log(m_logPath);
    std::string line, tail[3];
    int lines = 0;
    while (std::getline(log, line))
        tail[lines++ % 3] = line;
    std::string text;
    for (int i = std::max(0, lines - 3); i < lines; ++i)
        text += (text.empty() ? "" : " / ") + tail[i % 3];
    return text.empty() ? "(no output)" : text;
}
