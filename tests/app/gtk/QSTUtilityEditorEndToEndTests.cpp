// qst:gui
// qst:wm
// The editor as a user drives it: qst-control on an X server of the test's own (Xvfb), driven
// with real X input (xdotool), talking over a JACK server of the test's own to the simulator
// in its own process (qst-sim), with USB notices from a umockdev test bed. What it sends is
// read from its --verbose trace; what the simulator holds is read by asking it for its dump
// over JACK; what it shows is read from the screen. Every wait waits for a condition.
//
// Skips when Xvfb, xdotool, JACK or umockdev are missing.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/QSTUtilityControllerRig.h"
#include "common/CommandOutput.h"
#include "common/PrivateXServer.h"
#include "common/QstSimProcess.h"
#include "common/TempFolder.h"
#include "common/UmockdevRunner.h"
#include "common/WaitUntil.h"
#include "common/WindowOnScreen.h"
#include "common/jack/JackTestServer.h"
#include "device/ControlMessages.h"
#include "device/MIDIMessageDecoder.h"
#include "device/QSTPatch.h"
#include "device/QSTSysEx.h"
#include "device/QSTUtilityMIDIController.h"
#include "midi/TvMIDISys.h"
#include "midi/TvMIDITrace.h"
#include "midi/jack/TvMIDISys_JACK.h"

#if QST_HAVE_UMOCKDEV
#include <umockdev.h>
#endif

extern "C" const char* __asan_default_options() {
    return "detect_leaks=0"; // GTK keeps process-lifetime allocations
}

namespace {

using namespace QSTProtocol;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

const std::string kEditorBinary = QST_BINARY_DIR "/app/qst-control";
// The umockdev preload library this program runs with, if any.
std::string g_umockdevPreload;
constexpr auto kLongWait = std::chrono::seconds(20);

// ---- Waiting ---------------------------------------------------------------------------------

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = kLongWait) {
    return WaitUntil(done, timeout);
}

// Waits until value() has not changed for `quiet`, and returns it: how a test sees that no
// more messages follow.
template <class T> T Settled(const std::function<T()>& value, std::chrono::milliseconds quiet) {
    T last = value();
    (void)WaitUntilQuiet(
        [&] {
            T now = value();
            const bool changed = now != last;
            last = std::move(now);
            return changed;
        },
        quiet, kLongWait);
    return last;
}

// ---- Real X input ---------------------------------------------------------------------------

// Bounded: "--sync" waits for the window or pointer to get there, which a window that went
// meanwhile never does.
void Xdo(const std::string& arguments) {
    ASSERT_EQ(std::system(("timeout 20 xdotool " + arguments).c_str()), 0) << arguments;
}

// The pointer to "X Y" or "--window ID X Y". "mousemove --sync" waits until the pointer has left
// where it was, for ever when it is there already (a second click on the same point, a question
// where the last one was): a pixel's step first.
void PointTo(const std::string& where) {
    Xdo("mousemove_relative 1 1 mousemove --sync " + where);
}

// ---- The editor's trace: the System Exclusive messages it sent and received -------------------

using TracedMessage = TvMIDITracedMessage;

std::vector<TracedMessage> ReadTrace(const std::string& path) {
    std::ifstream in(path);
    return TvMIDIReadTrace(in);
}

bool IsWriteOne(const TracedMessage& m) {
    return m.out && m.bytes.size() == kWriteControlLength &&
           IsQSTMessage(m.bytes.data(), m.bytes.size()) && m.bytes[kOffsetFunction] == kFnWrite &&
           m.bytes[kOffsetBody] == kWriteOneTag;
}

// ---- The screen -----------------------------------------------------------------------------

struct Rgb {
    int r, g, b;
};

// A part of the screen as RGB bytes.
Bytes Grab(int x, int y, int width, int height) {
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
    Bytes pixels;
    if (!shot)
        return pixels;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* data = gdk_pixbuf_get_pixels(shot);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            for (int c = 0; c < 3; ++c)
                pixels.push_back(data[row * stride + column * channels + c]);
    g_object_unref(shot);
    return pixels;
}

Rgb Pixel(int x, int y) {
    const Bytes p = Grab(x, y, 1, 1);
    return p.size() == 3 ? Rgb{p[0], p[1], p[2]} : Rgb{-1, -1, -1};
}

// ---- The editor's layout (its view is fixed in size) ----------------------------------------

constexpr int kRowTop = 290 + 38; // the table's top-left plus the headings
constexpr int kRowHeight = 16;
constexpr int kRowLeft = 22 + 2;
constexpr int kTypeMenuX = kRowLeft + 136;     // the middle of {81, 191}
constexpr int kCommandMenuX = kRowLeft + 278;  // {191, 366}
constexpr int kChannelFieldX = kRowLeft + 428; // {401, 456}
constexpr Rgb kSelectedRow{94, 70, 7};

// Points in the view; the view starts below the menu bar, if there is one.
struct ViewPoint {
    int x, y;
};

constexpr ViewPoint RowPoint(int row, int x) {
    return {x, kRowTop + kRowHeight * row + kRowHeight / 2};
}

// The middle of a button of the picture: its top-left in the radio widget, plus a little.
constexpr ViewPoint PictureButton(int left, int top) {
    return {22 + left + 24, 25 + top + 24};
}

// ---- qst-control in its own process ---------------------------------------------------------

class EditorProcess {
public:
    ~EditorProcess() { Stop(); }

