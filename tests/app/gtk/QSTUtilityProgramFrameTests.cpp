// qst:gui
// qst:wm
// The program as a user starts it, on an X server of the test's own, with real X input
// (xdotool): a second start with a patch hands it to the first, which shows it; a second start
// without one says another copy runs; a copy killed with SIGKILL does not block the next; the
// splash is on the screen during start-up (a preloaded library holds start-up before the main
// window shows, and the test takes its screenshot, <build>/tests/app/gtk/startup-splash.png)
// and gone once the main window shows; without a display the program ends with GTK's error.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/QSTUtilityHandOver.h"
#include "common/PrivateRuntimeFolder.h"
#include "common/PrivateXServer.h"
#include "common/TempFolder.h"
#include "common/WaitUntil.h"
#include "support/TvAppEventBlock.h"
#include "support/TvHandOverSocket.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kProgram = QST_BINARY_DIR "/app/qst-control";
const std::string kQstctl = QST_BINARY_DIR "/tools/qstctl";
constexpr auto kPatience = kTestPatience;

PrivateXServer g_server;

int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0; // windows that went while we looked at them
}

// A started program, ended with SIGKILL if the test does not wait for it.
class Program {
public:
    Program(const std::vector<std::string>& args, const std::string& folder, const char* log) {
        m_log = folder + "/" + log;
        m_pid = fork();
        if (m_pid != 0)
            return;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out = open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }
    ~Program() {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t Pid() const { return m_pid; }
    // The exit status once it ended within the limit; -1 for a signal.
    std::optional<int> Wait(std::chrono::milliseconds limit = kPatience) {
        WaitUntil(
            [&] {
                int status = 0;
                if (waitpid(m_pid, &status, WNOHANG) == m_pid)
                    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return m_status.has_value();
            },
            limit);
        return m_status;
    }
    void Signal(int sig) { kill(m_pid, sig); }
    void Kill() {
        kill(m_pid, SIGKILL);
        Wait();
    }
    std::string Log() const {
        std::ifstream in(m_log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::string m_log;
};

struct TopLevel {
    Window id = 0;
    std::string name;
    std::string windowClass;
    pid_t pid = 0;
    XWindowAttributes attributes{};
    // On the screen as the user sees it: with the window manager's frame around it, if any.
    int x = 0, y = 0, width = 0, height = 0;
    // The window itself on the screen (inside the frame).
    int clientX = 0, clientY = 0;
};

bool HasWMState(Display* display, Window window) {
    const Atom state = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool has = XGetWindowProperty(display, window, state, 0, 0, False, AnyPropertyType, &type,
                                        &format, &items, &after, &data) == Success &&
                     type != None;
    if (data != nullptr)
        XFree(data);
    return has;
}

// The program's window below a window manager's frame (a root child without WM_STATE).
Window ClientOf(Display* display, Window frame, int depth = 3) {
    if (HasWMState(display, frame) || depth == 0)
        return frame;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, frame, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == 0; ++i) {
            const Window client = ClientOf(display, children[i], depth - 1);
            if (HasWMState(display, client))
                found = client;
        }
        XFree(children);
    }
    return found != 0 ? found : frame;
}

class ProgramFrameTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_ready = g_server.Start();
        if (s_ready)
            s_display = XOpenDisplay(nullptr);
        XSetErrorHandler(&IgnoreXErrors);
    }
    static void TearDownTestSuite() {
        if (s_display != nullptr)
            XCloseDisplay(s_display);
    }
    void SetUp() override {
        if (!s_ready || s_display == nullptr)
            GTEST_SKIP() << "no X server for the test";
        if (access(kProgram.c_str(), X_OK) != 0)
            GTEST_SKIP() << "qst-control is not built";
        // Settings of the test's own: no start-up dialog, so only what the test does shows.
        fs::create_directories(m_folder + "/config/Tavrin/QST");
        std::ofstream(m_folder + "/config/Tavrin/QST/QST Control.ini")
            << "[Device]\nPromptIfNoHW=0\n[Dialogs]\nStartMsg=0\n";
        setenv("XDG_CONFIG_HOME", (m_folder + "/config").c_str(), 1);
        // The backups a load keeps go here, not to the home folder of whoever runs the tests.
        setenv("XDG_DATA_HOME", (m_folder + "/data").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // GTK's accessibility bridge can wait without end on a session bus that does not answer.
        setenv("NO_AT_BRIDGE", "1", 1);
    }
    static std::vector<TopLevel> TopLevels() {
        XSync(s_display, False);
        std::vector<TopLevel> found;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(s_display, DefaultRootWindow(s_display), &root, &parent, &children, &count);
        const Atom pidAtom = XInternAtom(s_display, "_NET_WM_PID", False);
        for (unsigned i = 0; i < count; ++i) {
            TopLevel t;
            XWindowAttributes frame{};
            if (!XGetWindowAttributes(s_display, children[i], &frame) ||
                frame.map_state != IsViewable)
                continue;
            t.x = frame.x;
            t.y = frame.y;
            t.width = frame.width;
            t.height = frame.height;
            t.id = ClientOf(s_display, children[i]);
            if (!XGetWindowAttributes(s_display, t.id, &t.attributes) ||
                t.attributes.map_state != IsViewable)
                continue;
            Window ignored = 0;
            XTranslateCoordinates(s_display, t.id, DefaultRootWindow(s_display), 0, 0, &t.clientX,
                                  &t.clientY, &ignored);
            char* name = nullptr;
            if (XFetchName(s_display, t.id, &name) && name != nullptr) {
                t.name = name;
                XFree(name);
            }
            XClassHint hint{};
            if (XGetClassHint(s_display, t.id, &hint)) {
                t.windowClass = hint.res_class;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(s_display, t.id, pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) == Success &&
                items == 1)
                t.pid = static_cast<pid_t>(*reinterpret_cast<const long*>(data));
            if (data != nullptr)
                XFree(data);
            found.push_back(t);
        }
        XFree(children);
        return found;
    }
    // The visible top-level window of pid whose name starts with prefix.
    static std::optional<TopLevel> Find(pid_t pid, const std::string& prefix) {
        for (const TopLevel& t : TopLevels())
            if (t.pid == pid && t.name.compare(0, prefix.size(), prefix) == 0)
                return t;
        return std::nullopt;
    }
    static std::optional<TopLevel> WaitForWindow(pid_t pid, const std::string& prefix) {
        std::optional<TopLevel> found;
        WaitUntil([&] { return (found = Find(pid, prefix)).has_value(); });
        return found;
    }
    // The window once it stays where it is: a window manager frames a window as it maps it, and
    // the program may centre it again on its frame then.
    static std::optional<TopLevel> WaitForSettledWindow(pid_t pid, const std::string& prefix) {
        std::optional<TopLevel> found;
        int x = -1, y = -1, still = 0;
        WaitUntil([&] {
            found = Find(pid, prefix);
            if (!found)
                return false;
            still = found->x == x && found->y == y ? still + 1 : 0;
            x = found->x;
            y = found->y;
            return still >= 15;
        });
        return found;
    }
    static bool SplashShown() {
        for (const TopLevel& t : TopLevels())
            if (t.windowClass == "Tavrin Splash")
                return true;
        return false;
    }
    // Real input through the X server's test extension, to the window given the focus. Bounded:
    // "--sync" waits without end for a focus that never comes (a window that went).
    static void Keys(const TopLevel& window, const std::string& keys) {
        const std::string command = "timeout 20 xdotool windowfocus --sync " +
                                    std::to_string(window.id) + " key --delay 50 " + keys +
                                    " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::string Patch(const std::string& name) {
        const std::string path = m_folder + "/" + name;
        const std::string command =
            kQstctl + " --simulate=dravik dump -o '" + path + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    }
    // The program's message boxes and questions: windows of pid with the bare title.
    static int Questions(pid_t pid) {
        int count = 0;
        for (const TopLevel& t : TopLevels())
            count += t.pid == pid && t.name == "Tavrin QST Control";
        return count;
    }
    static std::optional<TopLevel> Question(pid_t pid) {
        for (const TopLevel& t : TopLevels())
            if (t.pid == pid && t.name == "Tavrin QST Control")
                return t;
        return std::nullopt;
    }
    // An edit in the editor of pid, which then has something unsaved to ask about: a wheel notch
    // over Tap's channel field (the Dravik's view, below the menu bar), repeated until one is
    // taken (the field is greyed until the controller's settings are read). The pointer is moved
    // once, a pixel's step first: "mousemove --sync" waits until the pointer has left where it
    // was, for ever when it is there already (the last test's edit).
    static void EditSomething(pid_t pid) {
        const auto editor = WaitForWindow(pid, "Tavrin QST Control - Untitled.qst");
        ASSERT_TRUE(editor.has_value());
        const std::string move = "timeout 20 xdotool mousemove_relative 1 1 mousemove --sync " +
                                 std::to_string(editor->clientX + 451) + " " +
                                 std::to_string(editor->clientY + 465);
        ASSERT_EQ(std::system(move.c_str()), 0) << move;
        const std::string wheel = "xdotool click 4";
        ASSERT_TRUE(WaitUntil([&] {
            (void)std::system(wheel.c_str());
            return WaitUntil(
                [&] { return Find(pid, "Tavrin QST Control - Untitled.qst*").has_value(); },
                std::chrono::milliseconds(500));
        })) << "the wheel over Tap's channel changed nothing";
    }
    // Answers the unsaved-changes question of pid with No, once it shows.
    static void AnswerNo(pid_t pid) {
        ASSERT_TRUE(WaitUntil([&] { return Questions(pid) > 0; })) << "no question";
        Keys(*Question(pid), "alt+n");
    }
    // The hand-over as another copy of the user's would send it, answered or refused.
    bool SendBlock(const std::vector<std::uint8_t>& block) {
        bool taken = false;
        EXPECT_EQ(TvHandOver::Send(m_runtime.Path() + "/QSTUTILITY.socket", block, 5000, &taken),
                  kTvOK);
        return taken;
    }
    // The first copy, up with its editor (its title names the untitled document).
    std::unique_ptr<Program> StartFirst() {
        auto first = std::make_unique<Program>(std::vector<std::string>{"--simulate=dravik"},
                                               m_folder, "first.log");
        EXPECT_TRUE(WaitForWindow(first->Pid(), "Tavrin QST Control - ").has_value())
            << first->Log();
        return first;
    }

    static inline bool s_ready = false;
    static inline Display* s_display = nullptr;
    PrivateRuntimeFolder m_runtime;
    const TempFolder m_temp{"qst-frame"};
    const std::string m_folder = m_temp.Path();
};

