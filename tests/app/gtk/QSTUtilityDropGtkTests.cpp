// qst:gui
// qst:wm
// Files dragged from another X client onto the running editor (qst-control with a simulated
// Dravik on an X server of the test's own): a small GTK drag source offers text/uri-list, the
// pointer is driven with xdotool, and the window title tells which patch is open. Skips without
// Xvfb or xdotool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/CommandOutput.h"
#include "common/PrivateRuntimeFolder.h"
#include "common/PrivateXServer.h"
#include "common/StuckFileSystem.h"
#include "common/TempFolder.h"
#include "common/WaitUntil.h"
#include "common/WindowOnScreen.h"

namespace {

const std::string kEditor = QST_BINARY_DIR "/app/qst-control";
const std::string kDragSource = QST_BINARY_DIR "/qst-test-drag-source";
const std::string kQstctl = QST_BINARY_DIR "/tools/qstctl";
constexpr const char* kTitle = "Tavrin QST Control";
// Where the drag source's window and the drop land (the editor's window opens at 0,0).
constexpr int kSourceX = 800, kSourceY = 50;
constexpr int kDropX = 400, kDropY = 210;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

bool WaitFor(const std::function<bool()>& done) {
    return WaitUntil(done);
}

// A time in which a reaction that must not come (a question, a load) would show.
void GiveTimeForAMistake() {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// A child process; stdout goes to a pipe of ours when asked, else with stderr to a log file.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& log, bool pipeOut) {
        int fds[2] = {-1, -1};
        if (pipeOut && pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(pipeOut ? fds[1] : logFd, 1);
            dup2(logFd, 2);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        if (pipeOut) {
            close(fds[1]);
            m_out = fds[0];
        }
    }
    // Sends sig and waits for the end; false when it has not ended in the test's patience.
    bool EndsOn(int sig) {
        kill(m_pid, sig);
        bool ended = false;
        WaitFor([&] { return ended || (ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid); });
        if (ended)
            m_pid = -1;
        return ended;
    }
    ~Child() {
        if (m_pid > 0) {
            // An editor may answer the signal with its unsaved-changes question.
            kill(m_pid, SIGTERM);
            bool ended = false;
            auto reaped = [&] {
                return ended || (ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid);
            };
            if (!WaitUntil(reaped, std::chrono::seconds(5))) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
            }
        }
        if (m_out >= 0)
            close(m_out);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads output lines until one starts with prefix; false after the timeout or at the end.
    bool ReadUntil(const std::string& prefix) {
        const auto end = std::chrono::steady_clock::now() + kTestPatience;
        while (std::chrono::steady_clock::now() < end) {
            for (std::size_t nl; (nl = m_pending.find('\n')) != std::string::npos;) {
                m_lines.push_back(m_pending.substr(0, nl));
                m_pending.erase(0, nl + 1);
                if (m_lines.back().rfind(prefix, 0) == 0)
                    return true;
            }
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            m_pending.append(buffer, static_cast<std::size_t>(n));
        }
        return false;
    }
    const std::vector<std::string>& GetLines() const { return m_lines; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_pending;
    std::vector<std::string> m_lines;
};

class DropOnEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        if (!xserver.Start())
            GTEST_SKIP() << "no Xvfb";
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // No accessibility bridge in the editor and the drag source: without a session bus it
        // would have D-Bus fork one while their other threads run (which can hang).
        setenv("NO_AT_BRIDGE", "1", 1);
        // No start message: its box has the bare program title the question is told by.
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "/config/Tavrin/QST'").c_str()), 0);
        std::ofstream(folder + "/config/Tavrin/QST/QST Control.ini") << "[Dialogs]\nStartMsg=0\n";
        // Real patches, as the simulated controller holds them: rows with fields to edit.
        const std::string base = Path("base.qst");
        ASSERT_EQ(
            std::system((kQstctl + " --simulate=dravik dump -o '" + base + "' >/dev/null").c_str()),
            0);
        for (const char* name : {"other.qst", "third.qst"})
            ASSERT_EQ(std::system(("cp '" + base + "' '" + Path(name) + "'").c_str()), 0);
        std::ofstream(Path("notes.txt")) << "QST set list for Friday\n";
        editor = std::make_unique<Child>(std::vector<std::string>{kEditor, "--simulate=dravik"},
                                         Path("editor.log"), false);
        ASSERT_TRUE(WaitFor([&] { return HasWindow(std::string(kTitle) + " - Untitled.qst"); }))
            << CommandOutput("cat '" + Path("editor.log") + "'");
    }
    void TearDown() override { editor.reset(); }

    std::string Path(const std::string& name) const { return folder + "/" + name; }

    static std::vector<std::string> VisibleTitles() {
        return Lines(
            CommandOutput("xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null"));
    }
    static bool HasWindow(const std::string& title) {
        for (const std::string& t : VisibleTitles()) {
            if (t == title)
                return true;
        }
        return false;
    }
    static std::string EditorTitle() {
        for (const std::string& t : VisibleTitles()) {
            if (t.rfind(std::string(kTitle) + " - ", 0) == 0)
                return t;
        }
        return {};
    }
    // The editor window's top-left corner on the screen (it is placed in from the corner).
    static std::pair<int, int> EditorOrigin() {
        const std::string id = CommandOutput(std::string("xdotool search --onlyvisible --name '^") +
                                             kTitle + " - ' | head -1");
        const std::optional<WindowOnScreenRect> rect = WindowOnScreen(Lines(id).at(0));
        return rect ? std::pair{rect->x, rect->y} : std::pair{0, 0};
    }
    // The message box: a window with the bare program title.
    static bool QuestionShown() { return HasWindow(kTitle); }

    // Drags the files from another client's window onto the editor and lets go; returns what
    // the drag source saw. A name is in the test's folder, or a path when it starts with '/'.
    std::vector<std::string> DragFiles(const std::vector<std::string>& names) {
        std::vector<std::string> argv = {kDragSource, std::to_string(kSourceX),
                                         std::to_string(kSourceY)};
        for (const std::string& name : names)
            argv.push_back("file://" + (name[0] == '/' ? name : Path(name)));
        Child source(argv, Path("source.log"), true);
        EXPECT_TRUE(source.ReadUntil("ready"));
        EXPECT_TRUE(WaitFor([] { return HasWindow("qst-test-drag-source"); }));
        // Paced as a hand drags: the pauses let each client see the press and the motion
        // before the next step, and the last lets the editor answer over the drop point.
        std::string moves = "xdotool mousemove " + std::to_string(kSourceX + 80) + " " +
                            std::to_string(kSourceY + 50) + " sleep 0.3 mousedown 1 sleep 0.2";
        for (int step = 1; step <= 8; ++step) {
            const int x = kSourceX + 80 - (kSourceX + 80 - kDropX) * step / 8;
            const int y = kSourceY + 50 + (kDropY - kSourceY - 50) * step / 8;
            moves += " mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1";
        }
        moves += " mousemove " + std::to_string(kDropX + 3) + " " + std::to_string(kDropY) +
                 " sleep 0.5";
        (void)std::system(moves.c_str());
        (void)std::system("xdotool mouseup 1");
        EXPECT_TRUE(source.ReadUntil("end"));
        return source.GetLines();
    }
    static bool ShowedCopy(const std::vector<std::string>& seen) {
        for (const std::string& line : seen) {
            if (line == "action 2")
                return true;
        }
        return false;
    }
    // Clicks Yes (0), No (1) or Cancel (2) of the open question.
    static void Answer(int button) {
        const std::string id = CommandOutput(std::string("xdotool search --onlyvisible --name '^") +
                                             kTitle + "$' | head -1");
        const WindowOnScreenRect box =
            WindowOnScreen(Lines(id).at(0)).value_or(WindowOnScreenRect{});
        const int x = box.x + box.width * (2 * button + 1) / 6;
        const int y = box.y + box.height - 15;
        (void)std::system(
            ("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1")
                .c_str());
    }
    // Opens a patch by a drop onto a document with nothing unsaved: no question.
    void OpenByDrop(const std::string& name) {
        DragFiles({name});
        ASSERT_TRUE(WaitFor([&] { return EditorTitle() == std::string(kTitle) + " - " + name; }))
            << EditorTitle();
    }

    // The wheel over Tap's channel field raises the channel: an edit, which the title marks.
    // The field takes the wheel once the controller's record is shown (Tap's channel is greyed
    // until the settings are read): a notch until one is taken.
    void EditTapsChannel(const std::string& marked) {
        const auto [left, top] = EditorOrigin();
        const std::string notch = "xdotool mousemove " + std::to_string(left + 451) + " " +
                                  std::to_string(top + 465) + " click 4";
        const auto edited = [&] { return EditorTitle() == std::string(kTitle) + " - " + marked; };
        ASSERT_TRUE(WaitFor([&] {
            (void)std::system(notch.c_str());
            return WaitUntil(edited, std::chrono::milliseconds(500));
        })) << EditorTitle();
    }

    PrivateXServer xserver;
    PrivateRuntimeFolder runtime;
    const TempFolder temp{"qst-dropx"};
    const std::string folder = temp.Path();
    std::unique_ptr<Child> editor;
};