    bool Start(const std::vector<std::string>& args, const std::string& configFolder,
               const std::string& preload) {
        m_trace = configFolder + "/trace.txt";
        m_pid = fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
            // A copy of its own: another editor of the user's would take its start over.
            setenv("XDG_RUNTIME_DIR", configFolder.c_str(), 1);
            // Without a session bus GTK's accessibility bridge has D-Bus start one, forking the
            // editor while its other threads run; under the umockdev preload or a sanitizer the
            // child can hang on a lock one of them held, and the editor with it.
            setenv("NO_AT_BRIDGE", "1", 1);
            // Backups of the controller's settings stay in the test's folder too.
            setenv("XDG_DATA_HOME", (configFolder + "/data").c_str(), 1);
            if (!preload.empty())
                setenv("LD_PRELOAD", preload.c_str(), 1);
            const int trace = open(m_trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(trace, STDERR_FILENO);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDIN_FILENO);
            std::vector<char*> argv{const_cast<char*>(kEditorBinary.c_str()),
                                    const_cast<char*>("--verbose")};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return true;
    }
    void Stop() {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        if (!WaitFor([this] { return waitpid(m_pid, nullptr, WNOHANG) != 0; })) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    bool IsRunning() { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // Its exit status once it ended of itself within the wait; -1 when it did not.
    int WaitForExit() {
        int status = -1;
        const bool ended = WaitFor([&] {
            int s = 0;
            if (m_pid <= 0 || waitpid(m_pid, &s, WNOHANG) != m_pid)
                return false;
            status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
            m_pid = -1;
            return true;
        });
        return ended ? status : -1;
    }

    // The main window once it is mapped: its id and its place on the screen.
    bool WaitForWindow() {
        m_viewTop = -1;
        return WaitFor([&] {
            const std::string ids =
                CommandOutput("xdotool search --onlyvisible --name '^Tavrin QST Control'");
            if (ids.empty())
                return false;
            m_window = ids.substr(0, ids.find('\n'));
            const std::optional<WindowOnScreenRect> rect = WindowOnScreen(m_window);
            if (!rect)
                return false;
            m_x = rect->x;
            m_y = rect->y;
            m_width = rect->width;
            m_height = rect->height;
            return m_width > 0;
        });
    }
    std::string Title() { return CommandOutput("xdotool getwindowname " + m_window); }
    // The window's height now (it follows the view when the view is rebuilt).
    int CurrentHeight() {
        if (const std::optional<WindowOnScreenRect> rect = WindowOnScreen(m_window))
            m_height = rect->height;
        return m_height;
    }
    const std::string& Window() const { return m_window; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The view's height: the window's, less the menu bar above it and the status line below.
    int ViewHeight() const { return m_height - ViewTop() - StatusLineHeight(); }
    // The status line at the window's bottom: its own grey, from the bottom up.
    int StatusLineHeight() const {
        if (m_statusHeight >= 0)
            return m_statusHeight;
        int height = 0;
        while (height < 40) {
            const Rgb c = Pixel(m_x + 2, m_y + m_height - 1 - height);
            if (c.r != 32 || c.g != 33 || c.b != 36)
                break;
            ++height;
        }
        return height < 40 ? (m_statusHeight = height) : 0;
    }
    // Screen coordinates of a point of the view (the view fills the window below its menu bar).
    int ScreenX(const ViewPoint& p) const { return m_x + p.x; }
    int ScreenY(const ViewPoint& p) const { return m_y + ViewTop() + p.y; }

    void MoveTo(const ViewPoint& p) {
        PointTo(std::to_string(ScreenX(p)) + " " + std::to_string(ScreenY(p)));
    }
    void Click(const ViewPoint& p) {
        MoveTo(p);
        Xdo("click 1");
    }
    Bytes Picture() { return Grab(m_x, m_y, m_width, m_height); }
    Rgb PixelAt(const ViewPoint& p) { return Pixel(ScreenX(p), ScreenY(p)); }
    bool IsRowSelected(int row) {
        const Rgb c = PixelAt({kRowLeft + 2, kRowTop + kRowHeight * row + 2});
        return c.r == kSelectedRow.r && c.g == kSelectedRow.g && c.b == kSelectedRow.b;
    }
    // The no-device notice's place at the bottom of the view, above the status line.
    Bytes NoticeArea(int viewWidth, int viewHeight) {
        return Grab(m_x + viewWidth / 2 - 81, m_y + viewHeight - StatusLineHeight() - 16, 162, 15);
    }

    std::vector<TracedMessage> Trace() const { return ReadTrace(m_trace); }
    int CountWrites() const {
        int n = 0;
        for (const TracedMessage& m : Trace())
            n += IsWriteOne(m);
        return n;
    }
    // Writes come one after the other: the count once `expected` have come (or the wait is
    // over) and then no new one for a while, so that a slow editor is waited for and an extra
    // write is still seen.
    int SettledWrites(int expected) {
        (void)WaitFor([&] { return CountWrites() >= expected; });
        return Settled<int>([&] { return CountWrites(); }, std::chrono::milliseconds(800));
    }
    std::optional<Bytes> LastWrite() const {
        std::optional<Bytes> last;
        for (const TracedMessage& m : Trace())
            if (IsWriteOne(m))
                last = m.bytes;
        return last;
    }

private:
    // The menu bar is light, the view dark: the view starts at the first dark pixel of the
    // window's left column. Found once the window shows something dark there.
    int ViewTop() const {
        if (m_viewTop >= 0)
            return m_viewTop;
        for (int y = 0; y < std::min(m_height, 100); ++y) {
            const Rgb c = Pixel(m_x + 2, m_y + y);
            if (c.r >= 0 && c.r + c.g + c.b < 300) {
                m_viewTop = y;
                break;
            }
        }
        return std::max(m_viewTop, 0);
    }

    pid_t m_pid = -1;
    std::string m_trace;
    std::string m_window;
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    mutable int m_viewTop = -1;
    mutable int m_statusHeight = -1;
};

// Chooses item `index` of the pop-up a menu of the view opens.
void ChooseFromMenu(EditorProcess& editor, const ViewPoint& menu, int index) {
    editor.MoveTo(menu);
    // After any hover repaint, so that what changes next is the pop-up.
    const Bytes closed =
        Settled<Bytes>([&] { return editor.Picture(); }, std::chrono::milliseconds(200));
    Xdo("click 1");
    // Keys go to the pop-up once it is drawn.
    ASSERT_TRUE(WaitFor([&] { return editor.Picture() != closed; })) << "the pop-up never opened";
    Xdo("key --delay 12 Home");
    if (index > 0)
        Xdo("key --delay 12 --repeat " + std::to_string(index) + " Down");
    Xdo("key Return");
}

// ---- The simulator's memory, read over JACK as a second editor would ------------------------

class SimulatorProbe {
public:
    SimulatorProbe(const std::string& server, const std::string& inPort, const std::string& outPort)
        : m_in(inPort), m_out(outPort) {
        TvMIDISysStartup();
        TvMIDISysInstallJACK(server);
        TvMIDISysSetPreferredKind(kTvMIDISysJACK);
        m_connection = std::make_unique<QSTUtilityMIDIController>(m_settings);
        m_ok = TvSucceeded(m_connection->Init(&m_sink)) &&
               TvSucceeded(
                   m_connection->Connect(TvStringEx(m_in.c_str()), TvStringEx(m_out.c_str()))) &&
               m_connection->IsDevicePresent();
    }
    ~SimulatorProbe() {
        m_connection->Disconnect();
        m_connection->ReleaseMIDISystem();
        m_connection.reset();
        TvMIDISysShutdown();
        TvMIDISysSetPreferredKind(kTvMIDISysALSA);
    }
    bool Ok() const { return m_ok; }
    // Writes all 17 records, as a patch load does.
    bool Write(const ControllerSettings& settings) {
        return m_ok && TvSucceeded(m_connection->SendAllControls(settings));
    }
    // The simulator's records from its next dump (which the editor receives too).
    std::optional<ControllerSettings> Dump() {
        if (!m_ok || TvFailed(m_connection->RequestSettings()))
            return std::nullopt;
        return m_settings.Snapshot();
    }

private:
    std::string m_in, m_out;
    qsttest::RecordingSink m_sink;
    ControllerSettingsModel m_settings;
    std::unique_ptr<QSTUtilityMIDIController> m_connection;
    bool m_ok = false;
};

// ---- The stage: X, JACK, USB notices, the simulator and the editor ---------------------------

class EditorEndToEnd : public ::testing::Test {
protected:
    // One X server for the whole program: GDK ends the process when its display goes.
    static void SetUpTestSuite() {
        setenv("GSETTINGS_BACKEND", "memory", 1);
        s_display = s_x.Start() && gdk_init_check(nullptr, nullptr);
    }
    void SetUp() override {
        if (access(kEditorBinary.c_str(), X_OK) != 0)
            GTEST_SKIP() << "qst-control is not built";
        if (!HaveProgram("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        if (!s_display)
            GTEST_SKIP() << "no X server (Xvfb not installed?)";
        ASSERT_EQ(std::system(("mkdir -p '" + m_config + "/Tavrin/QST'").c_str()), 0);
        // No dialog at start-up: the tests look at the editor itself.
        std::ofstream(m_config + "/Tavrin/QST/QST Control.ini")
            << "[Device]\nPromptIfNoHW=0\n[Dialogs]\nStartMsg=0\n";
    }
    void TearDown() override {
        m_editor.Stop();
        if (HasFailure()) {
            std::fprintf(stderr, "the editor's trace is kept in %s\n", m_config.c_str());
            m_temp.Keep();
        }
#if QST_HAVE_UMOCKDEV
        if (m_bed)
            g_object_unref(m_bed);
#endif
    }

    // The JACK server and the simulated Dravik in its own process.
    void StartJackAndSimulator() {
        JackTestServer& server = JackTestServer::Shared();
        if (!server.IsRunning())
            GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
        m_server = server.Name();
        StartSimulator();
    }
    void StartSimulator(const std::string& model = "dravik") {
        m_sim = std::make_unique<QstSimProcess>();
        ASSERT_TRUE(m_sim->Start({"--midi=jack", "--jack-server=" + m_server, model}));
        const std::optional<std::string> ready = m_sim->ReadLine(std::chrono::seconds(10));
        ASSERT_TRUE(ready.has_value());
        // qst-sim: Dravik ready: editor input "C:Dravik MIDI 1 out", editor output "C:... in"
        const std::string& line = *ready;
        const std::size_t a = line.find('"'), b = line.find('"', a + 1);
        const std::size_t c = line.find('"', b + 1), d = line.find('"', c + 1);
        ASSERT_NE(d, std::string::npos) << line;
        m_simOut = line.substr(a + 1, b - a - 1);
        m_simIn = line.substr(c + 1, d - c - 1);
    }
    void StartEditor(std::vector<std::string> args, const std::string& preload = {}) {
        ASSERT_TRUE(m_editor.Start(args, m_config, preload));
        ASSERT_TRUE(m_editor.WaitForWindow()) << "the editor's window never showed";
    }
    // Waits until the editor's trace shows its first dump from the controller answered and the
    // window shows it.
    void WaitForConnected() {
        ASSERT_TRUE(WaitFor([&] {
            for (const TracedMessage& m : m_editor.Trace())
                if (m.out && m.bytes.size() == kStatusReplyLength &&
                    IsQSTMessage(m.bytes.data(), m.bytes.size()) &&
                    m.bytes[kOffsetFunction] == kFnStatus)
                    return true;
            return false;
        })) << "the editor never read the controller's settings";
        // A mapped window is not yet a painted one (its first frame comes a little later): the
        // view's place is read from its pixels, so they are waited for.
        ASSERT_TRUE(WaitFor([&] {
            const Bytes picture = m_editor.Picture();
            return std::any_of(picture.begin(), picture.end(), [](std::uint8_t b) { return b; });
        })) << "the editor never drew its window";
        (void)Settled<Bytes>([&] { return m_editor.Picture(); }, std::chrono::milliseconds(300));
    }

    static inline PrivateXServer s_x;
    static inline bool s_display = false;
    TempFolder m_temp{"qst-e2e"};
    const std::string m_config = m_temp.Path();
    std::string m_server, m_simIn, m_simOut;
    std::unique_ptr<QstSimProcess> m_sim;
    EditorProcess m_editor;
#if QST_HAVE_UMOCKDEV
    UMockdevTestbed* m_bed = nullptr;
#endif
};

// Dravik controls in row order (Function 1, Function 2, Bank Up, Bank Down, A, ...): the
// picture's third button is Bank Up's.
constexpr ViewPoint kBankUpButton = PictureButton(37, 32);

// The Pellor's controls in row order are A, B, C, D, Pedal Wah, Pedal Vol, Toe Switch; its
// picture's third button is C.
constexpr ViewPoint kPellorC = PictureButton(214, 63);

TEST_F(EditorEndToEnd,
       APictureClickSelectsItsRowAndMenuChoicesSendOneWriteEachThatTheSimulatorApplies) {
    StartJackAndSimulator();
    StartEditor({"--midi=jack"});
    WaitForConnected();
    EXPECT_EQ(m_editor.Title(), "Tavrin QST Control - Untitled.qst\n");
    EXPECT_TRUE(m_editor.IsRowSelected(0));

    m_editor.Click(kBankUpButton);
    ASSERT_TRUE(WaitFor([&] { return m_editor.IsRowSelected(2); })) << "Bank Up's row not selected";
    EXPECT_FALSE(m_editor.IsRowSelected(0));
    EXPECT_EQ(m_editor.SettledWrites(0), 0) << "selecting sends nothing";

    // Bank Up's row: MIDI CC (the fourth type), then "064 - Sustain Pedal On/Off" (after
    // "Custom" and controllers 000 to 063).
    ChooseFromMenu(m_editor, RowPoint(2, kTypeMenuX), 3);
    EXPECT_EQ(m_editor.SettledWrites(1), 1);
    ChooseFromMenu(m_editor, RowPoint(2, kCommandMenuX), 65);
    EXPECT_EQ(m_editor.SettledWrites(2), 2);
    const std::optional<Bytes> write = m_editor.LastWrite();
    ASSERT_TRUE(write.has_value());
    const ControlRecord sent = RecordFromWireOrder(write->data() + 9);
    const std::uint8_t bankUp = ControlsOfModel(kModelDravik)[2].control;
    EXPECT_EQ(sent.control, bankUp);
    EXPECT_EQ(sent.type, kMsgMidiCC);
    EXPECT_EQ(sent.data[0], 64);

    SimulatorProbe probe(m_server, m_simOut, m_simIn);
    ASSERT_TRUE(probe.Ok());
    const std::optional<ControllerSettings> held = probe.Dump();
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(RecordsEqual((*held)[bankUp], sent)) << "the simulator holds what was sent";
}

// ---- What the user is asked about: only what the user changed ------------------------------

// The program's message box (its title is the program's name alone), when one is on the screen.
std::string ShownQuestion() {
    const std::string ids =
        CommandOutput("xdotool search --onlyvisible --name '^Tavrin QST Control$'");
    return ids.substr(0, ids.find('\n'));
}

// Exit as from the keyboard (Alt+X), over the editor's window.
void Exit(EditorProcess& editor) {
    editor.MoveTo({kRowLeft + 40, kRowTop - 30});
    Xdo("key alt+x");
}

TEST_F(EditorEndToEnd, ReadingTheControllerThenExitAsksNothing) {
    StartJackAndSimulator();
    StartEditor({"--midi=jack"});
    WaitForConnected();
    EXPECT_EQ(m_editor.Title(), "Tavrin QST Control - Untitled.qst\n") << "nothing to save";
    Exit(m_editor);
    EXPECT_EQ(m_editor.WaitForExit(), 0) << "the editor asked something, or did not end";
    EXPECT_EQ(m_editor.SettledWrites(0), 0);
}

TEST_F(EditorEndToEnd, AStartWithAPatchLoadsItWithoutAQuestion) {
    StartJackAndSimulator();
    const ControllerSettings patch = qsttest::DistinctSettings();
    const std::string path = m_config + "/Gig.qst";
    ASSERT_EQ(
        QSTPatch::Write(TvStringEx(path.c_str()),
                        QSTPatch::Build(patch, kNoDeviceIdentity, 0, QSTPatch::ProgramVersion()),
                        &QSTPatch::WriteAtomically),
        kTvOK);
    StartEditor({"--midi=jack", path});
    ASSERT_TRUE(WaitFor([&] { return m_editor.Title() == "Tavrin QST Control - Gig.qst\n"; }))
        << m_editor.Title();
    EXPECT_EQ(ShownQuestion(), "") << "a question before the patch opened";
    SimulatorProbe probe(m_server, m_simOut, m_simIn);
    ASSERT_TRUE(probe.Ok());
    const std::optional<ControllerSettings> held = probe.Dump();
    ASSERT_TRUE(held.has_value());
    for (const ControlDescriptor& d : ControlsOfModel(kModelDravik))
        EXPECT_TRUE(RecordsEqual((*held)[d.control], patch[d.control]))
            << "the simulator holds the patch's " << d.defaultName;
    Exit(m_editor);
    EXPECT_EQ(m_editor.WaitForExit(), 0) << "the loaded patch is saved: nothing to ask";
}

TEST_F(EditorEndToEnd, OneEditThenExitAsksAndCancelKeepsTheEdit) {
    StartJackAndSimulator();
    StartEditor({"--midi=jack"});
    WaitForConnected();
    ChooseFromMenu(m_editor, RowPoint(2, kTypeMenuX), 3); // Bank Up's row: MIDI CC
    ASSERT_EQ(m_editor.SettledWrites(1), 1);
    EXPECT_EQ(m_editor.Title(), "Tavrin QST Control - Untitled.qst*\n");
    Exit(m_editor);
    std::string question;
    ASSERT_TRUE(WaitFor([&] { return !(question = ShownQuestion()).empty(); }))
        << "no \"Would you like to save your patch?\"";
    PointTo("--window " + question + " 10 10");
    Xdo("key Escape"); // Cancel
    EXPECT_TRUE(WaitFor([] { return ShownQuestion().empty(); }));
    EXPECT_TRUE(m_editor.IsRunning()) << "Cancel keeps the window";
    EXPECT_EQ(m_editor.Title(), "Tavrin QST Control - Untitled.qst*\n");
}

// The channel field of Bank Up's row (Bank Change, channel 1 in the simulator's memory).
constexpr ViewPoint kBankUpChannel = RowPoint(2, kChannelFieldX);

std::uint8_t ChannelOf(const Bytes& write) {
    return RecordFromWireOrder(write.data() + 9).channel;
}

TEST_F(EditorEndToEnd,
       EachWheelNotchSendsOneWriteADragOneAtItsReleaseAndTypedDigitsOneASecondLater) {
    StartJackAndSimulator();
    StartEditor({"--midi=jack"});
    WaitForConnected();

    m_editor.MoveTo(kBankUpChannel);
    Xdo("click --repeat 3 --delay 250 4");
    ASSERT_EQ(m_editor.SettledWrites(3), 3) << "one write per notch";
    ASSERT_TRUE(m_editor.LastWrite().has_value());
    EXPECT_EQ(ChannelOf(*m_editor.LastWrite()), 3)
        << "channel 1 moved up three notches (0-based 3)";

    // A drag upwards of 60 pixels: ten pixels a step.
    Xdo("mousedown 1");
    for (int dy = 6; dy <= 60; dy += 6) {
        m_editor.MoveTo({kBankUpChannel.x, kBankUpChannel.y - dy});
    }
    EXPECT_EQ(m_editor.SettledWrites(3), 3) << "nothing is sent while the drag goes on";
    Xdo("mouseup 1");
    EXPECT_EQ(m_editor.SettledWrites(4), 4) << "one write at the release";
    EXPECT_GT(ChannelOf(*m_editor.LastWrite()), 3);

    // Two digits typed into the focused field: committed one second after the last.
    m_editor.Click(kBankUpChannel);
    EXPECT_EQ(m_editor.SettledWrites(4), 4) << "a click without a drag changes nothing";
    Xdo("type --delay 60 12");
    const auto typed = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return m_editor.CountWrites() == 5; }));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - typed);
    EXPECT_GE(waited.count(), 900) << "typed digits wait a second before they are sent";
    EXPECT_EQ(m_editor.SettledWrites(5), 5);
    EXPECT_EQ(ChannelOf(*m_editor.LastWrite()), 11) << "channel 12 (0-based 11)";
}

TEST_F(EditorEndToEnd, DigitsTypedOnAFocusedControllerMenuChooseItsNumberWithOneWrite) {
    StartJackAndSimulator();
    StartEditor({"--midi=jack"});
    WaitForConnected();
    ChooseFromMenu(m_editor, RowPoint(2, kTypeMenuX), 3); // Bank Up's row: MIDI CC
    ASSERT_EQ(m_editor.SettledWrites(1), 1);

    // The click opens the controller menu's pop-up; Escape closes it and leaves the menu focused.
    const ViewPoint command = RowPoint(2, kCommandMenuX);
    m_editor.MoveTo(command);
    const Bytes closed =
        Settled<Bytes>([&] { return m_editor.Picture(); }, std::chrono::milliseconds(200));
    Xdo("click 1");
    ASSERT_TRUE(WaitFor([&] { return m_editor.Picture() != closed; })) << "no pop-up";
    Xdo("key Escape");
    Xdo("type --delay 60 64");
    EXPECT_EQ(m_editor.SettledWrites(2), 2) << "one write, after the pause";
    const std::optional<Bytes> write = m_editor.LastWrite();
    ASSERT_TRUE(write.has_value());
    const ControlRecord sent = RecordFromWireOrder(write->data() + 9);
    EXPECT_EQ(sent.type, kMsgMidiCC);
    EXPECT_EQ(sent.data[0], 64) << "\"064 - Sustain Pedal On/Off\"";
}

// Crops of every row of the table.
std::vector<Bytes> RowPictures(EditorProcess& editor, int rows) {
    std::vector<Bytes> pictures;
    for (int row = 0; row < rows; ++row) {
        const ViewPoint left = RowPoint(row, kRowLeft + 82);
        pictures.push_back(Grab(editor.ScreenX(left), editor.ScreenY(left) - 6, 600, 12));
    }
    return pictures;
}

TEST_F(EditorEndToEnd, ADumpRefreshesEveryRowAndAPressOnTheControllerSelectsItsRow) {
    StartJackAndSimulator();
    StartEditor({"--midi=jack"});
    WaitForConnected();
    const std::vector<Bytes> before = RowPictures(m_editor, kDravikControlCount);

    // Another program changes every control of the simulator, then asks for its dump, which
    // the editor receives too.
    SimulatorProbe probe(m_server, m_simOut, m_simIn);
    ASSERT_TRUE(probe.Ok());
    const ControllerSettings changed = qsttest::DistinctSettings();
    ASSERT_TRUE(probe.Write(changed));
    ASSERT_TRUE(probe.Dump().has_value());
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<Bytes> after = RowPictures(m_editor, kDravikControlCount);
        for (std::size_t row = 0; row < after.size(); ++row)
            if (after[row] == before[row])
                return false;
        return true;
    })) << "every row shows its new record";
    EXPECT_EQ(m_editor.SettledWrites(0), 0) << "showing a dump sends nothing back";

    // Tap is the ninth row; its record now sends a controller of its own.
    const std::uint8_t tap = ControlsOfModel(kModelDravik)[8].control;
    ASSERT_TRUE(m_sim->WriteLine("press " + std::to_string(tap)));
    EXPECT_TRUE(WaitFor([&] { return m_editor.IsRowSelected(8); }))
        << "Tap's row follows the press";
    EXPECT_FALSE(m_editor.IsRowSelected(0));
}

