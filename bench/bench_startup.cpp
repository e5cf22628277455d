// The editor as a user meets it, measured from outside its process on an X server of our own
// (Xvfb): the time from starting the program to its window's first frame, taken from the
// window's pixels (grabbed every millisecond or two after the map: the first report of damage is
// only the server clearing the new window), both the first pixels that stay 100 ms (the window
// as it shows) and those that then stay 1.5 s (with a controller's settings in its rows); and
// the resident memory the process has of its own once it idles (anonymous and file pages, not
// shared memory: the JACK server's segments that a client maps, and the X server's SHM segments,
// which are shown apart). Every round starts each case once, in an order that turns from round
// to round, beside a bare GTK 3 window of the editor's size with a menu bar
// (bench/bare-gtk-window, OpenGL off as in the editor); medians of the rounds.
//
// The editor runs without the start-up dialogs, on a fresh settings file each time (so it
// scans for the controller), with no MIDI system (ALSA is missing on these machines), without
// a controller on a JACK server of the benchmark's own, with the in-process simulated Dravik,
// and on JACK beside qst-sim on ports named as the real controller's ("QST Dravik MkII"), which
// get the wake-up burst. Memory is also taken at GDK_SCALE=2.
//
//   QST_BENCH_ROUNDS=N        rounds (default 7)
//   QST_BENCH_BASELINE=DIR    also runs DIR/qst-control (another build) in the same rounds
//   QST_BENCH_DISPLAY=:N      the display number for the X server (default: any free one)
//   QST_BENCH_SHOTS=DIR       keeps each case's settled frame as DIR/<case>.ppm, to look at
//
// A benchmark, not a test: it judges nothing. The last benchmark is the CPU time the editor
// takes over 10 s of idling with a controller connected, with its wake-ups.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/PrivateXServer.h"
#include "common/QstSimProcess.h"
#include "common/jack/JackTestServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

const std::string kEditor = QST_BINARY_DIR "/app/qst-control";
const std::string kBare = QST_BINARY_DIR "/bench/bare-gtk-window";
constexpr auto kFrameTimeout = std::chrono::seconds(20);
// Pixels unchanged this long are the settled frame. Longer than any pause of a start that is
// still going on (a scan with a controller that answers, between the window and its rows).
constexpr auto kSettle = std::chrono::milliseconds(1500);
constexpr auto kIdleBeforeMemory = std::chrono::milliseconds(500);
// Pixels that stay this long are a frame the user sees (one still being painted is replaced
// within a frame or two): the window as it first shows, before a controller's rows perhaps.
constexpr auto kFirstFrameHeld = std::chrono::milliseconds(100);
// Room for the editor's window at scale 2.
constexpr int kScreenWidth = 2400, kScreenHeight = 2000;