// The controller's own settings, as read at start-up, are nothing to ask about.
TEST_F(DropOnEditorTest, ADroppedPatchOpensAtOnceWhenNothingWasEdited) {
    const std::vector<std::string> seen = DragFiles({"base.qst"});
    EXPECT_TRUE(ShowedCopy(seen)) << "the drag over the window shows a copy";
    EXPECT_EQ(seen.back(), "end 2");
    EXPECT_TRUE(WaitFor([&] { return EditorTitle() == std::string(kTitle) + " - base.qst"; }))
        << EditorTitle();
    EXPECT_FALSE(QuestionShown());
}

TEST_F(DropOnEditorTest, ADropWhileTheQuestionIsOpenIsRefused) {
    EditTapsChannel("Untitled.qst*");
    DragFiles({"base.qst"});
    ASSERT_TRUE(WaitFor(QuestionShown));
    const std::vector<std::string> seen = DragFiles({"other.qst"});
    EXPECT_FALSE(ShowedCopy(seen)) << "the window behind the question takes no drop";
    EXPECT_EQ(seen.back(), "end 0");
    Answer(1);
    ASSERT_TRUE(WaitFor([&] { return EditorTitle() == std::string(kTitle) + " - base.qst"; }))
        << EditorTitle();
    GiveTimeForAMistake();
    EXPECT_FALSE(QuestionShown()) << "no second question follows";
    EXPECT_EQ(EditorTitle(), std::string(kTitle) + " - base.qst");
}

