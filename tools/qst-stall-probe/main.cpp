// qst-stall-probe: how long the editor's window stops answering while it works with the
// controller, measured from outside as a user feels it. The editor (any build of qst-control)
// runs on the X display of the environment against qst-sim over a JACK server of the probe's
// own, with USB notices from a umockdev test bed and suspend and resume from a logind of the
// probe's own on a private bus. A second X connection sends _NET_WM_PING to the editor's window
// every few milliseconds: GTK answers only from its main loop, so the longest time a ping waits
// for its answer is the longest stall of that loop.
//
//   qst-stall-probe --editor=PATH --sim=PATH [--qstctl=PATH] [--out=FOLDER] [--ping-ms=N]
//                   [--trace-only]
//
// Cases, in order: quiet, 20 wheel notches over a channel field in about half a second (and how
// soon each value is on the screen, how many writes went out, what the controller ends with), a
// patch handed over and loaded, a controller plugged in, a resume from suspend, five resumes in
// a row, 200 pedal messages in a second (the MIDI monitor pane shows throughout), 200 dumps a
// second for 10 s (and how many the editor answered), an edit the controller refuses. One line
// per case on standard output. With --trace-only: one wheel notch and one load, nothing else, so
// that the editor's --verbose trace (FOLDER/trace.txt) holds one edit and one load to compare
// between builds.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <umockdev.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "midi/TvMIDITrace.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

bool WaitFor(const std::function<bool()>& done, Ms timeout) {
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(Ms(5));
    }
    return true;
}

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// ---- Child processes ----------------------------------------------------------------------------

struct Child {
    pid_t pid = -1;
    int in = -1;  // its standard input, when asked for
    int out = -1; // its standard output, when asked for

    void Stop() {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        if (!WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, Ms(8000))) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        if (in >= 0)
            close(in);
        if (out >= 0)
            close(out);
        in = out = -1;
    }
    void Write(const std::string& line) const {
        if (in >= 0)
            (void)!write(in, line.data(), line.size());
    }
    // The next line of its output within the timeout.
    std::optional<std::string> ReadLine(Ms timeout) const {
        std::string line;
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            char c = 0;
            if (read(out, &c, 1) != 1)
                return std::nullopt;
            if (c == '\n')
                return line;
            line += c;
        }
        return std::nullopt;
    }
};

Child Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            bool pipes, const std::string& errorFile = "/dev/null") {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipes && (pipe(in) != 0 || pipe(out) != 0))
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        for (const auto& [name, value] : env) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        const int null = open("/dev/null", O_RDWR);
        const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(pipes ? in[0] : null, STDIN_FILENO);
        dup2(pipes ? out[1] : null, STDOUT_FILENO);
        dup2(err >= 0 ? err : null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Child child;
    child.pid = pid;
    if (pipes) {
        close(in[0]);
        close(out[1]);
        child.in = in[1];
        child.out = out[0];
    }
    return child;
}

// A JACK server on one of the fixed names the test servers share (JACK frees the registry entry
// of a killed server only when its name starts again).
struct JackServer {
    Child server;
    std::string name;
    int lock = -1;

