// The editor as a user meets it, measured from outside its process on an X server of our own
// (Xvfb): the time from starting the program to the first painted frame of its window (the
// first XDamage report on it), paired in each round with a bare GTK 3 window of the same size
// started the same way, with GTK's defaults and with OpenGL off as the editor runs; the
// resident memory of each once it idles; and the CPU time the editor takes over 10 s of
// idling with a controller connected (the in-process simulator), with its wake-ups.
//
// The editor runs without a controller and without the start-up dialogs, on a settings file
// of its own.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/PrivateXServer.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kEditor = QST_BINARY_DIR "/app/qst-control";
const std::string kBare = QST_BINARY_DIR "/bench/bare-gtk-window";
constexpr auto kFrameTimeout = std::chrono::seconds(20);
constexpr auto kIdleSettle = std::chrono::milliseconds(700);

int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0; // windows that take no damage (input-only) and windows already gone
}

// One X connection that watches top-level windows being created and damaged.
class Watcher {
public:
    bool Open() {
        XSetErrorHandler(IgnoreXErrors);
        m_display = XOpenDisplay(nullptr);
        int error = 0;
        if (m_display == nullptr || !XDamageQueryExtension(m_display, &m_damageEvent, &error))
            return false;
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, True);
        return true;
    }
    ~Watcher() {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }
    // Milliseconds from `start` to the first damage of a top-level window created since.
    std::optional<double> WaitForFirstFrame(Clock::time_point start) {
        std::vector<Damage> damages;
        std::optional<double> frame;
        while (!frame && Clock::now() - start < kFrameTimeout) {
            if (!XPending(m_display)) {
                pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
                poll(&fd, 1, 50);
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == CreateNotify && !event.xcreatewindow.override_redirect)
                damages.push_back(
                    XDamageCreate(m_display, event.xcreatewindow.window, XDamageReportNonEmpty));
            else if (event.type == m_damageEvent + XDamageNotify)
                frame = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        for (Damage d : damages)
            XDamageDestroy(m_display, d);
        XSync(m_display, True);
        return frame;
    }

private:
    Display* m_display = nullptr;
    int m_damageEvent = 0;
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

// Resident memory of the process in MB (Rss of smaps_rollup).
double ResidentMB(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string name;
    long kb = 0;
    while (rollup >> name) {
        if (name == "Rss:" && rollup >> kb)
            return kb / 1024.0;
    }
    return 0;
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

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The display, a settings folder without dialogs, and the programs, made once.
struct Stage {
    PrivateXServer x;
    Watcher watcher;
    std::string config;
    bool ok = false;

    Stage() {
        char pattern[] = "/tmp/bench-startup-XXXXXX";
        config = mkdtemp(pattern);
        std::system(("mkdir -p '" + config + "/Tavrin/QST'").c_str());
        std::ofstream(config + "/Tavrin/QST/QST Control.ini")
            << "[Device]\nPromptIfNoHW=0\n[Dialogs]\nStartMsg=0\n";
        setenv("GSETTINGS_BACKEND", "memory", 1);
        ok = access(kEditor.c_str(), X_OK) == 0 && access(kBare.c_str(), X_OK) == 0 && x.Start() &&
             watcher.Open();
    }
    ~Stage() { std::system(("rm -rf '" + config + "'").c_str()); }

    Program Editor(std::vector<std::string> args = {}) const {
        args.insert(args.begin(), kEditor);
        // XDG_RUNTIME_DIR: an editor the user runs meanwhile must not take the start over.
        return {args, {"XDG_CONFIG_HOME=" + config, "XDG_RUNTIME_DIR=" + config}};
    }
};

Stage& TheStage() {
    static Stage stage;
    return stage;
}

struct Launched {
    pid_t pid = -1;
    double firstFrameMs = 0;
};

std::optional<Launched> Launch(Stage& stage, const Program& program) {
    const Clock::time_point start = Clock::now();
    Launched launched;
    launched.pid = Spawn(program);
    const std::optional<double> frame = stage.watcher.WaitForFirstFrame(start);
    if (!frame) {
        Stop(launched.pid);
        return std::nullopt;
    }
    launched.firstFrameMs = *frame;
    return launched;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.ok) {
        state.SkipWithError("needs Xvfb with XDamage and the built qst-control");
        return;
    }
    const Program programs[] = {
        stage.Editor(),
        {{kBare}, {}},
        {{kBare}, {"GDK_GL=disable"}},
    };
    std::vector<double> frames[3], rss[3];
    for (auto _ : state) {
        double editorMs = 0;
        for (int i = 0; i < 3; ++i) {
            const std::optional<Launched> launched = Launch(stage, programs[i]);
            if (!launched) {
                state.SkipWithError("a window never painted");
                return;
            }
            std::this_thread::sleep_for(kIdleSettle);
            frames[i].push_back(launched->firstFrameMs);
            rss[i].push_back(ResidentMB(launched->pid));
            Stop(launched->pid);
            if (i == 0)
                editorMs = launched->firstFrameMs;
        }
        state.SetIterationTime(editorMs / 1000.0);
    }
    const double editor = Median(frames[0]), bare = Median(frames[1]),
                 bareGLOff = Median(frames[2]);
    state.counters["editor_ms"] = editor;
    state.counters["bare_ms"] = bare;
    state.counters["bare_gl_off_ms"] = bareGLOff;
    state.counters["ratio"] = editor / bare;
    state.counters["ratio_gl_off"] = editor / bareGLOff;
    state.counters["editor_rss_MB"] = Median(rss[0]);
    state.counters["bare_rss_MB"] = Median(rss[1]);
    state.counters["bare_gl_off_rss_MB"] = Median(rss[2]);
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// A controller connected (the in-process simulator) and nobody touching anything.
void BM_IdleWithController(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.ok) {
        state.SkipWithError("needs Xvfb with XDamage and the built qst-control");
        return;
    }
    double cpu = 0, wakeUps = 0;
    for (auto _ : state) {
        const std::optional<Launched> launched = Launch(stage, stage.Editor({"--simulate=dravik"}));
        if (!launched) {
            state.SkipWithError("the editor never painted");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double cpuBefore = CpuMs(launched->pid);
        const long switchesBefore = ContextSwitches(launched->pid);
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        cpu = CpuMs(launched->pid) - cpuBefore;
        wakeUps = static_cast<double>(ContextSwitches(launched->pid) - switchesBefore);
        Stop(launched->pid);
    }
    state.counters["cpu_ms_in_10s"] = cpu;
    state.counters["wake_ups_in_10s"] = wakeUps;
}
BENCHMARK(BM_IdleWithController)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