// Copy and paste from the keyboard: Function 1's record (MMC Play/Stop) onto B's row is one
// write of B's control with that command, and Ctrl+Z writes B's own back.
TEST_F(EditorEndToEnd, CtrlCOnARowAndCtrlVOnAnotherWriteThatControlOnceAndUndoWritesItBack) {
    StartJackAndSimulator();
    StartEditor({"--midi=jack"});
    WaitForConnected();
    const ControllerSettings start = QSTUtilityDeviceSimulator::DefaultRecords();
    const std::uint8_t function1 = ControlsOfModel(kModelDravik)[0].control;
    const std::uint8_t b = ControlsOfModel(kModelDravik)[5].control;
    constexpr int kNameX = kRowLeft + 40;

    m_editor.Click(RowPoint(0, kNameX));
    ASSERT_TRUE(WaitFor([&] { return m_editor.IsRowSelected(0); }));
    Xdo("key ctrl+c");
    m_editor.Click(RowPoint(5, kNameX));
    ASSERT_TRUE(WaitFor([&] { return m_editor.IsRowSelected(5); }));
    Xdo("key ctrl+v");
    ASSERT_EQ(m_editor.SettledWrites(1), 1) << "exactly one write";
    ControlRecord pasted = start[function1];
    pasted.control = b;
    EXPECT_TRUE(RecordsEqual(RecordFromWireOrder(m_editor.LastWrite()->data() + 9), pasted));
    EXPECT_EQ(m_editor.Title(), "Tavrin QST Control - Untitled.qst*\n");

    Xdo("key ctrl+z");
    ASSERT_EQ(m_editor.SettledWrites(2), 2);
    EXPECT_TRUE(RecordsEqual(RecordFromWireOrder(m_editor.LastWrite()->data() + 9), start[b]));
    SimulatorProbe probe(m_server, m_simOut, m_simIn);
    ASSERT_TRUE(probe.Ok());
    const std::optional<ControllerSettings> held = probe.Dump();
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(RecordsEqual((*held)[b], start[b])) << "the simulator holds B's own again";
    EXPECT_TRUE(RecordsEqual((*held)[function1], start[function1]));
}

