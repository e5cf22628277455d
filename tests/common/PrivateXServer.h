#pragma once
// An X server (Xvfb) for one test program. Xvfb picks a free display itself (-displayfd), so
// test programs running side by side never share one; DISPLAY is set while it runs, and the
// server goes with the test program however that ends.
//
// Users have a window manager, which changes stacking, focus and placement: with
// QST_TEST_WINDOW_MANAGER=openbox in the environment (ctest runs the GUI tests a second time
// so) the server comes with openbox, up and managing before Start returns.
#include <string>
#include <sys/types.h>

class PrivateXServer {
public:
    PrivateXServer() = default;
    ~PrivateXServer() { Stop(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    struct Options {
        // A black root window instead of the pattern (a window not drawn yet shows black).
        bool blackRoot = false;
        // The display to take (":N"); empty: any free one.
        std::string display;
    };

    // False when Xvfb is not installed or did not start, or the window manager asked for did
    // not. width x height is the screen's size.
    bool Start(int width = 1024, int height = 768);
    bool Start(int width, int height, const Options& options);
    void Stop();

    // The window manager the environment asks for ("openbox"), or empty for none.
    static std::string WantedWindowManager();
    bool HasWindowManager() const { return m_windowManager > 0; }

private:
    bool StartWindowManager(const std::string& name);

    pid_t m_pid = 0;
    pid_t m_windowManager = 0;
};