TEST_F(ProgramFrameTest, ASecondStartWithAPatchHandsItToTheFirstWhichShowsIt) {
    Patch("My Set.qst");
    auto first = StartFirst();
    const auto started = Clock::now();
    Program second({"My Set.qst"}, m_folder, "second.log"); // relative to its own folder
    EXPECT_EQ(second.Wait(), 0) << second.Log();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    RecordProperty("second_start_ms", static_cast<int>(took));
    std::printf("the second start handed over and ended after %lld ms\n",
                static_cast<long long>(took));
    // How long it took is a figure, printed above, not a check: a loaded machine may take
    // seconds. A second start that hangs fails the wait for its exit.
    EXPECT_FALSE(Find(second.Pid(), "").has_value()) << "the second copy showed nothing";

    // The first shows the patch: it had read its controller and nothing more, so it asks nothing.
    EXPECT_TRUE(WaitForWindow(first->Pid(), "Tavrin QST Control - My Set.qst").has_value())
        << first->Log();
    EXPECT_EQ(Questions(first->Pid()), 0);
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
}

// The cut path names a patch too: a hand-over that cuts would open it instead.
TEST_F(ProgramFrameTest, ASecondStartWithAPathLongerThanTheTextFieldHandsItOverWhole) {
    std::string folder = m_folder;
    for (int i = 0; i < 4; ++i)
        folder += "/" + std::string(240, static_cast<char>('a' + i));
    fs::create_directories(folder);
    const std::string name = std::string(40, 'p') + "-whole.qst";
    const std::string path = Patch(folder.substr(m_folder.size() + 1) + "/" + name);
    ASSERT_GT(path.size(), 1023u);
    fs::copy_file(path, path.substr(0, 1023));
    auto first = StartFirst();
    Program second({path}, m_folder, "second.log");
    EXPECT_EQ(second.Wait(), 0) << second.Log();
    EXPECT_TRUE(WaitForWindow(first->Pid(), "Tavrin QST Control - " + name).has_value())
        << first->Log();
}