    // Starts one at a time with the test servers (they trip over each other's registry
    // otherwise), and tries again while the machine's servers are all taken.
    bool Start() {
        const int startLock = open("/tmp/qst-jackd-start.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (startLock >= 0)
            flock(startLock, LOCK_EX);
        const auto end = Clock::now() + Ms(90000);
        bool ready = false;
        while (!ready && Clock::now() < end) {
            ready = TryOnce();
            if (!ready)
                std::this_thread::sleep_for(Ms(1000));
        }
        if (startLock >= 0)
            close(startLock);
        return ready;
    }
    bool TryOnce() {
        for (int slot = 0; slot < 6 && name.empty(); ++slot) {
            const std::string path = "/tmp/qst-jackd-slot-" + std::to_string(slot) + ".lock";
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
                lock = fd;
                name = "qsttest-" + std::to_string(slot);
            } else if (fd >= 0) {
                close(fd);
            }
        }
        if (name.empty())
            return false;
        server = Spawn({"/usr/bin/jackd", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256"},
                       {}, false);
        const bool up =
            WaitFor([&] { return Run("jack_wait -s " + name + " -c") == "running\n"; }, Ms(15000));
        if (up)
            return true;
        server.Stop();
        close(lock);
        lock = -1;
        name.clear();
        return false;
    }
    ~JackServer() {
        server.Stop();
        if (lock >= 0)
            close(lock);
    }
};

// ---- logind on a bus of the probe's own -------------------------------------------------------

class FakeLogind {
public:
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_daemon.pid = fork();
        if (m_daemon.pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const std::string fd = "--print-address=" + std::to_string(fds[1]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", fd.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            m_address += c;
        close(fds[0]);
        if (m_address.empty())
            return false;
        m_thread = std::thread([this] { Serve(); });
        return WaitFor([this] { return m_ready.load(); }, Ms(5000));
    }
    ~FakeLogind() {
        if (m_loop != nullptr)
            g_main_loop_quit(m_loop);
        if (m_thread.joinable())
            m_thread.join();
        m_daemon.Stop();
    }
    const std::string& Address() const { return m_address; }
    void PrepareForSleep(bool sleeping) {
        g_dbus_connection_emit_signal(m_bus, nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep",
                                      g_variant_new("(b)", sleeping), nullptr);
        g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
    }

private:
    void Serve() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        m_bus = g_dbus_connection_new_for_address_sync(
            m_address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (m_bus == nullptr)
            return;
        GVariant* reply = g_dbus_connection_call_sync(
            m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr)
            g_variant_unref(reply);
        static const char kXml[] =
            "<node><interface name='org.freedesktop.login1.Manager'>"
            "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='h' direction='out'/></method></interface></node>";
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
        static const GDBusInterfaceVTable kVTable = {&OnCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(m_bus, "/org/freedesktop/login1", info->interfaces[0],
                                          &kVTable, this, nullptr, nullptr);
        m_loop = g_main_loop_new(context, FALSE);
        m_ready = true;
        g_main_loop_run(m_loop);
    }
    // The delay lock the editor takes: the write end of a pipe, never watched here.
    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant*, GDBusMethodInvocation* call, gpointer) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            g_dbus_method_invocation_return_dbus_error(call, "org.test.Error", "no pipe");
            return;
        }
        GUnixFDList* list = g_unix_fd_list_new_from_array(&fds[1], 1);
        g_dbus_method_invocation_return_value_with_unix_fd_list(call, g_variant_new("(h)", 0),
                                                                list);
        g_object_unref(list);
    }

    Child m_daemon;
    std::string m_address;
    std::thread m_thread;
    std::atomic<bool> m_ready{false};
    GDBusConnection* m_bus = nullptr;
    GMainLoop* m_loop = nullptr;
};

// ---- The pings ----------------------------------------------------------------------------------

// Sends _NET_WM_PING to the window every period and times the answers on the root window. The
// stall of a span is the longest time any ping of it waited (answered or still waiting).
class Pinger {
public:
    bool Start(Window window, Ms period) {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr)
            return false;
        m_window = window;
        m_period = period;
        m_protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        m_ping = XInternAtom(m_display, "_NET_WM_PING", False);
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    ~Pinger() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }
    void Reset() {
        std::lock_guard lock(m_mutex);
        m_worst = 0;
        m_answered = 0;
    }
    // The longest wait since Reset, counting pings still unanswered.
    double Worst() {
        std::lock_guard lock(m_mutex);
        double worst = m_worst;
        for (const auto& [serial, sent] : m_outstanding)
            worst = std::max(worst, MsSince(sent));
        return worst;
    }
    std::uint64_t Answered() {
        std::lock_guard lock(m_mutex);
        return m_answered;
    }