int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0; // windows already gone, and grabs of a window being resized
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::uint64_t Hash(const char* data, std::size_t size) {
    std::uint64_t h = 1469598103934665603ull;
    const auto* words = reinterpret_cast<const std::uint64_t*>(data);
    for (std::size_t i = 0; i < size / 8; ++i)
        h = (h ^ words[i]) * 1099511628211ull;
    for (std::size_t i = size / 8 * 8; i < size; ++i)
        h = (h ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
    return h;
}

bool AllBlack(const char* data, std::size_t size) {
    return std::all_of(data, data + size, [](char c) { return c == 0; });
}

// What one start showed, in ms from the start of the process.
struct Frame {
    double mapMs = 0;          // the window was mapped
    double firstContentMs = 0; // the first grab that was not all black
    double firstFrameMs = 0;   // the first pixels (not black) that stayed kFirstFrameHeld
    double settledMs = 0;      // the first grab of the pixels that then stayed
    int blackGrabs = 0;        // grabs after the map that were all black
};

// One X connection that sees top-level windows being created and mapped, and grabs them.
class Watcher {
public:
    bool Open() {
        XSetErrorHandler(IgnoreXErrors);
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr)
            return false;
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, True);
        return true;
    }
    ~Watcher() {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }

    // Forgets what earlier programs' windows did.
    void Forget() {
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }

    // shot: where the settled frame goes (a PPM file), or empty.
    std::optional<Frame> WaitForSettledFrame(Clock::time_point start, const std::string& shot) {
        const Window window = WaitForMap(start);
        if (window == 0)
            return std::nullopt;
        Frame frame;
        frame.mapMs = Ms(m_mappedAt - start).count();
        std::uint64_t last = 0;
        bool haveLast = false, content = false, lastChangeBlack = false;
        Clock::time_point lastChange = Clock::now();
        while (Clock::now() - start < kFrameTimeout) {
            DrainEvents(window);
            const Clock::time_point at = Clock::now();
            bool black = false;
            const std::optional<std::uint64_t> hash = Grab(window, black);
            if (!hash)
                return std::nullopt; // the window went
            if (!content && black)
                ++frame.blackGrabs;
            if (!content && !black) {
                content = true;
                frame.firstContentMs = Ms(at - start).count();
            }
            if (!haveLast || *hash != last) {
                last = *hash;
                haveLast = true;
                lastChange = at;
                lastChangeBlack = black;
                frame.settledMs = Ms(at - start).count();
            } else if (frame.firstFrameMs == 0 && !lastChangeBlack &&
                       at - lastChange >= kFirstFrameHeld) {
                frame.firstFrameMs = frame.settledMs;
            }
            if (haveLast && *hash == last && at - lastChange >= kSettle) {
                if (!shot.empty())
                    Save(window, shot);
                return content ? std::optional<Frame>(frame) : std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return std::nullopt;
    }

private:
    // The first top-level window (not override-redirect, not tiny) mapped since start.
    Window WaitForMap(Clock::time_point start) {
        while (Clock::now() - start < kFrameTimeout) {
            if (!XPending(m_display)) {
                pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
                poll(&fd, 1, 5);
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(m_display, event.xmap.window, &attributes) &&
                    attributes.c_class == InputOutput && attributes.width > 100) {
                    m_mappedAt = Clock::now();
                    m_width = attributes.width;
                    m_height = attributes.height;
                    m_x = attributes.x;
                    m_y = attributes.y;
                    return event.xmap.window;
                }
            }
        }
        return 0;
    }

    void DrainEvents(Window window) {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ConfigureNotify && event.xconfigure.window == window) {
                m_width = event.xconfigure.width;
                m_height = event.xconfigure.height;
                m_x = event.xconfigure.x;
                m_y = event.xconfigure.y;
            }
        }
    }

    // The part of the window on the screen (a grab of more fails).
    std::optional<std::uint64_t> Grab(Window window, bool& black) {
        const int screenWidth = DisplayWidth(m_display, DefaultScreen(m_display));
        const int screenHeight = DisplayHeight(m_display, DefaultScreen(m_display));
        const int width = std::min(m_width, screenWidth - m_x);
        const int height = std::min(m_height, screenHeight - m_y);
        if (width <= 0 || height <= 0)
            return std::nullopt;
        XImage* image = XGetImage(m_display, window, 0, 0, width, height, AllPlanes, ZPixmap);
        if (image == nullptr) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, window, &attributes))
                return std::nullopt;
            black = true;
            return 0; // being resized: taken again next time
        }
        const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * image->height;
        const std::uint64_t hash = Hash(image->data, size);
        black = AllBlack(image->data, size);
        XDestroyImage(image);
        return hash;
    }

    void Save(Window window, const std::string& path) {
        XImage* image = XGetImage(m_display, window, 0, 0, m_width, m_height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return;
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << image->width << " " << image->height << "\n255\n";
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                                     static_cast<char>(pixel)};
                out.write(rgb, 3);
            }
        }
        XDestroyImage(image);
    }

    Display* m_display = nullptr;
    Clock::time_point m_mappedAt;
    int m_width = 0, m_height = 0, m_x = 0, m_y = 0;
};

struct Program {
    std::vector<std::string> argv;
    std::vector<std::string> env; // NAME=value added to ours
};