// The message box over the editor (titled like the program), once it shows; empty when none.
std::string WaitForMessageBox(std::chrono::milliseconds timeout = kLongWait) {
    std::string dialog;
    (void)WaitFor(
        [&] {
            dialog = CommandOutput("xdotool search --onlyvisible --name '^Tavrin QST Control$'");
            return !dialog.empty();
        },
        timeout);
    return dialog.substr(0, dialog.find('\n'));
}

// Answers the message box with keys: they go to the window under the pointer.
void Answer(const std::string& dialog, const std::string& keys) {
    PointTo("--window " + dialog + " 10 10");
    Xdo("key " + keys);
    (void)WaitFor([&] {
        return CommandOutput("xdotool search --onlyvisible --name '^Tavrin QST Control$'").empty();
    });
}

// The controller's process killed while the editor waits, then a wheel notch: the user is told
// once that the edit did not reach it, the no-device notice shows, and the editor keeps the edit
// (its title says it is in no file). The write used to fail without a word.
TEST_F(EditorEndToEnd, AControllerKilledWhileIdleIsToldAtTheNextEdit) {
    StartJackAndSimulator();
    StartEditor({"--midi=jack"});
    WaitForConnected();
    const Bytes connected = m_editor.NoticeArea(m_editor.Width(), m_editor.Height());
    (void)m_sim->Terminate(SIGKILL);

    m_editor.MoveTo(kBankUpChannel);
    Xdo("click 4");
    const std::string dialog = WaitForMessageBox();
    ASSERT_FALSE(dialog.empty()) << "nothing told the user";
    std::ifstream trace(m_config + "/trace.txt");
    const std::string text((std::istreambuf_iterator<char>(trace)), {});
    EXPECT_NE(text.find("dialog \"Tavrin QST Control\" shown"), std::string::npos);
    Answer(dialog, "Return");
    EXPECT_TRUE(WaitFor([&] {
        return m_editor.NoticeArea(m_editor.Width(), m_editor.Height()) != connected;
    })) << "the no-device notice shows";
    EXPECT_EQ(m_editor.Title(), "Tavrin QST Control - Untitled.qst*\n");
    // Told once: the next edit adds no second box.
    Xdo("click 4");
    EXPECT_TRUE(WaitForMessageBox(std::chrono::milliseconds(1500)).empty());
    EXPECT_TRUE(m_editor.IsRunning());
}