private:
    void Run() {
        auto next = Clock::now();
        while (!m_stop) {
            if (Clock::now() >= next) {
                Send();
                next += m_period;
            }
            pollfd p{ConnectionNumber(m_display), POLLIN, 0};
            (void)poll(&p, 1, 1);
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == ClientMessage &&
                    static_cast<Atom>(event.xclient.data.l[0]) == m_ping)
                    Answer(static_cast<std::uint64_t>(event.xclient.data.l[1]));
            }
        }
    }
    void Send() {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = m_protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(m_ping);
        const std::uint64_t serial = ++m_serial;
        event.xclient.data.l[1] = static_cast<long>(serial);
        event.xclient.data.l[2] = static_cast<long>(m_window);
        {
            std::lock_guard lock(m_mutex);
            m_outstanding[serial] = Clock::now();
        }
        XSendEvent(m_display, m_window, False, NoEventMask, &event);
        XFlush(m_display);
    }
    void Answer(std::uint64_t serial) {
        std::lock_guard lock(m_mutex);
        const auto sent = m_outstanding.find(serial);
        if (sent == m_outstanding.end())
            return;
        m_worst = std::max(m_worst, MsSince(sent->second));
        ++m_answered;
        m_outstanding.erase(sent);
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    Ms m_period{5};
    Atom m_protocols = 0, m_ping = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::map<std::uint64_t, Clock::time_point> m_outstanding;
    std::uint64_t m_serial = 0;
    double m_worst = 0;
    std::uint64_t m_answered = 0;
};

// ---- The editor's trace
// ---------------------------------------------------------------------------

using Traced = TvMIDITracedMessage;

std::vector<Traced> ReadTrace(const std::string& path) {
    std::ifstream in(path);
    return TvMIDIReadTrace(in);
}

bool IsQST(const Traced& m, std::uint8_t function, std::size_t length) {
    return m.bytes.size() == length && m.bytes[0] == 0xF0 && m.bytes[1] == 0x00 &&
           m.bytes[2] == 0x01 && m.bytes[3] == 0x0C && m.bytes[4] == 0x11 && m.bytes[6] == function;
}
bool IsWriteOne(const Traced& m) {
    return m.out && IsQST(m, 0x06, 21) && m.bytes[7] == 0x00;
}
bool IsAcceptedReply(const Traced& m) {
    return m.out && IsQST(m, 0x07, 9) && m.bytes[7] == 0x00;
}

// ---- A flooding controller ------------------------------------------------------------------

// A JACK client whose output joins the simulator's at the editor's input and writes dumps there
// at a steady rate, in its process callback.
class DumpFlood {
public:
    ~DumpFlood() {
        if (m_client != nullptr)
            jack_client_close(m_client);
    }
    bool Start(const std::string& server, const std::string& simOut) {
        jack_status_t status{};
        m_client = jack_client_open("qst-flood", jack_options_t(JackNoStartServer | JackServerName),
                                    &status, server.c_str());
        if (m_client == nullptr)
            return false;
        m_port = jack_port_register(m_client, "flood", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, &Process, this);
        if (m_port == nullptr || jack_activate(m_client) != 0)
            return false;
        jack_port_t* source = jack_port_by_name(m_client, simOut.c_str());
        const char** to = source ? jack_port_get_all_connections(m_client, source) : nullptr;
        bool connected = false;
        for (const char** p = to; p && *p; ++p)
            connected |= jack_connect(m_client, jack_port_name(m_port), *p) == 0;
        if (to)
            jack_free(to);
        // The simulator's own dump, from its default settings: a valid one.
        m_dump = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x01, 0x0A, 0x0C};
        for (std::uint8_t control = 0; control < 17; ++control) {
            const std::uint8_t record[10] = {control, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            m_dump.insert(m_dump.end(), record, record + 10);
        }
        std::uint8_t sum = 0;
        for (std::size_t i = 7; i < m_dump.size(); ++i)
            sum = static_cast<std::uint8_t>(sum + m_dump[i]);
        m_dump.push_back(sum & 0x7F);
        m_dump.push_back(0xF7);
        return connected;
    }
    void Send(unsigned count, unsigned perSecond) {
        m_start = Clock::now();
        m_period = std::chrono::microseconds(1000000 / perSecond);
        m_count = count;
        m_running = true;
    }
    bool Done() const { return m_sent.load() >= m_count; }
    unsigned Sent() const { return m_sent.load(); }

private:
    static int Process(jack_nframes_t frames, void* self) {
        auto* flood = static_cast<DumpFlood*>(self);
        void* buffer = jack_port_get_buffer(flood->m_port, frames);
        jack_midi_clear_buffer(buffer);
        if (!flood->m_running)
            return 0;
        const auto due = static_cast<unsigned>((Clock::now() - flood->m_start) / flood->m_period);
        while (flood->m_sent < std::min(due, flood->m_count) &&
               jack_midi_event_write(buffer, 0, flood->m_dump.data(), flood->m_dump.size()) == 0)
            ++flood->m_sent;
        return 0;
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    std::vector<std::uint8_t> m_dump;
    Clock::time_point m_start;
    std::chrono::microseconds m_period{5000};
    unsigned m_count = 0;
    std::atomic<bool> m_running{false};
    std::atomic<unsigned> m_sent{0};
};

// ---- The stage ----------------------------------------------------------------------------------

struct Options {
    std::string editor, sim, qstctl, out = "/tmp/qst-stall-probe";
    int pingMs = 5;
    bool traceOnly = false; // one edit and one load, for a trace to compare
};

class Stage {
public:
    explicit Stage(Options options) : m_o(std::move(options)) {}
    ~Stage() {
        m_pinger.reset();
        m_editor.Stop();
        m_sim.Stop();
        if (m_bed != nullptr)
            g_object_unref(m_bed);
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }

