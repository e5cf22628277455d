#pragma once
// A JACK server of the test's own: `jackd -n qsttest-<slot> -d dummy -r 48000 -p 256`, started
// as a child process, awaited until it accepts clients and stopped by its process id. Also sets
// JACK_DEFAULT_SERVER in the test process so that clients that name no server find it.
// The server is killed when the thread that started it ends (even by a crash): start it from
// the test's main thread.
#include <string>
#include <sys/types.h>

class JackTestServer {
public:
    JackTestServer() = default;
    ~JackTestServer();
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    // False when jackd is not installed or did not come up in time; Problem() says which.
    bool Start();
    void Stop();
    bool IsRunning() const { return m_pid > 0; }
    const std::string& Name() const { return m_name; }
    pid_t Pid() const { return m_pid; }
    const std::string& Problem() const { return m_problem; }

    // One server per test process, started on first use and stopped at exit.
    static JackTestServer& Shared();

private:
    bool Launch(const std::string& jackd);
    bool TakeSlot();
    void ReleaseSlot();
    bool WaitUntilReady();
    bool AcceptsClients(const std::string& jackWait) const;
    std::string LogTail() const;

    pid_t m_pid = -1;
    int m_slotFd = -1;
    std::string m_name;
    std::string m_logPath;
    std::string m_problem;
};
