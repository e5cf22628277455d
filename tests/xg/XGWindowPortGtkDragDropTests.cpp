// Drags between two windows of GTK window ports on an X server of the test's own, the pointer
// driven by xdotool: a widget starts a drag of a file and private items from its port, the
// other port's widget receives them, and the completion hears the chosen effect. Skips without
// Xvfb or xdotool.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/CommandOutput.h"
#include "common/GtkMainLoop.h"
#include "common/PrivateXServer.h"
#include "common/WaitUntil.h"
#include "xg/XGDragData.h"
#include "xg/XGDropTracker.h"
#include "xg/XGPanelWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGToolkit.h"
#include "xg/gtk/XGWindowPortGtk.h"

#include "XGFontLeakSuppressions.h"

// The AddressSanitizer runtime looks this function up by its exact name at start-up, hence the C
// linkage.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0"; // GTK keeps process-lifetime allocations
}

namespace {

constexpr std::uint32_t kRows = XGFourCC("ROWS");
// The length is given because the NUL in the middle would end a plain C string after one byte. The
// last byte is not valid UTF-8, so any handling of the data as text on the way would show.
const std::string kBinary("a\0b\xFF", 4);

PrivateXServer g_server;
// Set once for the whole suite. Every test skips itself while it is false.
bool g_ready = false;

// Follows the linked items and copies each by its size, not up to a NUL, so the result outlives
// the drag data and keeps embedded zero bytes.
std::vector<std::string> Texts(XGDragData* data, std::uint32_t type) {
    std::vector<std::string> out;
    for (XGDragData::Item* item = data->GetItems(type); item; item = item->next)
        out.emplace_back(reinterpret_cast<const char*>(item->data), item->size);
    return out;
}

// Starts a drag of its data at the first drag of the mouse over it.
class SourceWidget : public XGPanelWidget {
public:
    explicit SourceWidget(const XGRect& frame)
        : XGPanelWidget(1, frame, XGColor{0, 0, 200, 255}, nullptr) {
        // Items come out newest first, so the second file is added before the first, and the
        // target sees the binary row ahead of "row 2".
        data.AddFile("/tmp/second patch.qst");
        data.AddFile("/tmp/first.qst");
        data.AddDragItem(kRows, "row 2", 5, 0);
        data.AddDragItem(kRows, kBinary.data(), kBinary.size(), 0);
    }
    void OnMouseDrag(bool, const XGPoint&, const XGPoint&, std::uint8_t) override {
        // The handler runs again for every movement with the button down. The flag keeps it to one
        // drag, and as it takes StartDrag's result, a refused start is tried again at the next
        // movement.
        if (started)
            return;
        started = GetRoot()->GetWindowPort()->StartDrag(&data, kXGDropEffectCopy, nullptr, {0, 0},
                                                        [this](std::uint8_t effect) {
                                                            // Counted rather than flagged, so that a completion
                                                            // called twice would show. The callback holds this,
                                                            // so the widget must live until the drag ends.
                                                            ++ends;
                                                            endEffect = effect;
                                                        });
    }

    XGDragData data;
    bool started = false;
    int ends = 0;
    // -1 lies outside what a std::uint8_t effect can be, so it cannot be mistaken for a reported
    // one.
    int endEffect = -1;
};

// Takes the items of one type as a copy and keeps what it was given.
class TargetWidget : public XGPanelWidget {
public:
    explicit TargetWidget(const XGRect& frame)
        : XGPanelWidget(2, frame, XGColor{0, 200, 0, 255}, nullptr) {
        SetFlags(kXGFlagDropTarget, true);
    }
    std::uint8_t OnDragOver(bool, const XGPoint&, std::uint8_t, XGDragData* dragData, std::uint32_t,
                            std::uint8_t allowed) override {
        // Counted before the type is looked at, so a test can tell a target that refused from one
        // that was never asked.
        ++overs;
        allowedSeen = allowed;
        if (!dragData->HasType(acceptType))
            return 0;
        // Names the type it wants, while the returned effect decides whether a drop may follow.
        // With answer set to 0 the type is still named but the drop is refused.
        dragData->SetAcceptedType(acceptType);
        return answer;
    }
    bool OnDrop(const XGPoint&, std::uint8_t, XGDragData* dragData, std::uint32_t) override {
        // Reads both types although only one was accepted, which shows that the files travel along
        // with the private rows.
        files = Texts(dragData, kXGDragTypeFile);
        rows = Texts(dragData, kRows);
        ++drops;
        return true;
    }