// Linux names are bytes: this one is Latin-1, which no text field may hold as it is.
TEST_F(ProgramFrameTest, ASecondStartWithANameThatIsNotUtf8HandsItOver) {
    const std::string name = "caf\xE9 set.qst";
    Patch(name);
    auto first = StartFirst();
    Program second({name}, m_folder, "second.log");
    EXPECT_EQ(second.Wait(), 0) << second.Log();
    EXPECT_FALSE(Find(second.Pid(), "").has_value()) << "no \"Another instance\" message";
    // Shown escaped in the title, where text must be UTF-8.
    EXPECT_TRUE(WaitForWindow(first->Pid(), "Tavrin QST Control - caf\\xE9 set.qst").has_value())
        << first->Log();
}

// Two starts close together: the second patch waits for the first's question and load, and
// is then opened without a second question stacked over the first.
TEST_F(ProgramFrameTest, TwoHandOversCloseTogetherAreOpenedOneAfterTheOther) {
    Patch("first.qst");
    Patch("second.qst");
    auto first = StartFirst();
    EditSomething(first->Pid());
    for (const char* name : {"first.qst", "second.qst"}) {
        Program handing({name}, m_folder, "handing.log");
        EXPECT_EQ(handing.Wait(), 0) << handing.Log();
    }
    ASSERT_TRUE(WaitUntil([&] { return Questions(first->Pid()) > 0; }));
    EXPECT_EQ(Questions(first->Pid()), 1) << "one question at a time";
    AnswerNo(first->Pid());
    EXPECT_TRUE(WaitForWindow(first->Pid(), "Tavrin QST Control - second.qst").has_value())
        << "the one asked for last ends up open";
    EXPECT_EQ(Questions(first->Pid()), 0) << "the loaded first patch had nothing unsaved";
}