TEST_F(DropOnEditorTest, ATextFileIsRefused) {
    const std::vector<std::string> seen = DragFiles({"notes.txt"});
    EXPECT_FALSE(ShowedCopy(seen)) << "no copy action over the window";
    EXPECT_EQ(seen.back(), "end 0");
    GiveTimeForAMistake();
    EXPECT_FALSE(QuestionShown()) << "nothing happens";
    EXPECT_EQ(EditorTitle(), std::string(kTitle) + " - Untitled.qst");
}

TEST_F(DropOnEditorTest, TwoPatchFilesOpenTheFirstOnly) {
    OpenByDrop("base.qst");
    DragFiles({"other.qst", "third.qst"});
    EXPECT_TRUE(WaitFor([&] { return EditorTitle() == std::string(kTitle) + " - other.qst"; }))
        << EditorTitle();
    GiveTimeForAMistake();
    EXPECT_FALSE(QuestionShown()) << "a clean document is left without asking";
    EXPECT_EQ(EditorTitle(), std::string(kTitle) + " - other.qst") << "the second file stays shut";
}

TEST_F(DropOnEditorTest, AnUnsavedEditMakesTheDropAskFirst) {
    OpenByDrop("base.qst");
    EditTapsChannel("base.qst*");

    DragFiles({"other.qst"});
    ASSERT_TRUE(WaitFor(QuestionShown));
    Answer(2);
    ASSERT_TRUE(WaitFor([] { return !QuestionShown(); }));
    GiveTimeForAMistake();
    EXPECT_EQ(EditorTitle(), std::string(kTitle) + " - base.qst*") << "Cancel keeps the edit";

    DragFiles({"other.qst"});
    ASSERT_TRUE(WaitFor(QuestionShown));
    Answer(1);
    EXPECT_TRUE(WaitFor([&] { return EditorTitle() == std::string(kTitle) + " - other.qst"; }))
        << EditorTitle();
}

// A dead network share: the patch check of the drag must not wait for it. The drag is refused
// once the deadline passes, the editor takes the next drag, and SIGTERM still ends it.
TEST_F(DropOnEditorTest, AFileThatNeverAnswersIsRefusedInTimeAndTheEditorStillEnds) {
    StuckFileSystem stuck;
    std::string why;
    if (!stuck.Start(&why))
        GTEST_SKIP() << "no FUSE mount here (" << why << ")";
    const std::vector<std::string> seen = DragFiles({stuck.FilePath()});
    EXPECT_FALSE(ShowedCopy(seen)) << "no answer in time: not taken";
    EXPECT_EQ(seen.back(), "end 0");
    EXPECT_GE(stuck.UnansweredRequests(), 1) << "the file was asked for and never answered";
    EXPECT_TRUE(ShowedCopy(DragFiles({"base.qst"}))) << "the window still takes drops";
    ASSERT_TRUE(WaitFor([&] { return EditorTitle() == std::string(kTitle) + " - base.qst"; }));
    EXPECT_TRUE(editor->EndsOn(SIGTERM)) << "a stop signal ends the editor";
}

} // namespace