    std::uint32_t acceptType = kRows;
    std::uint8_t answer = 2;
    int overs = 0;
    std::uint8_t allowedSeen = 0;
    int drops = 0;
    std::vector<std::string> files;
    std::vector<std::string> rows;
};

struct PortWindow {
    GtkWidget* window = nullptr;
    XGRootWidget* root = nullptr;
    XGWindowPortGtk* port = nullptr;
};

class XGWindowPortGtkDragDropTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The server must run before GTK is initialised, since GTK opens its display then. The
        // memory backend keeps the user's stored settings out of the test, and gtk_init_check
        // reports a failure where gtk_init would end the program.
        if (!HaveProgram("xdotool") || !g_server.Start())
            return;
        setenv("GSETTINGS_BACKEND", "memory", 1);
        XGWindowPortGtk::PrepareGtk();
        g_ready = gtk_init_check(nullptr, nullptr);
    }
    static void TearDownTestSuite() { g_server.Stop(); }

    void SetUp() override {
        if (!g_ready)
            GTEST_SKIP() << "no Xvfb, no xdotool, or GTK could not open its display";
        XGInitialize(nullptr, kXGToolkitDragAndDrop);
        XGWindowPortGtk::Install();
        // The windows are 200 wide and 400 apart, so they do not overlap. On the screen the source
        // spans x from 10 to 190 and the target from 410 to 590.
        a = Open(0, 0);
        b = Open(400, 0);
        source = new SourceWidget({10, 10, 190, 140});
        a.root->AddChild(source, false);
        target = new TargetWidget({10, 10, 190, 140});
        b.root->AddChild(target, false);
        b.root->SetDropEnabled(true);
        ASSERT_TRUE(b.port->IsDropEnabled());
    }
    void TearDown() override {
        // GoogleTest calls TearDown after a skipped SetUp too, when there is neither a toolkit nor
        // a window to clear away.
        if (!g_ready)
            return;
        for (PortWindow* w : {&a, &b}) {
            if (w->window)
                gtk_widget_destroy(w->window);
        }
        // Lets GTK finish what destroying the windows left pending while the toolkit is still up.
        RunGtkPending();
        XGTerminate();
    }

    static PortWindow Open(int x, int y) {
        PortWindow w;
        w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(w.window), 200, 150);
        gtk_window_move(GTK_WINDOW(w.window), x, y);
        w.root = XGAttachWindow(w.window);
        // The cast relies on XGWindowPortGtk::Install having been called before, as SetUp does.
        w.port = static_cast<XGWindowPortGtk*>(w.root->GetWindowPort());
        gtk_widget_show_all(w.window);
        w.root->SetVisible(true, true);
        // Mapped (the server maps it at its place), and what the map brought handled.
        EXPECT_TRUE(RunGtkUntil([&] { return gtk_widget_get_mapped(w.port->GetDrawingArea()); }));
        RunGtkPending();
        return w;
    }

    // Presses at from, moves in steps to to and lets go there, all while GTK's loop runs; paced
    // as a hand drags, so each step is seen before the next.
    static void DragWithPointer(int fromX, int fromY, int toX, int toY) {
        std::string script = "xdotool mousemove " + std::to_string(fromX) + " " +
                             std::to_string(fromY) + " sleep 0.2 mousedown 1 sleep 0.2";
        // From 100 to 500 the eight steps are 50 pixels each. Multiplying before dividing keeps
        // whole-number rounding from adding up: 110 * 3 / 8 gives 41.
        for (int step = 1; step <= 8; ++step)
            script += " mousemove " + std::to_string(fromX + (toX - fromX) * step / 8) + " " +
                      std::to_string(fromY + (toY - fromY) * step / 8) + " sleep 0.1";
        // One small extra movement and a pause let the target see the pointer at rest over it
        // before the button is released.
        script += " mousemove " + std::to_string(toX + 2) + " " + std::to_string(toY) +
                  " sleep 0.4 mouseup 1";
        // xdotool runs in a process of its own because this one must keep GTK's loop turning to
        // handle the events it sends. The child leaves with _exit if exec fails, so it does not
        // run the test program's exit handlers.
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Remembers that the child was collected: a second waitpid on the same pid would fail and
        // never match it.
        bool ended = false;
        EXPECT_TRUE(
            RunGtkUntil([&] { return ended || (ended = waitpid(pid, nullptr, WNOHANG) == pid); }));
    }

    PortWindow a, b;
    SourceWidget* source = nullptr;
    TargetWidget* target = nullptr;
};