// The controller gone after its settings were read for the backup and before the patch was
// written (the backup could not be kept, and while the question about that is open, the
// controller goes): the patch is not loaded, the user is told the controller kept its settings,
// and the title does not claim the patch. It used to show the patch's name, saved, with no word.
TEST_F(EditorEndToEnd, AControllerGoneBeforeTheBulkWriteLoadsNothingAndSaysSo) {
    StartJackAndSimulator();
    // No backup can be kept: the backups' folder is a file.
    ASSERT_EQ(std::system(("mkdir -p '" + m_config + "/data/Tavrin/QST' && touch '" + m_config +
                           "/data/Tavrin/QST/Backups'")
                              .c_str()),
              0);
    StartEditor({"--midi=jack"});
    WaitForConnected();
    SimulatorProbe probe(m_server, m_simOut, m_simIn);
    ASSERT_TRUE(probe.Ok());
    const std::optional<ControllerSettings> held = probe.Dump();
    ASSERT_TRUE(held.has_value());
    ControllerSettings patch = *held;
    patch[4].channel = 9;
    const std::string path = m_config + "/patch.qst";
    const QSTPatch::Image image = QSTPatch::Build(patch, kIdentityDravik, 0, 0);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), image.size());

    // A second start hands the patch over (nothing was edited: no question about saving).
    EditorProcess second;
    ASSERT_TRUE(second.Start({path}, m_config, {}));
    // "No backup ... Load the patch anyway?": the controller goes meanwhile, then Yes.
    std::string dialog = WaitForMessageBox();
    ASSERT_FALSE(dialog.empty()) << "no question about the backup";
    (void)m_sim->Terminate(SIGKILL);
    Answer(dialog, "alt+y");
    dialog = WaitForMessageBox();
    ASSERT_FALSE(dialog.empty()) << "nothing told the user that the patch did not arrive";
    Answer(dialog, "Return");
    EXPECT_EQ(m_editor.Title(), "Tavrin QST Control - Untitled.qst\n")
        << "the title does not claim the patch";
    EXPECT_TRUE(m_editor.IsRunning());
}