pid_t Spawn(const Program& program) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    for (const std::string& e : program.env)
        putenv(const_cast<char*>(e.c_str()));
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> args;
    for (const std::string& a : program.argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

struct Resident {
    double ownMB = 0; // anonymous and file pages
    double shmMB = 0; // the X server's shared memory segments (uploads to the window)
};

// What the process holds of its own: every mapping but shared memory, that is the JACK server's
// segments (/dev/shm) and the X server's SHM segments (counted apart).
Resident ResidentOf(pid_t pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    enum { kOwn, kJack, kXShm } kind = kOwn;
    long own = 0, shm = 0;
    while (std::getline(smaps, line)) {
        const std::size_t colon = line.find(':');
        const bool header = colon == std::string::npos || line.find('-') < colon;
        if (header) {
            kind = line.find("/dev/shm/") != std::string::npos ? kJack
                   : line.find("/SYSV") != std::string::npos   ? kXShm
                                                               : kOwn;
            continue;
        }
        if (line.compare(0, 4, "Rss:") != 0)
            continue;
        const long kb = std::atol(line.c_str() + 4);
        if (kind == kOwn)
            own += kb;
        else if (kind == kXShm)
            shm += kb;
    }
    return {own / 1024.0, shm / 1024.0};
}

// User and system CPU time of every thread of the process, in ms.
double CpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

// Context switches of every thread: each one is a wake-up.
long ContextSwitches(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    long total = 0;
    DIR* dir = opendir(tasks.c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    if (dir)
        closedir(dir);
    return total;
}

struct Case {
    std::string name;
    Program program;
    bool controllerOnJack = false; // qst-sim on ports named as the real controller's
    bool isBare = false;
    int scale = 1;
};

// The display, the JACK server, a settings folder and the cases, made once.
class Stage {
public:
    Stage() {
        char pattern[] = "/tmp/bench-startup-XXXXXX";
        m_config = mkdtemp(pattern);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        m_ok = access(kEditor.c_str(), X_OK) == 0 && access(kBare.c_str(), X_OK) == 0 &&
               StartXServer() && m_watcher.Open();
        if (!m_ok)
            m_problem = "needs Xvfb and the built qst-control and bare-gtk-window";
        JackTestServer& jack = JackTestServer::Shared();
        m_jack = jack.IsRunning() ? jack.Name() : std::string();
    }
    ~Stage() { std::system(("rm -rf '" + m_config + "'").c_str()); }

    bool Ok() const { return m_ok; }
    const std::string& Problem() const { return m_problem; }

    std::vector<Case> Cases() const {
        std::vector<Case> cases;
        const char* baseline = std::getenv("QST_BENCH_BASELINE");
        std::vector<std::pair<std::string, std::string>> editors = {{"", kEditor}};
        if (baseline != nullptr)
            editors.push_back({"old ", std::string(baseline) + "/qst-control"});
        for (int scale : {1, 2}) {
            const std::string suffix = scale == 1 ? "" : " @2x";
            cases.push_back(
                {"bare GTK window" + suffix, {{kBare}, ScaleEnv(scale)}, false, true, scale});
            for (const auto& [prefix, binary] : editors) {
                if (!m_jack.empty())
                    cases.push_back(
                        {prefix + "no controller, JACK" + suffix,
                         Editor(binary, {"--midi=jack", "--jack-server=" + m_jack}, scale), false,
                         false, scale});
                if (scale != 1)
                    continue;
                cases.push_back(
                    {prefix + "no MIDI system", Editor(binary, {"--midi=alsa"}, 1), false});
                cases.push_back(
                    {prefix + "simulated Dravik", Editor(binary, {"--simulate=dravik"}, 1), false});
                if (!m_jack.empty())
                    cases.push_back({prefix + "QST Dravik MkII on JACK",
                                     Editor(binary, {"--midi=jack", "--jack-server=" + m_jack}, 1),
                                     true});
            }
        }
        return cases;
    }

    struct Result {
        Frame frame;
        Resident memory;
    };
    std::optional<Result> Run(const Case& c) {
        WriteSettings();
        std::unique_ptr<QstSimProcess> sim;
        if (c.controllerOnJack) {
            sim = std::make_unique<QstSimProcess>();
            if (!sim->StartAndWaitReady(
                    {"--midi=jack", "--jack-server=" + m_jack, "--name=QST Dravik MkII", "dravik"}))
                return std::nullopt;
        }
        m_watcher.Forget();
        const Clock::time_point start = Clock::now();
        const pid_t pid = Spawn(c.program);
        const char* shots = std::getenv("QST_BENCH_SHOTS");
        const std::optional<Frame> frame = m_watcher.WaitForSettledFrame(
            start, shots ? std::string(shots) + "/" + c.name + ".ppm" : "");
        std::optional<Result> result;
        if (frame) {
            std::this_thread::sleep_for(kIdleBeforeMemory);
            result = Result{*frame, ResidentOf(pid)};
        }
        Stop(pid);
        return result;
    }

    Program Editor(const std::string& binary, std::vector<std::string> args, int scale) const {
        args.insert(args.begin(), binary);
        std::vector<std::string> env = ScaleEnv(scale);
        // XDG_RUNTIME_DIR: an editor the user runs meanwhile must not take the start over.
        env.push_back("XDG_CONFIG_HOME=" + m_config);
        env.push_back("XDG_RUNTIME_DIR=" + m_config);
        return {args, env};
    }

private:
    static std::vector<std::string> ScaleEnv(int scale) {
        return {"GDK_SCALE=" + std::to_string(scale)};
    }
    // No dialogs, and no port names from an earlier start: every start scans.
    void WriteSettings() const {
        std::system(("mkdir -p '" + m_config + "/Tavrin/QST'").c_str());
        std::ofstream(m_config + "/Tavrin/QST/QST Control.ini")
            << "[Device]\nPromptIfNoHW=0\n[Dialogs]\nStartMsg=0\n";
    }

    // An X server of the benchmark's own, large enough for the editor at scale 2, with a black
    // root: a window not drawn yet shows black, not the root's pattern.
    bool StartXServer() {
        PrivateXServer::Options options;
        options.blackRoot = true;
        if (const char* fixed = std::getenv("QST_BENCH_DISPLAY"))
            options.display = fixed;
        return m_x.Start(kScreenWidth, kScreenHeight, options);
    }

    PrivateXServer m_x;
    Watcher m_watcher;
    std::string m_config;
    std::string m_jack;
    std::string m_problem;
    bool m_ok = false;
};

Stage& TheStage() {
    static Stage stage;
    return stage;
}

int Rounds() {
    const char* rounds = std::getenv("QST_BENCH_ROUNDS");
    const int n = rounds ? std::atoi(rounds) : 7;
    return std::max(n, 1);
}

struct Samples {
    std::vector<double> settled, firstFrame, firstContent, map, ownMB, shmMB;
    int blackGrabs = 0;
};

void Report(benchmark::State& state, const std::vector<Case>& cases,
            std::map<std::string, Samples>& samples) {
    std::printf("\n%-32s %7s %8s %8s %7s %8s %7s %6s %7s %7s %7s\n", "start", "map ms", "content",
                "first ms", "x bare", "settled", "x bare", "black", "own MB", "x bare", "X shm");
    for (const Case& c : cases) {
        Samples& s = samples[c.name];
        const Samples& bare = samples[c.scale == 1 ? "bare GTK window" : "bare GTK window @2x"];
        const double first = Median(s.firstFrame), bareFirst = Median(bare.firstFrame);
        const double settled = Median(s.settled), bareSettled = Median(bare.settled);
        const double mb = Median(s.ownMB), bareMB = Median(bare.ownMB);
        std::printf("%-32s %7.1f %8.1f %8.1f %7.2f %8.1f %7.2f %6d %7.1f %7.2f %7.1f\n",
                    c.name.c_str(), Median(s.map), Median(s.firstContent), first, first / bareFirst,
                    settled, settled / bareSettled, s.blackGrabs, mb, mb / bareMB, Median(s.shmMB));
        std::string key = c.name;
        std::replace(key.begin(), key.end(), ' ', '_');
        state.counters[key + "_first_ms"] = first;
        state.counters[key + "_settled_ms"] = settled;
        state.counters[key + "_own_MB"] = mb;
    }
    std::printf("(medians of %zu rounds; \"first\": the first pixels that stayed 100 ms, "
                "\"settled\": the pixels that then stayed 1.5 s; \"black\": grabs after the map "
                "that were all black, summed over the rounds; \"own\": anonymous and file pages, "
                "without shared memory, the X server's SHM apart)\n",
                samples.empty() ? std::size_t{0} : samples.begin()->second.settled.size());
    std::fflush(stdout);
}

void BM_FirstFrameAndMemory(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.Ok()) {
        state.SkipWithError(stage.Problem().c_str());
        return;
    }
    const std::vector<Case> cases = stage.Cases();
    std::map<std::string, Samples> samples;
    for (auto _ : state) {
        for (int round = 0; round < Rounds(); ++round) {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const Case& c = cases[(i + static_cast<std::size_t>(round)) % cases.size()];
                const auto result = stage.Run(c);
                if (!result) {
                    state.SkipWithError(("no settled frame: " + c.name).c_str());
                    return;
                }
                Samples& s = samples[c.name];
                s.settled.push_back(result->frame.settledMs);
                s.firstFrame.push_back(result->frame.firstFrameMs > 0 ? result->frame.firstFrameMs
                                                                      : result->frame.settledMs);
                s.shmMB.push_back(result->memory.shmMB);
                s.firstContent.push_back(result->frame.firstContentMs);
                s.map.push_back(result->frame.mapMs);
                s.ownMB.push_back(result->memory.ownMB);
                s.blackGrabs += result->frame.blackGrabs;
            }
        }
        state.SetIterationTime(Median(samples[cases.front().name].firstFrame) / 1000.0);
    }
    Report(state, cases, samples);
}
BENCHMARK(BM_FirstFrameAndMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A controller connected (the in-process simulator) and nobody touching anything.
void BM_IdleWithController(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.Ok()) {
        state.SkipWithError(stage.Problem().c_str());
        return;
    }
    double cpu = 0, wakeUps = 0;
    for (auto _ : state) {
        const pid_t pid = Spawn(stage.Editor(kEditor, {"--simulate=dravik"}, 1));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double cpuBefore = CpuMs(pid);
        const long switchesBefore = ContextSwitches(pid);
        const Clock::time_point idle = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - idle).count());
        cpu = CpuMs(pid) - cpuBefore;
        wakeUps = static_cast<double>(ContextSwitches(pid) - switchesBefore);
        Stop(pid);
    }
    state.counters["cpu_ms_in_10s"] = cpu;
    state.counters["wake_ups_in_10s"] = wakeUps;
}
BENCHMARK(BM_IdleWithController)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