    bool Set(const std::string& preload) {
        m_preload = preload;
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr)
            return Fail("no X display");
        std::system(("rm -rf '" + m_o.out + "' && mkdir -p '" + m_o.out + "/config/Tavrin/QST' '" +
                     m_o.out + "/run' '" + m_o.out + "/data'")
                        .c_str());
        chmod((m_o.out + "/run").c_str(), 0700);
        std::ofstream(m_o.out + "/config/Tavrin/QST/QST Control.ini")
            << "[Device]\nPromptIfNoHW=0\n[Dialogs]\nStartMsg=0\n"
            // The MIDI monitor pane shows throughout: every case is measured with it drawing.
            << "[Editor]\nMIDIMonitor=1\n";
        if (!m_jack.Start())
            return Fail("no JACK server");
        if (!m_logind.Start())
            return Fail("no private bus");
        m_bed = umockdev_testbed_new();
        if (!umockdev_in_mock_environment())
            return Fail("not under umockdev-wrapper");
        const char* attributes[] = {"idVendor", "0e41", "idProduct", "5056", nullptr};
        const char* properties[] = {"DEVTYPE", "usb_device", "ID_VENDOR_ID", "0e41", "ID_MODEL_ID",
                                    "5056",    "PRODUCT",    "e41/5056/100", nullptr};
        m_usb = umockdev_testbed_add_devicev(m_bed, "usb", "1-1", nullptr,
                                             const_cast<gchar**>(attributes),
                                             const_cast<gchar**>(properties));
        return StartSim({}) && StartEditor();
    }

    bool StartSim(const std::vector<std::string>& extra) {
        m_sim.Stop();
        std::vector<std::string> args{m_o.sim, "--midi=jack", "--jack-server=" + m_jack.name};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("dravik");
        m_sim = Spawn(args, {{"LD_PRELOAD", ""}}, true, m_o.out + "/sim.err");
        // qst-sim: Dravik ready: editor input "C:Dravik MIDI 1 out", editor output "C:... in"
        const std::optional<std::string> ready = m_sim.ReadLine(Ms(10000));
        if (!ready)
            return Fail("qst-sim did not start");
        const std::size_t a = ready->find('"'), b = ready->find('"', a + 1);
        if (b != std::string::npos)
            m_simOut = ready->substr(a + 1, b - a - 1);
        return true;
    }

    std::map<std::string, std::string> EditorEnv() const {
        return {{"XDG_CONFIG_HOME", m_o.out + "/config"},
                {"XDG_RUNTIME_DIR", m_o.out + "/run"},
                {"XDG_DATA_HOME", m_o.out + "/data"},
                {"GSETTINGS_BACKEND", "memory"},
                {"NO_AT_BRIDGE", "1"},
                {"DBUS_SYSTEM_BUS_ADDRESS", m_logind.Address()},
                {"LD_PRELOAD", m_preload}};
    }