// A copy of the user's may only hand over a patch: menu commands, controller notices and
// resume events are refused and reach nothing. Had any been posted, it would have run before
// the open-file event sent after them (a Save As dialog, a dropped controller, ...).
TEST_F(ProgramFrameTest, TheHandOverSocketTakesOnlyTheOpenFileEvent) {
    const std::string path = Patch("wanted.qst");
    auto first = StartFirst();
    struct Case {
        const char* name;
        TvAppEvent event;
        bool taken;
    };
    const Case cases[] = {
        {"Save As", TvAppEvent(1, 2), false},
        {"Open", TvAppEvent(1, 3), false},
        {"settings received", TvAppEvent(3), false},
        {"controller removed", TvAppEvent(5), false},
        {"controller attached", TvAppEvent(6), false},
        {"suspend", TvAppEvent(7), false},
        {"resume", TvAppEvent(8), false},
        {"a program started", TvAppEvent(0x80010003u, 0x7D010016), false},
        {"the empty event only raises the window", TvAppEvent(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SendBlock(TvAppEventBlock::Build(c.event)), c.taken);
    }
    const TvStringEx empty;
    EXPECT_FALSE(SendBlock(TvAppEventBlock::Build(TvAppEvent(4, 0, 0, 0, 0, 0, 0, 0, &empty))))
        << "an open-file event without a file";
    EXPECT_TRUE(SendBlock(TvAppEventBlock::Build(QSTUtilityHandOver::OpenFileEvent(path))));
    EXPECT_TRUE(WaitForWindow(first->Pid(), "Tavrin QST Control - wanted.qst").has_value());
    for (const TopLevel& t : TopLevels()) {
        if (t.pid == first->Pid()) {
            EXPECT_EQ(t.name, "Tavrin QST Control - wanted.qst") << "nothing else showed";
        }
    }
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
}

TEST_F(ProgramFrameTest, ASecondStartWithoutAPatchSaysAnotherCopyRuns) {
    auto first = StartFirst();
    Program second({}, m_folder, "second.log");
    const auto message = WaitForSettledWindow(second.Pid(), "Tavrin QST Control");
    ASSERT_TRUE(message.has_value()) << second.Log();
    // Centred on the 1024 by 768 screen, with its frame if it has one: it has no main window
    // to stand over.
    EXPECT_NEAR(message->x + message->width / 2, 512, 2);
    EXPECT_NEAR(message->y + message->height / 2, 384, 2);
    Keys(*message, "Return");
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_TRUE(Find(first->Pid(), "Tavrin QST Control - ").has_value()) << "the first runs on";
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
}

TEST_F(ProgramFrameTest, ACopyKilledWithSigkillDoesNotBlockTheNextStart) {
    Patch("after.qst");
    auto first = StartFirst();
    first->Kill();
    EXPECT_TRUE(fs::exists(m_runtime.Path() + "/QSTUTILITY.socket")) << "left behind";
    auto next = StartFirst();
    // ... and it is the running copy now: a start hands over to it.
    Program handing({"after.qst"}, m_folder, "handing.log");
    EXPECT_EQ(handing.Wait(), 0) << handing.Log();
    EXPECT_TRUE(WaitForWindow(next->Pid(), "Tavrin QST Control - after.qst").has_value());
}

TEST_F(ProgramFrameTest, TheSplashIsUpDuringStartUpAndGoesWhenTheMainWindowShows) {
    // Start-up is held where the main window would show, until the test has looked.
    const std::string release = m_folder + "/release";
    const char* asanBefore = std::getenv("ASAN_OPTIONS");
    const std::string asan = asanBefore != nullptr ? asanBefore : "";
    XSelectInput(s_display, DefaultRootWindow(s_display), SubstructureNotifyMask);
    XSync(s_display, True);
    setenv("LD_PRELOAD", QST_HOLD_FIRST_PRESENT, 1);
    setenv("QST_TEST_HOLD_FILE", release.c_str(), 1);
    // The preloaded library comes before the sanitizer's run-time in a sanitized build.
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(),
           1);
    Program program({"--simulate=dravik"}, m_folder, "program.log");
    unsetenv("LD_PRELOAD");
    unsetenv("QST_TEST_HOLD_FILE");
    if (asanBefore != nullptr)
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    bool mapped = false;
    const auto deadline = Clock::now() + kPatience;
    while (!mapped && Clock::now() < deadline) {
        if (!XPending(s_display)) {
            pollfd p{ConnectionNumber(s_display), POLLIN, 0};
            poll(&p, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(s_display, &event);
        if (event.type != MapNotify || !event.xmap.override_redirect)
            continue;
        XClassHint hint{};
        if (XGetClassHint(s_display, event.xmap.window, &hint)) {
            mapped = std::string(hint.res_class) == "Tavrin Splash";
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    XSelectInput(s_display, DefaultRootWindow(s_display), NoEventMask);
    ASSERT_TRUE(mapped) << program.Log();
    EXPECT_FALSE(Find(program.Pid(), "Tavrin QST Control").has_value())
        << "the main window is not up yet";

    XSync(s_display, False);
    XImage* shot =
        XGetImage(s_display, DefaultRootWindow(s_display), 0, 0, 1024, 768, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    // The version line, white in the middle of the centred 350 by 330 splash.
    int white = 0;
    for (int y = 219 + 230; y < 219 + 246; ++y)
        for (int x = 337 + 125; x < 337 + 225; ++x)
            white += (XGetPixel(shot, x, y) & 0xF0F0F0) == 0xF0F0F0;
    EXPECT_GT(white, 40);
    cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(png) +
                                             y * cairo_image_surface_get_stride(png))[x] =
                static_cast<std::uint32_t>(XGetPixel(shot, x, y) & 0xFFFFFF);
    cairo_surface_mark_dirty(png);
    fs::create_directories(QST_BINARY_DIR "/tests/app/gtk");
    cairo_surface_write_to_png(png, QST_BINARY_DIR "/tests/app/gtk/startup-splash.png");
    cairo_surface_destroy(png);
    XDestroyImage(shot);

    std::ofstream(release).put('\n');
    EXPECT_TRUE(WaitForWindow(program.Pid(), "Tavrin QST Control - ").has_value()) << program.Log();
    EXPECT_TRUE(WaitUntil([] { return !SplashShown(); })) << "the splash is closed";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
}

// A first start with no controller asks which model to show. The splash (override-redirect,
// so a window manager keeps it above every window it manages) must not hide that question.
TEST_F(ProgramFrameTest, TheFirstStartsQuestionIsNotHiddenByTheSplash) {
    std::ofstream(m_folder + "/config/Tavrin/QST/QST Control.ini") << "[Dialogs]\nStartMsg=0\n";
    // A JACK server that does not run: no controller answers, whatever the machine has.
    Program program({"--midi=jack", "--jack-server=qst-test-no-server"}, m_folder, "program.log");
    const auto question = WaitForWindow(program.Pid(), "No Tavrin QST Device Detected");
    ASSERT_TRUE(question.has_value()) << program.Log();
    EXPECT_FALSE(SplashShown()) << "the splash is still up over the question";
    Keys(*question, "Return");
    EXPECT_TRUE(WaitForWindow(program.Pid(), "Tavrin QST Control - ").has_value()) << program.Log();
    EXPECT_FALSE(SplashShown());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
}

// A stop signal (a logout) ends the program whatever its start-up asks: the question about a
// missing controller ends unanswered and the start message after it never shows; the start
// message ends the same way.
TEST_F(ProgramFrameTest, AStopSignalEndsTheProgramWhileAStartUpQuestionIsOpen) {
    struct Case {
        const char* name;
        const char* settings;
        const char* window; // its title
    };
    const Case cases[] = {
        {"the question about a missing controller", "", "No Tavrin QST Device Detected"},
        {"the start message", "[Device]\nPromptIfNoHW=0\n", "Tavrin QST Control"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(m_folder + "/config/Tavrin/QST/QST Control.ini") << c.settings;
        // A JACK server that does not run: no controller answers, whatever the machine has.
        Program program({"--midi=jack", "--jack-server=qst-test-no-server"}, m_folder,
                        "stopped.log");
        ASSERT_TRUE(WaitUntil([&] {
            for (const TopLevel& t : TopLevels())
                if (t.pid == program.Pid() && t.name == c.window)
                    return true;
            return false;
        })) << program.Log();
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(), 0) << program.Log();
    }
}

TEST_F(ProgramFrameTest, WithoutADisplayTheProgramEndsWithGtksErrorAndNoCrash) {
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":4711", 1); // no server there
    unsetenv("WAYLAND_DISPLAY");
    Program program({"--simulate=dravik"}, m_folder, "nodisplay.log");
    const std::optional<int> status = program.Wait();
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    const std::string log = program.Log();
    EXPECT_NE(log.find("cannot open the display"), std::string::npos) << log;
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(m_runtime.Path() + "/QSTUTILITY.socket"));
}

} // namespace