// A right-button press on a number field released over another widget left its row tracking:
// its later wheel edits were shown and never written.
TEST_F(EditorEndToEnd, ARightButtonPressReleasedElsewhereLeavesTheNextWheelEditWritten) {
    StartJackAndSimulator();
    StartEditor({"--midi=jack"});
    WaitForConnected();
    m_editor.MoveTo(kBankUpChannel);
    Xdo("mousedown 3");
    m_editor.MoveTo(RowPoint(5, kTypeMenuX));
    Xdo("mouseup 3");
    EXPECT_EQ(m_editor.SettledWrites(0), 0);
    m_editor.MoveTo(kBankUpChannel);
    Xdo("click 4");
    EXPECT_EQ(m_editor.SettledWrites(1), 1) << "the wheel edit is written";
    ASSERT_TRUE(m_editor.LastWrite().has_value());
    EXPECT_EQ(ChannelOf(*m_editor.LastWrite()), 1);
}

#if QST_HAVE_UMOCKDEV

// The controller on a USB port of the test bed, with its sound card once it is plugged in.
class PluggedController {
public:
    explicit PluggedController(UMockdevTestbed* bed) : m_bed(bed) {
        const char* attributes[] = {"idVendor", "0e41", "idProduct", "5056", nullptr};
        const char* properties[] = {"DEVTYPE", "usb_device", "ID_VENDOR_ID", "0e41", "ID_MODEL_ID",
                                    "5056",    "PRODUCT",    "e41/5056/100", nullptr};
        m_usb = umockdev_testbed_add_devicev(m_bed, "usb", "1-1", nullptr,
                                             const_cast<gchar**>(attributes),
                                             const_cast<gchar**>(properties));
    }
    ~PluggedController() {
        g_free(m_card);
        g_free(m_usb);
    }
    bool Ok() const { return m_usb != nullptr; }
    void Unplug() { umockdev_testbed_uevent(m_bed, m_usb, "remove"); }
    // The first time the card is made, which already sends an "add": the editor gets two
    // notices close together, and asks once.
    void PlugIn() {
        const char* none[] = {nullptr};
        if (!m_card)
            m_card =
                umockdev_testbed_add_devicev(m_bed, "sound", "card1", m_usb,
                                             const_cast<gchar**>(none), const_cast<gchar**>(none));
        umockdev_testbed_uevent(m_bed, m_card, "add");
    }

private:
    UMockdevTestbed* m_bed;
    gchar* m_usb = nullptr;
    gchar* m_card = nullptr;
};