    bool StartEditor() {
        m_trace = m_o.out + "/trace.txt";
        m_editor = Spawn({m_o.editor, "--verbose", "--midi=jack", "--jack-server=" + m_jack.name},
                         EditorEnv(), false, m_trace);
        if (!WaitFor([&] { return FindWindow(); }, Ms(20000)))
            return Fail("the editor's window never showed");
        // Connected: the first dump answered, and drawn.
        if (!WaitFor([&] { return CountAccepted() > 0; }, Ms(20000)))
            return Fail("the editor never read the controller");
        std::this_thread::sleep_for(Ms(800));
        FindWindow();
        FindViewTop();
        m_pinger = std::make_unique<Pinger>();
        return m_pinger->Start(m_window, Ms(m_o.pingMs)) || Fail("no pinger");
    }

    // ---- the cases ----

    void Quiet() {
        Begin();
        std::this_thread::sleep_for(Ms(2000));
        Report("quiet, 2 s", "");
    }

    // Bank Up's channel field (Bank Change on channel 1 in the simulator's memory): 20 notches
    // up, 25 ms apart, as fast as a hand spins a wheel, whatever the window does meanwhile. A
    // second X connection watches the field: the k-th change of its pixels shows the k-th new
    // value (the first 15 notches change it, from channel 1 to 16).
    void Wheel() {
        const int x = m_x + 24 + 428, y = m_y + m_viewTop + 328 + 16 * 2 + 8;
        XTestFakeMotionEvent(m_display, -1, x, y, 0);
        XSync(m_display, False);
        std::this_thread::sleep_for(Ms(400));
        const int writesBefore = CountWrites();
        std::vector<Clock::time_point> changes;
        std::atomic<bool> watching{true};
        std::thread watcher([&] {
            Display* display = XOpenDisplay(nullptr);
            std::vector<std::uint8_t> shown = Grab(display, x - 25, y - 6, 50, 12);
            while (watching) {
                const std::vector<std::uint8_t> now = Grab(display, x - 25, y - 6, 50, 12);
                if (now != shown) {
                    shown = now;
                    changes.push_back(Clock::now());
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            XCloseDisplay(display);
        });
        Begin();
        std::vector<Clock::time_point> notches;
        const auto start = Clock::now();
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_until(start + Ms(25 * i));
            notches.push_back(Clock::now());
            XTestFakeButtonEvent(m_display, 4, True, 0);
            XTestFakeButtonEvent(m_display, 4, False, 0);
            XFlush(m_display);
        }
        // The controller has the last value, channel 16 (15 on the wire), in the last write: how
        // long after the notch that set it (the 15th).
        const bool last = WaitFor(
            [&] {
                const auto write = LastWrite();
                return write && (*write)[9 + 2] == 15;
            },
            Ms(20000));
        const double lastAfter = MsSince(notches[14]);
        WaitFor([&] { return false; }, Ms(1000));
        watching = false;
        watcher.join();
        double worstShown = 0;
        int shownLate = 0;
        for (std::size_t k = 0; k < 15; ++k) {
            const double late =
                k < changes.size()
                    ? std::chrono::duration<double, std::milli>(changes[k] - notches[k]).count()
                    : 1e9;
            worstShown = std::max(worstShown, late);
            shownLate += late > 50;
        }
        char extra[256];
        std::snprintf(extra, sizeof extra,
                      "%d writes; the last value %s %.0f ms after its notch; "
                      "each value on screen within %.0f ms (%d later than 50 ms, %zu changes seen)",
                      CountWrites() - writesBefore, last ? "on the controller" : "NOT sent",
                      lastAfter, worstShown, shownLate, changes.size());
        Report("20 wheel notches", extra);
    }

    // One notch up over Bank Up's channel field, for a trace of one edit.
    void OneNotch() {
        const int x = m_x + 24 + 428, y = m_y + m_viewTop + 328 + 16 * 2 + 8;
        XTestFakeMotionEvent(m_display, -1, x, y, 0);
        XSync(m_display, False);
        std::this_thread::sleep_for(Ms(400));
        const int before = CountWrites();
        Begin();
        XTestFakeButtonEvent(m_display, 4, True, 0);
        XTestFakeButtonEvent(m_display, 4, False, 0);
        XSync(m_display, False);
        const bool written = WaitFor([&] { return CountWrites() > before; }, Ms(10000));
        WaitFor([&] { return false; }, Ms(1000));
        Report("one wheel notch", written ? "written" : "NOT written");
    }

    // A patch handed over by a second start: the unsaved-changes question answered No, then the
    // load (backup, bulk write, read-back).
    void Load() {
        const std::string patch = m_o.out + "/probe.qst";
        if (!m_o.qstctl.empty())
            std::system(("LD_PRELOAD= '" + m_o.qstctl + "' --midi=jack --jack-server=" +
                         m_jack.name + " dump -o '" + patch + "' >/dev/null 2>&1")
                            .c_str());
        std::string bytes;
        {
            std::ifstream in(patch, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        if (bytes.size() != 218) {
            std::printf("load: no patch (qstctl dump failed)\n");
            return;
        }
        bytes[48 + 10 * 4 + 5] = 9; // A on channel 10
        std::ofstream(patch, std::ios::binary) << bytes;
        Begin();
        Child second = Spawn({m_o.editor, patch}, EditorEnv(), false);
        AnswerDialog("alt+n");
        const bool loaded =
            WaitFor([&] { return Title().find("probe.qst") != std::string::npos; }, Ms(20000));
        WaitFor([&] { return false; }, Ms(1500));
        waitpid(second.pid, nullptr, 0);
        Report("patch load", loaded ? "loaded" : "NOT loaded");
    }

    void Plug() {
        Begin();
        const char* none[] = {nullptr};
        if (m_card == nullptr)
            m_card =
                umockdev_testbed_add_devicev(m_bed, "sound", "card1", m_usb,
                                             const_cast<gchar**>(none), const_cast<gchar**>(none));
        umockdev_testbed_uevent(m_bed, m_card, "add");
        const bool asked = AnswerDialog("Escape");
        WaitFor([&] { return false; }, Ms(1500));
        Report("controller plugged in", asked ? "greeted" : "no greeting seen");
    }

    void Resume(int times) {
        m_logind.PrepareForSleep(true);
        std::this_thread::sleep_for(Ms(600));
        Begin();
        for (int i = 0; i < times; ++i)
            m_logind.PrepareForSleep(false);
        const bool asked = AnswerDialog("Escape", Ms(20000));
        WaitFor([&] { return false; }, Ms(1500));
        // More greetings after more resumes (a build that handles each): answered too.
        while (AnswerDialog("Escape", Ms(3000)))
            ;
        Report(times == 1 ? "resume" : "five resumes in a row",
               asked ? "reconnected" : "no greeting seen");
    }

    // A pedal swept as fast as a foot does: 200 positions in one second from the simulator (Pedal
    // Wah, control 13), each a message the MIDI monitor pane shows; then how many of them the pane
    // showed (its trace names each line once, when it first shows) and whether the last is there.
    void PedalSweep() {
        const auto linesShown = [&] {
            int n = 0;
            std::ifstream in(m_trace);
            for (std::string line; std::getline(in, line);)
                n += line.rfind("MIDI monitor pane shows:", 0) == 0;
            return n;
        };
        const auto lastShown = [&](int value) {
            std::ifstream in(m_trace);
            std::string last;
            for (std::string line; std::getline(in, line);)
                if (line.rfind("MIDI monitor pane shows:", 0) == 0)
                    last = line;
            return last.find(" = " + std::to_string(value) + ",") != std::string::npos;
        };
        const int before = linesShown();
        Begin();
        const auto start = Clock::now();
        int value = 0;
        for (int i = 0; i < 200; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(5000 * i));
            value = i < 100 ? i * 127 / 99 : (199 - i) * 127 / 99;
            m_sim.Write("press 13 " + std::to_string(value) + "\n");
        }
        const double sent = MsSince(start);
        const bool last = WaitFor([&] { return lastShown(value); }, Ms(20000));
        WaitFor([&] { return false; }, Ms(1000));
        char extra[160];
        std::snprintf(extra, sizeof extra,
                      "200 sent in %.0f ms; %d lines shown in the pane; the last %s", sent,
                      linesShown() - before, last ? "shown" : "NOT shown");
        Report("200 pedal messages in 1 s", extra);
    }

    // A controller that floods: dumps 200 a second for 10 s on its output, as a faulty USB
    // controller can send them (faster than a MIDI cable's pace), from a JACK client of the
    // probe's own connected where the simulator's output goes.
    void Flood() {
        const int before = CountAccepted();
        DumpFlood flood;
        if (!flood.Start(m_jack.name, m_simOut)) {
            std::printf("flood: no JACK client for it\n");
            return;
        }
        Begin();
        flood.Send(2000, 200);
        WaitFor([&] { return flood.Done(); }, Ms(30000));
        WaitFor([&] { return false; }, Ms(1500));
        char extra[128];
        std::snprintf(extra, sizeof extra, "%u sent, %d answered", flood.Sent(),
                      CountAccepted() - before);
        Report("200 dumps a second for 10 s", extra);
    }

    // A controller that refuses every write, plugged in anew; then one notch.
    void Refuse() {
        if (!StartSim({"--write-errors=100000"}))
            return;
        const char* none[] = {nullptr};
        if (m_card == nullptr)
            m_card =
                umockdev_testbed_add_devicev(m_bed, "sound", "card1", m_usb,
                                             const_cast<gchar**>(none), const_cast<gchar**>(none));
        umockdev_testbed_uevent(m_bed, m_card, "add");
        AnswerDialog("Escape", Ms(20000));
        std::this_thread::sleep_for(Ms(1500));
        const int x = m_x + 24 + 428, y = m_y + m_viewTop + 328 + 16 * 2 + 8;
        XTestFakeMotionEvent(m_display, -1, x, y, 0);
        XSync(m_display, False);
        std::this_thread::sleep_for(Ms(300));
        Begin();
        XTestFakeButtonEvent(m_display, 4, True, 0);
        XTestFakeButtonEvent(m_display, 4, False, 0);
        XSync(m_display, False);
        const bool told = AnswerDialog("Return", Ms(20000));
        WaitFor([&] { return false; }, Ms(1000));
        Report("an edit the controller refuses", told ? "told" : "NOT told");
    }

private:
    bool Fail(const std::string& why) {
        std::fprintf(stderr, "qst-stall-probe: %s\n", why.c_str());
        return false;
    }
    void Begin() { m_pinger->Reset(); }
    void Report(const char* name, const std::string& extra) {
        std::printf("%-32s longest stall %7.1f ms%s%s\n", name, m_pinger->Worst(),
                    extra.empty() ? "" : "; ", extra.c_str());
        std::fflush(stdout);
    }

    bool FindWindow() {
        const std::string ids = Run("xdotool search --onlyvisible --name '^Tavrin QST Control - '");
        if (ids.empty())
            return false;
        m_window = std::stoul(ids.substr(0, ids.find('\n')));
        Window child;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &m_x, &m_y,
                              &child);
        return true;
    }
    std::string Title() { return Run("xdotool getwindowname " + std::to_string(m_window)); }
    // The menu bar is light, the view dark: the view starts at the first dark pixel.
    void FindViewTop() {
        for (int y = 0; y < 100; ++y) {
            const auto p = Grab(m_x + 2, m_y + y, 1, 1);
            if (p.size() == 3 && p[0] + p[1] + p[2] < 300) {
                m_viewTop = y;
                return;
            }
        }
    }
    std::vector<std::uint8_t> Grab(int x, int y, int width, int height) {
        return Grab(m_display, x, y, width, height);
    }
    static std::vector<std::uint8_t> Grab(Display* display, int x, int y, int width, int height) {
        std::vector<std::uint8_t> pixels;
        XImage* image =
            XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const unsigned long p = XGetPixel(image, column, row);
                pixels.push_back(static_cast<std::uint8_t>(p >> 16));
                pixels.push_back(static_cast<std::uint8_t>(p >> 8));
                pixels.push_back(static_cast<std::uint8_t>(p));
            }
        XDestroyImage(image);
        return pixels;
    }
    // Answers the next message box with the keys, once it shows.
    bool AnswerDialog(const std::string& keys, Ms timeout = Ms(15000)) {
        std::string id;
        if (!WaitFor(
                [&] {
                    id = Run("xdotool search --onlyvisible --name '^Tavrin QST Control$'");
                    return !id.empty();
                },
                timeout))
            return false;
        id = id.substr(0, id.find('\n'));
        std::this_thread::sleep_for(Ms(200));
        // A pixel's step first: "--sync" waits for ever where the pointer is there already.
        Run("timeout 20 xdotool mousemove_relative 1 1 mousemove --sync --window " + id + " 10 10");
        Run("xdotool key " + keys);
        WaitFor(
            [&] {
                return Run("xdotool search --onlyvisible --name '^Tavrin QST Control$'").empty();
            },
            Ms(5000));
        return true;
    }
    int CountWrites() {
        int n = 0;
        for (const Traced& m : ReadTrace(m_trace))
            n += IsWriteOne(m);
        return n;
    }
    int CountAccepted() {
        int n = 0;
        for (const Traced& m : ReadTrace(m_trace))
            n += IsAcceptedReply(m);
        return n;
    }
    std::optional<std::vector<std::uint8_t>> LastWrite() {
        std::optional<std::vector<std::uint8_t>> last;
        for (const Traced& m : ReadTrace(m_trace))
            if (IsWriteOne(m))
                last = m.bytes;
        return last;
    }

