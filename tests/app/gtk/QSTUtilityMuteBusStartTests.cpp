// qst:gui
// The program starts and shows its window when the accessibility bus it would use takes the
// connection and never answers: GTK's accessibility bridge used to wait for it without end
// inside gtk_init. A socket of the test's own plays the mute bus, named by the session bus
// address or by the X root window's AT_SPI_BUS property; the bridge is left on by default
// (NO_AT_BRIDGE unset), as on a user's desktop.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/PrivateRuntimeFolder.h"
#include "common/PrivateXServer.h"
#include "common/TempFolder.h"

// Runs the built program as a child process and watches for its main window from outside, over the
// test's own X connection. For each way of naming the bus, a MuteBus starts listening, the
// environment or the root window's property is pointed at it, and only then is the program forked,
// since it inherits the environment at that moment. Polling then waits for a visible window with
// the right title. The child is killed and reaped and the property removed before the next case,
// which reuses the same socket path.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0"; // GTK keeps process-lifetime allocations
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kProgram = QST_BINARY_DIR "/app/qst-control";
constexpr auto kPatience = std::chrono::seconds(20);

// Tests the condition before the deadline, so one that already holds returns true at once; false
// means a check still failed after the 20 seconds were up.
bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kPatience;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The program makes and destroys windows of its own while it starts (the splash among them): one
// may go between the listing of the root's children and the look at it.
int IgnoreXErrors(Display*, XErrorEvent*) {
    // Xlib's default handler would end the test process. With this one the failed request just
    // makes its call report failure, and the window is passed over.
    return 0;
}

// A Unix socket that takes every connection and never says a word.
class MuteBus {
public:
    explicit MuteBus(const std::string& path) : m_path(path) {
        // Close-on-exec here and on the accepted connections keeps the program under test from
        // inheriting the bus's own sockets.
        m_socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed, so copying one byte less than the field leaves it terminated.
        // The path must fit: 107 characters on Linux.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        m_ready = bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  listen(m_socket, 16) == 0;
        if (m_ready)
            m_thread = std::thread([this] {
                while (!m_stop) {
                    const int connection = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
                    if (connection >= 0)
                        m_connections.push_back(connection);
                }
            });
    }
    ~MuteBus() {
        // The order matters: the flag is set first, then the shutdown wakes the thread blocked in
        // accept4, which sees the flag and leaves its loop. Only after the join may the
        // connections be touched and the descriptor closed.
        m_stop = true;
        shutdown(m_socket, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        for (int connection : m_connections)
            close(connection);
        close(m_socket);
        // Closing a Unix socket leaves its file behind, and the next bind to the same path would
        // fail.
        unlink(m_path.c_str());
    }
    bool IsReady() const { return m_ready; }
    std::string Address() const { return "unix:path=" + m_path; }

private:
    std::string m_path;
    int m_socket = -1;
    bool m_ready = false;
    std::atomic<bool> m_stop{false};
    std::vector<int> m_connections; // only the accepting thread touches it until the join
    std::thread m_thread;
};

class MuteBusStartTest : public testing::Test {
protected:
    void SetUp() override {
        if (access(kProgram.c_str(), X_OK) != 0)
            GTEST_SKIP() << "qst-control is not built";
        // XOpenDisplay(nullptr) connects to whatever DISPLAY names, so the private server has to
        // be started before it.
        if (!m_server.Start() || !(m_display = XOpenDisplay(nullptr)))
            GTEST_SKIP() << "no X server for the test";
        XSetErrorHandler(&IgnoreXErrors);
        fs::create_directories(m_folder + "/config/Tavrin/QST");
        std::ofstream(m_folder + "/config/Tavrin/QST/QST Control.ini")
            << "[Device]\nPromptIfNoHW=0\n[Dialogs]\nStartMsg=0\n";
        setenv("XDG_CONFIG_HOME", (m_folder + "/config").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // A test environment often sets this to switch the bridge off, and then the program would
        // never go near the mute bus. The next variable would name a bus directly and bypass both
        // cases.
        unsetenv("NO_AT_BRIDGE");
        unsetenv("AT_SPI_BUS_ADDRESS");
    }
    void TearDown() override {
        // Positive only when a case ended early; the test sets m_pid back to -1 after reaping, so
        // no process is signalled twice.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_display)
            XCloseDisplay(m_display);
    }

    void Start() {
        m_pid = fork();
        if (m_pid != 0)
            return;
        // The kernel kills the program if the test dies first, so no copy is left running.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out =
            open((m_folder + "/program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        execl(kProgram.c_str(), kProgram.c_str(), "--simulate=dravik", nullptr);
        // Reached only if execl failed. _exit skips the exit handlers and buffered output that the
        // child copied from the test process.
        _exit(127);
    }

    bool MainWindowShows() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XSync(m_display, False);
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes{};
            char* name = nullptr;
            if (XGetWindowAttributes(m_display, children[i], &attributes) &&
                attributes.map_state == IsViewable && XFetchName(m_display, children[i], &name) &&
                name != nullptr)
                found = std::string(name).rfind("Tavrin QST Control - ", 0) == 0;
            if (name)
                XFree(name);
        }
        if (children)
            XFree(children);
        return found;
    }

    void SetRootBusProperty(const std::string& address) {
        const Atom property = XInternAtom(m_display, "AT_SPI_BUS", False);
        XChangeProperty(m_display, DefaultRootWindow(m_display), property, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(address.c_str()),
                        static_cast<int>(address.size()));
        // Waits until the server has processed the change, so the property is in place before the
        // program starts.
        XSync(m_display, False);
    }

    PrivateXServer m_server;
    PrivateRuntimeFolder m_runtime;
    Display* m_display = nullptr;
    const TempFolder m_temp{"qst-mutebus"};
    // Initialised from m_temp, so it has to stay declared after it.
    const std::string m_folder = m_temp.Path();
    pid_t m_pid = -1;
};

} // namespace

TEST_F(MuteBusStartTest, TheWindowShowsWhenTheAccessibilityBusNeverAnswers) {
    struct Case {
        const char* name;
        bool namedByTheRootWindow;
    };
    for (const Case c : {Case{"the session bus takes the connection and says nothing", false},
                         Case{"the root window names a bus that says nothing", true}}) {
        SCOPED_TRACE(c.name);
        MuteBus bus(m_folder + "/mute-bus");
        ASSERT_TRUE(bus.IsReady());
        if (c.namedByTheRootWindow) {
            SetRootBusProperty(bus.Address());
            // Nothing listens on this path, so a connection to the session bus fails at once and
            // the root window's property is the only way to the mute bus.
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_folder + "/no-bus").c_str(), 1);
        } else {
            setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
        }
        Start();
        EXPECT_TRUE(WaitUntil([&] { return MainWindowShows(); }))
            << "no main window: " << std::ifstream(m_folder + "/program.log").rdbuf();
        // A copy left running would spoil the next case: its window would satisfy the wait before
        // the new program had shown anything.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        XDeleteProperty(m_display, DefaultRootWindow(m_display),
                        XInternAtom(m_display, "AT_SPI_BUS", False));
        XSync(m_display, False);
    }
}