// "Device has been connected ... would you like to save your patch?": No.
void AnswerTheReconnectQuestion() {
    std::string dialog;
    ASSERT_TRUE(WaitFor([&] {
        dialog = CommandOutput("xdotool search --onlyvisible --name '^Tavrin QST Control$'");
        return !dialog.empty();
    })) << "no question after the controller came back";
    dialog = dialog.substr(0, dialog.find('\n'));
    PointTo("--window " + dialog + " 10 10");
    Xdo("key Escape");
}

TEST_F(EditorEndToEnd, UnpluggingTheControllerShowsTheNoticeAndPluggingItBackHidesIt) {
    m_bed = umockdev_testbed_new();
    if (!umockdev_in_mock_environment())
        GTEST_SKIP() << "not running under umockdev-wrapper: no USB notices";
    PluggedController usb(m_bed);
    ASSERT_TRUE(usb.Ok());
    StartJackAndSimulator();
    StartEditor({"--midi=jack"}, g_umockdevPreload);
    WaitForConnected();
    const int viewWidth = m_editor.Width(), viewHeight = m_editor.Height();
    const Bytes connected = m_editor.NoticeArea(viewWidth, viewHeight);

    EXPECT_EQ(m_sim->Terminate(), 0);
    usb.Unplug();
    EXPECT_TRUE(WaitFor([&] { return m_editor.NoticeArea(viewWidth, viewHeight) != connected; }))
        << "the no-device notice shows";

    StartSimulator();
    usb.PlugIn();
    AnswerTheReconnectQuestion();
    EXPECT_TRUE(WaitFor([&] { return m_editor.NoticeArea(viewWidth, viewHeight) == connected; }))
        << "the notice goes once the controller answers again";
    EXPECT_TRUE(m_editor.IsRunning());
}

TEST_F(EditorEndToEnd, AControllerOfTheOtherModelRebuildsTheViewAndTheWindowFitsIt) {
    m_bed = umockdev_testbed_new();
    if (!umockdev_in_mock_environment())
        GTEST_SKIP() << "not running under umockdev-wrapper: no USB notices";
    PluggedController usb(m_bed);
    ASSERT_TRUE(usb.Ok());
    StartJackAndSimulator();
    StartEditor({"--midi=jack"}, g_umockdevPreload);
    WaitForConnected();
    const int dravikHeight = m_editor.Height();

    EXPECT_EQ(m_sim->Terminate(), 0);
    usb.Unplug();
    StartSimulator("pellor");
    usb.PlugIn();
    AnswerTheReconnectQuestion();
    ASSERT_TRUE(WaitFor([&] { return m_editor.CurrentHeight() < dravikHeight; }))
        << "the window keeps the Dravik's size";
    EXPECT_GT(m_editor.Height(), kRowTop + kRowHeight * static_cast<int>(kPellorControlCount));
    // The question is gone and the new view takes input: its picture selects its rows.
    m_editor.Click(kPellorC);
    EXPECT_TRUE(WaitFor([&] { return m_editor.IsRowSelected(2); }))
        << "the Pellor view takes no clicks after the switch";
}

#endif

// The lines the MIDI monitor pane showed, from the editor's trace (each once, when it shows).
std::vector<std::string> MonitorPaneLines(const std::string& trace) {
    std::vector<std::string> lines;
    std::ifstream in(trace);
    const std::string mark = "MIDI monitor pane shows: ";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(mark, 0) == 0)
            lines.push_back(line.substr(mark.size()));
    return lines;
}

bool HasLineEndingWith(const std::vector<std::string>& lines, const std::string& end) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.size() >= end.size() &&
               line.compare(line.size() - end.size(), end.size(), end) == 0;
    });
}