    Options m_o;
    std::string m_preload;
    Display* m_display = nullptr;
    JackServer m_jack;
    FakeLogind m_logind;
    UMockdevTestbed* m_bed = nullptr;
    gchar* m_usb = nullptr;
    gchar* m_card = nullptr;
    Child m_sim;
    std::string m_simOut; // its output port, the editor's input
    Child m_editor;
    std::string m_trace;
    Window m_window = 0;
    int m_x = 0, m_y = 0, m_viewTop = 0;
    std::unique_ptr<Pinger> m_pinger;
};

// Runs this program again under umockdev-wrapper, whose preload library only the editor keeps.
void RunUnderUmockdev(char** argv) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "libumockdev-preload"))
        return;
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return;
    std::vector<char*> args{const_cast<char*>("/usr/bin/umockdev-wrapper"), self};
    for (char** arg = argv + 1; *arg; ++arg)
        args.push_back(*arg);
    args.push_back(nullptr);
    execv(args[0], args.data());
}

} // namespace

int main(int argc, char** argv) {
    RunUnderUmockdev(argv);
    std::string preload;
    if (const char* p = std::getenv("LD_PRELOAD"); p && std::strstr(p, "umockdev")) {
        preload = p;
        unsetenv("LD_PRELOAD");
    }
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* prefix) { return arg.substr(std::strlen(prefix)); };
        if (arg.rfind("--editor=", 0) == 0)
            o.editor = value("--editor=");
        else if (arg.rfind("--sim=", 0) == 0)
            o.sim = value("--sim=");
        else if (arg.rfind("--qstctl=", 0) == 0)
            o.qstctl = value("--qstctl=");
        else if (arg.rfind("--out=", 0) == 0)
            o.out = value("--out=");
        else if (arg == "--trace-only")
            o.traceOnly = true;
        else if (arg.rfind("--ping-ms=", 0) == 0)
            o.pingMs = std::max(1, std::atoi(value("--ping-ms=").c_str()));
    }
    if (o.editor.empty() || o.sim.empty()) {
        std::fprintf(stderr, "usage: qst-stall-probe --editor=PATH --sim=PATH [--qstctl=PATH] "
                             "[--out=FOLDER] [--ping-ms=N] [--trace-only]\n");
        return 2;
    }
    Stage stage(o);
    if (!stage.Set(preload))
        return 1;
    if (o.traceOnly) {
        stage.OneNotch();
        stage.Load();
        return 0;
    }
    stage.Quiet();
    stage.Wheel();
    stage.Load();
    stage.Plug();
    stage.Resume(1);
    stage.Resume(5);
    stage.PedalSweep();
    stage.Flood();
    stage.Refuse();
    return 0;
}