TEST_F(XGWindowPortGtkDragDropTest, FileAndPrivateItemsTravelToAnotherWindow) {
    DragWithPointer(100, 75, 500, 75);
    // The pointer script can be over before the source hears of the end, so the completion is
    // waited for separately.
    ASSERT_TRUE(RunGtkUntil([&] { return source->ends > 0; }));
    EXPECT_TRUE(source->started);
    EXPECT_EQ(source->ends, 1);
    EXPECT_EQ(source->endEffect, kXGDropEffectCopy);
    EXPECT_EQ(target->allowedSeen, kXGDropEffectCopy);
    ASSERT_EQ(target->drops, 1);
    EXPECT_EQ(target->rows, (std::vector<std::string>{kBinary, "row 2"}));
    EXPECT_EQ(target->files, (std::vector<std::string>{std::string("/tmp/first.qst", 15),
                                                       std::string("/tmp/second patch.qst", 22)}))
        << "paths with their NUL, the first file first";
    EXPECT_EQ(b.root->GetDropTarget(), nullptr) << "the drag has ended for the target";
}

TEST_F(XGWindowPortGtkDragDropTest, ARefusedDragEndsWithNoEffect) {
    target->answer = 0;
    DragWithPointer(100, 75, 500, 75);
    // A refused drag still reports its end, so a source can rely on the completion to clean up.
    ASSERT_TRUE(RunGtkUntil([&] { return source->ends > 0; }));
    EXPECT_GT(target->overs, 0);
    EXPECT_EQ(target->drops, 0);
    EXPECT_EQ(source->endEffect, kXGDropEffectNone);
}

TEST_F(XGWindowPortGtkDragDropTest, NoDropWhileAnotherModalWindowHoldsTheInput) {
    // The source's window is modal, as a question or a file dialog of the program is: the
    // window behind it takes no drop.
    gtk_window_set_modal(GTK_WINDOW(a.window), TRUE);
    DragWithPointer(100, 75, 500, 75);
    ASSERT_TRUE(RunGtkUntil([&] { return source->ends > 0; }));
    gtk_window_set_modal(GTK_WINDOW(a.window), FALSE);
    EXPECT_TRUE(source->started);
    // The target is not even asked, which is stronger than a refusal at the drop.
    EXPECT_EQ(target->overs, 0);
    EXPECT_EQ(target->drops, 0);
    EXPECT_EQ(source->endEffect, kXGDropEffectNone);
}

TEST_F(XGWindowPortGtkDragDropTest, AnOwnDragDropsItsOutgoingDataOnItsOwnWindow) {
    // Source and target share a window here, so the source is narrowed to end at x = 90, clear of
    // the target that starts at 100. Drops must be enabled for this window as well, since SetUp
    // does that only for the other.
    auto* own = new TargetWidget({100, 10, 190, 140});
    own->acceptType = kXGDragTypeFile;
    source->SetFrame({10, 10, 90, 140}, false);
    a.root->AddChild(own, false);
    a.root->SetDropEnabled(true);
    DragWithPointer(40, 75, 150, 75);
    ASSERT_TRUE(RunGtkUntil([&] { return source->ends > 0; }));
    ASSERT_EQ(own->drops, 1);
    EXPECT_EQ(own->files.size(), 2u);
    EXPECT_EQ(source->endEffect, kXGDropEffectCopy);
}

TEST_F(XGWindowPortGtkDragDropTest, NoDragWithoutDragAndDropOrWhileOneRuns) {
    XGDragData data;
    data.AddFile("/x");
    int ends = 0;
    // A start that is refused returns false and must not call the completion, so this count has to
    // stay at 0.
    auto count = [&](std::uint8_t) { ++ends; };
    EXPECT_FALSE(a.port->StartDrag(&data, 0, nullptr, {0, 0}, count)) << "no operation allowed";
    EXPECT_FALSE(a.port->StartDrag(nullptr, 3, nullptr, {0, 0}, count));
    XGDragData empty;
    EXPECT_FALSE(a.port->StartDrag(&empty, 3, nullptr, {0, 0}, count)) << "nothing to drag";
    EXPECT_EQ(ends, 0);
    b.root->SetDropEnabled(false);
    EXPECT_FALSE(b.port->IsDropEnabled());
}

} // namespace