// View > MIDI Monitor by its key: the pane shows below the table (the window grows) and the
// settings keep it; a press on the controller is a line naming the control's message and the
// control; a pedal swept 200 times in a second is shown to its last position, and the window,
// still answering its keys, hides the pane again.
TEST_F(EditorEndToEnd, TheMIDIMonitorShowsEachPressAndKeepsUpWithAPedalSweep) {
    StartJackAndSimulator();
    StartEditor({"--midi=jack"});
    WaitForConnected();
    const int height = m_editor.CurrentHeight();
    m_editor.MoveTo({kRowLeft + 40, kRowTop - 30});
    Xdo("key ctrl+m");
    ASSERT_TRUE(WaitFor([&] { return m_editor.CurrentHeight() > height; }))
        << "the pane never showed";
    const std::string ini = m_config + "/Tavrin/QST/QST Control.ini";
    EXPECT_TRUE(WaitFor([&] {
        std::ifstream in(ini);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        return text.find("MIDIMonitor=1") != std::string::npos;
    })) << "the settings keep it shown";

    // Tap, with the simulator's own record for it.
    const ControlDescriptor tap = ControlsOfModel(kModelDravik)[8];
    const ControlRecord record = QSTUtilityDeviceSimulator::DefaultRecords()[tap.control];
    const std::vector<std::uint8_t> sent = ControlPressMessage(record);
    const std::optional<ControllerMessage> message =
        ReadControllerMessage(sent.data(), sent.size());
    ASSERT_TRUE(message.has_value());
    const std::string words = DescribeMIDIMessage(DecodeMIDIMessage(*message)).CStr();
    const std::string trace = m_config + "/trace.txt";
    ASSERT_TRUE(m_sim->WriteLine("press " + std::to_string(tap.control)));
    EXPECT_TRUE(WaitFor([&] {
        return HasLineEndingWith(MonitorPaneLines(trace),
                                 "  " + words + "  " + std::string(tap.defaultName));
    })) << "no line \""
        << words << "  Tap\" in the pane";

    // Pedal Wah (control 13) swept down and up, ending at 77: paced at 5 ms, as a foot moves.
    const auto start = Clock::now();
    int value = 0;
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(5000 * i));
        value = i < 199 ? (i * 7) % 128 : 77;
        ASSERT_TRUE(m_sim->WriteLine("press 13 " + std::to_string(value)));
    }
    EXPECT_TRUE(WaitFor([&] {
        return HasLineEndingWith(MonitorPaneLines(trace), "  CC 11 = 77, channel 1  Pedal Wah");
    })) << "the sweep's last position never showed";
    // The pointer is still over the window: the key goes to it.
    Xdo("key ctrl+m");
    EXPECT_TRUE(WaitFor([&] { return m_editor.CurrentHeight() == height; }))
        << "the pane did not hide";
}

TEST_F(EditorEndToEnd, TheInProcessPellorIsEditedTheSameWay) {
    StartEditor({"--simulate=pellor"});
    WaitForConnected();
    const int pellorRowsEnd = kRowTop + kRowHeight * static_cast<int>(kPellorControlCount);
    // The window opens with the model shown last and follows the controller once it is found.
    const int dravikRowsEnd = kRowTop + kRowHeight * static_cast<int>(kDravikControlCount);
    EXPECT_TRUE(WaitFor([&] {
        (void)m_editor.CurrentHeight();
        return m_editor.ViewHeight() < dravikRowsEnd;
    }));
    EXPECT_GT(m_editor.ViewHeight(), pellorRowsEnd);
    EXPECT_LT(m_editor.ViewHeight(), kRowTop + kRowHeight * static_cast<int>(kDravikControlCount))
        << "seven rows, not seventeen";

    m_editor.Click(kPellorC);
    ASSERT_TRUE(WaitFor([&] { return m_editor.IsRowSelected(2); }));
    // C's row (Program Change in the simulator's memory): MIDI CC, then three notches of the
    // channel wheel.
    ChooseFromMenu(m_editor, RowPoint(2, kTypeMenuX), 3);
    EXPECT_EQ(m_editor.SettledWrites(1), 1);
    m_editor.MoveTo(RowPoint(2, kChannelFieldX));
    Xdo("click --repeat 3 --delay 250 4");
    EXPECT_EQ(m_editor.SettledWrites(4), 4);
    // Every write was taken: the simulator's status reply says so each time.
    const auto accepted = [&] {
        int n = 0;
        for (const TracedMessage& m : m_editor.Trace())
            n += !m.out && m.port == "Pellor:Pellor MIDI 1" &&
                 m.bytes.size() >= kStatusReplyLength && m.bytes[kOffsetFunction] == kFnStatus &&
                 m.bytes[kOffsetBody] == kStatusAccepted;
        return n;
    };
    EXPECT_TRUE(WaitFor([&] { return accepted() >= 4; }));
    EXPECT_EQ(accepted(), 4);
    const ControlRecord last = RecordFromWireOrder(m_editor.LastWrite()->data() + 9);
    EXPECT_EQ(last.control, ControlsOfModel(kModelPellor)[2].control);
    EXPECT_EQ(last.type, kMsgMidiCC);
}

} // namespace

// Under umockdev its children get the library only when a test gives it to them.
int main(int argc, char** argv) {
#if QST_HAVE_UMOCKDEV
    RunUnderUmockdev(argv);
#endif
    // Only the editor is given the library again (the X and JACK servers and the simulator
    // have no use for a test bed).
    if (const char* preload = std::getenv("LD_PRELOAD");
        preload && std::strstr(preload, "umockdev")) {
        g_umockdevPreload = preload;
        unsetenv("LD_PRELOAD");
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// ---- Tips ---------------------------------------------------------------------------------

// The editor's tip: a visible window of its own other than the main window, or "".
std::string ShownTip(const std::string& mainWindow) {
    std::istringstream ids(CommandOutput("xdotool search --onlyvisible --class qst-control"));
    std::string id;
    while (std::getline(ids, id))
        if (!id.empty() && id != mainWindow)
            return id;
    return {};
}

TEST_F(EditorEndToEnd, ThePointerRestingOnAColumnHeadingShowsItsTipAndOffTheTableNone) {
    StartEditor({"--simulate=dravik"});
    WaitForConnected();
    // Into the window from outside it, as a user's pointer comes; then rests on "Port".
    PointTo(std::to_string(m_editor.ScreenX({m_editor.Width() + 5, 0})) + " " +
            std::to_string(m_editor.ScreenY({0, 10})));
    m_editor.MoveTo({22 + 384, kRowTop - 10});
    std::string tip;
    ASSERT_TRUE(WaitFor([&] { return !(tip = ShownTip(m_editor.Window())).empty(); }))
        << "no tip on the Port heading";
    const std::optional<WindowOnScreenRect> shown = WindowOnScreen(tip);
    ASSERT_TRUE(shown.has_value());
    EXPECT_GT(shown->width, 100) << "a line of text";
    // The picture's panel has nothing to explain.
    m_editor.MoveTo({kRowLeft + 10, 10});
    EXPECT_TRUE(WaitFor([&] { return ShownTip(m_editor.Window()).empty(); }))
        << "the tip stayed up off the table";
}
