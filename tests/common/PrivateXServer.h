#pragma once
// An X server (Xvfb) for one test program. Xvfb picks a free display itself (-displayfd), so
// test programs running side by side never share one; DISPLAY is set while it runs, and the
// server goes with the test program however that ends.
#include <string>
#include <sys/types.h>

class PrivateXServer {
public:
    PrivateXServer() = default;
    ~PrivateXServer() { Stop(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // False when Xvfb is not installed or did not start.
    bool Start();
    void Stop();

private:
    pid_t m_pid = 0;
};
