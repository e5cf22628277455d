// qst:wm
// The program's GTK main window on an X server of the test's own: the editor view attached and
// replaced, the window's size and title, the problem line, message boxes and their answers,
// the close box asking the shell, and events posted from another thread reaching the view on
// the GTK thread. Skips without Xvfb.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/IQSTUtilityEditorView.h"
#include "app/QSTUtilityAppEvents.h"
#include "app/QSTUtilityAppShell.h"
#include "app/gtk/QSTUtilityMainWindowGtk.h"
#include "app/gtk/QSTUtilityMenuBarGtk.h"
#include "app/support/RecordingCommands.h"
#include "common/GtkDialogDriver.h"
#include "common/GtkMainLoop.h"
#include "common/PrivateXServer.h"
#include "common/WaitUntil.h"
#include "support/TvDialogBackend.h"
#include "support/TvFourCC.h"
#include "support/gtk/TvDialogBackendGtk.h"
#include "xg/XGPanelWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGToolkit.h"
#include "xg/gtk/XGWindowPortGtk.h"

// The AddressSanitizer runtime finds this function by its plain C name and reads its options from
// it at startup; in a build without the sanitizer nothing needs it.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0"; // GTK keeps process-lifetime allocations
}

namespace {

using Icon = IQSTUtilityMainWindow::Icon;
using Buttons = IQSTUtilityMainWindow::Buttons;
using Answer = IQSTUtilityMainWindow::Answer;

constexpr int kViewWidth = 640, kViewHeight = 480;

// One object serves both as the widget in the window and as the view that receives events, which
// is why the factory in SetUp hands the same pointer over twice. Event types go into a vector
// owned by the fixture, so the record survives when a view is replaced or destroyed.
class RecordingView : public XGPanelWidget, public IQSTUtilityEditorView {
public:
    RecordingView(int width, std::vector<std::uint32_t>& events)
        : XGPanelWidget(0, XGRect{0, 0, width, kViewHeight}, XGColor{30, 30, 30, 255}, nullptr),
          m_events(events) {}
    void RefreshRow(const ControlRecord&) override {}
    void OnAppEvent(const TvAppEvent& event) override { m_events.push_back(event.GetType()); }

private:
    std::vector<std::uint32_t>& m_events;
};

// Returns a visible message box among the program's top-level windows, or null if there is none.
// Hidden boxes are passed over, so a box that is built but not yet shown is not answered too
// early. If several are visible, the last in the list wins.
GtkWidget* FindMessageDialog() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = windows; w != nullptr; w = w->next)
        if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    // Frees only the list; the windows in it still belong to GTK.
    g_list_free(windows);
    return found;
}

class MainWindowGtkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to be set before GTK starts: settings then live in memory, and the tests neither
        // read nor change those of the user running them.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // The order matters, because GTK opens its display while initializing. If the X server
        // does not start, GTK is not initialized at all and each test skips in SetUp.
        s_display = s_x.Start() && gtk_init_check(nullptr, nullptr);
        XGWindowPortGtk::Install();
        TvDialogBackendGtk::Install(); // as the program does: its message boxes are the layer's
        XGInitialize(nullptr, 0);
    }
    static void TearDownTestSuite() { TvDialogBackend::Install(nullptr); }
    void SetUp() override {
        if (!s_display)
            GTEST_SKIP() << "no X server (Xvfb not installed?)";
        // The factory reads m_viewWidth each time it is called, so a test can change the width and
        // rebuild to get a view of another size. m_viewsMade counts the calls, the first one
        // coming from AttachEditor below.
        m_window = std::make_unique<QSTUtilityMainWindowGtk>(m_shell, [this] {
            auto* view = new RecordingView(m_viewWidth, m_events);
            ++m_viewsMade;
            return QSTUtilityEditorFrame::View{view, view};
        });
        m_shell.SetMainWindow(m_window.get());
        ASSERT_TRUE(m_window->AttachEditor());
        m_window->Present();
    }
    void TearDown() override {
        // googletest calls TearDown even when SetUp skipped, and then there is no window to take
        // down and no GTK to run.
        if (!s_display)
            return;
        // The shell lets go of the window before it is destroyed. The loop then runs until nothing
        // is pending, so that leftover work of this window does not run during the next test.
        m_shell.SetMainWindow(nullptr);
        m_window.reset();
        RunGtkUntil([] { return !g_main_context_pending(nullptr); });
    }

    // Answers the next message box with response once it shows.
    Answer AnswerNextMessage(int response, std::function<Answer()> show) {
        // show blocks in the message box's own loop, so the answer must come from a timer set
        // beforehand. It looks every 20 ms, stays installed while no box is visible, and removes
        // itself after answering one. The callback is a plain C function and cannot capture, so
        // the response travels in its data pointer.
        guint source = g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
                GtkWidget* dialog = FindMessageDialog();
                if (dialog == nullptr)
                    return G_SOURCE_CONTINUE;
                gtk_dialog_response(GTK_DIALOG(dialog), GPOINTER_TO_INT(data));
                return G_SOURCE_REMOVE;
            },
            GINT_TO_POINTER(response));
        const Answer answer = show();
        (void)source;
        return answer;
    }
    int AllocatedWidth() {
        int width = 0, height = 0;
        RunGtkUntil([&] {
            gtk_window_get_size(m_window->GetWindow(), &width, &height);
            // A window that is too wide ends the wait as well, and its width is returned as it is,
            // so the caller's comparison catches it.
            return width >= m_viewWidth;
        });
        return width;
    }

    // Shared by the whole suite, so the X server is started once rather than for each test.
    static inline PrivateXServer s_x;
    static inline bool s_display = false;
    QSTUtilityAppShell m_shell;
    std::unique_ptr<QSTUtilityMainWindowGtk> m_window;
    // Declared after m_window and thus destroyed before it, yet views write here by reference.
    // That holds because TearDown resets the window while the vector still exists.
    std::vector<std::uint32_t> m_events;
    int m_viewWidth = kViewWidth;
    int m_viewsMade = 0;
};

TEST_F(MainWindowGtkTest, TheWindowFitsTheViewIsFixedInSizeAndShowsTheDocumentsTitle) {
    EXPECT_FALSE(gtk_window_get_resizable(m_window->GetWindow()));
    EXPECT_EQ(AllocatedWidth(), kViewWidth);
    m_window->ShowTitle(TvStringEx("Tavrin QST Control - Live Set.qst*"));
    EXPECT_STREQ(gtk_window_get_title(m_window->GetWindow()), "Tavrin QST Control - Live Set.qst*");
}

TEST_F(MainWindowGtkTest, TheProblemLineWrapsWithinTheEditorAndHidesWhenEmpty) {
    GtkWidget* bar = m_window->GetMenuBar()->GetWidget();
    // A GTK widget reports a height of 1 until it has been laid out, so anything above that means
    // the menu bar has its real height.
    RunGtkUntil([&] { return gtk_widget_get_allocated_height(bar) > 1; });
    // The view, the menu bar above it and the status line below it.
    int editorHeight = 0;
    RunGtkUntil([&] {
        int w = 0;
        gtk_window_get_size(m_window->GetWindow(), &w, &editorHeight);
        // Strictly greater, because the status line adds its own height. With a menu bar of 25,
        // for example, the window must exceed 480 + 25 = 505 before its height counts as the
        // baseline for the comparisons below.
        return editorHeight > kViewHeight + gtk_widget_get_allocated_height(bar);
    });
    const TvStringEx longLine(
        "The ALSA sequencer is not available: load the snd-seq module, or start with "
        "--midi=jack. Patch files can still be opened, edited and saved. And some more words "
        "so that it needs two lines even in a wide window.");
    m_window->ShowProblemLine(longLine);
    int width = 0, height = 0, shownHeight = 0;
    RunGtkUntil([&] {
        gtk_window_get_size(m_window->GetWindow(), &width, &shownHeight);
        return shownHeight > editorHeight;
    });
    // The line may only make the window taller. Text that did not wrap would show up here as a
    // window wider than 640.
    EXPECT_EQ(width, kViewWidth);
    EXPECT_GT(shownHeight, editorHeight);
    // Hiding the line must give back its whole height, so the wait is for exactly the height
    // measured before it was shown.
    m_window->ShowProblemLine(TvStringEx());
    RunGtkUntil([&] {
        gtk_window_get_size(m_window->GetWindow(), &width, &height);
        return height == editorHeight;
    });
    EXPECT_EQ(height, editorHeight);
}

// The status line says what it is told on one line each side, and a long text is cut, never
// widening the window the editor sizes.
TEST_F(MainWindowGtkTest, TheStatusLineShowsTheConnectionAndTheWorkWithinTheEditorsWidth) {
    m_window->ShowStatus(
        TvStringEx("QST Dravik MkII, firmware 1.03, on ALSA port Dravik:Dravik MIDI 1"),
        TvStringEx("Sending 3 of 5\u2026"));
    EXPECT_EQ(m_window->GetConnectionText(),
              "QST Dravik MkII, firmware 1.03, on ALSA port Dravik:Dravik MIDI 1");
    EXPECT_EQ(m_window->GetActivityText(), "Sending 3 of 5\u2026");
    // 400 letters without a space offer no place to break, so the text fits only if it is cut.
    m_window->ShowStatus(TvStringEx(std::string(400, 'x').c_str()), TvStringEx());
    EXPECT_EQ(AllocatedWidth(), kViewWidth);
    int width = 0, height = 0;
    // AllocatedWidth may return at once, since the window was already 640 wide before the long
    // text came. Running the loop until it is idle lets any resize caused by the text take place
    // before the width is read again.
    RunGtkUntil([] { return !g_main_context_pending(nullptr); });
    gtk_window_get_size(m_window->GetWindow(), &width, &height);
    EXPECT_EQ(width, kViewWidth);
}

// A wait for the controller keeps the window's loop running: what it waits for can happen
// meanwhile (a timer here), and it ends at its time limit when that does not.
TEST_F(MainWindowGtkTest, WaitingRunsTheWindowsEventsUntilDoneOrTheLimit) {
    bool fired = false;
    g_timeout_add(
        30,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &fired);
    // The flag is set only by the timer, and the timer fires only if the wait itself runs the main
    // loop. A wait that merely slept would use up its 5000 ms and return false.
    EXPECT_TRUE(m_window->WaitUntil([&] { return fired; }, 5000));
    const auto start = std::chrono::steady_clock::now();
    // The condition never holds, so the wait must return false, and not before its 100 ms have
    // passed.
    EXPECT_FALSE(m_window->WaitUntil([] { return false; }, 100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

    // Editing off while a load waits: the editor takes no input, and takes it again after.
    m_window->SetEditingEnabled(false);
    GtkWidget* area = gtk_window_get_focus(m_window->GetWindow());
    (void)area;
    bool anySensitive = false;
    GList* children = gtk_container_get_children(
        GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(m_window->GetWindow()))));
    // gtk_widget_get_sensitive reads the widget's own flag, not the state it inherits from its
    // parents, so the overlay itself has to be switched off, not just a container around it.
    for (GList* item = children; item; item = item->next)
        if (GTK_IS_OVERLAY(item->data))
            anySensitive |= gtk_widget_get_sensitive(GTK_WIDGET(item->data));
    EXPECT_FALSE(anySensitive);
    m_window->SetEditingEnabled(true);
    // The same list is walked again, so it is freed only after this loop. Freeing it does not
    // touch the widgets.
    for (GList* item = children; item; item = item->next)
        if (GTK_IS_OVERLAY(item->data)) {
            EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(item->data)));
        }
    g_list_free(children);
}

TEST_F(MainWindowGtkTest, ARebuiltViewReplacesTheOldOneAndTheWindowFollowsItsSize) {
    // Taken before the rebuild and used after it: the root widget stays the same and only its
    // child is exchanged.
    XGRootWidget* root = m_window->GetFrame().GetRoot();
    m_viewWidth = 400;
    m_window->RebuildEditorView();
    // One view from AttachEditor in SetUp and one from the rebuild.
    EXPECT_EQ(m_viewsMade, 2);
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetChildAt(0), m_window->GetFrame().GetViewWidget());
    EXPECT_EQ(XGRectWidth(m_window->GetFrame().GetViewWidget()->GetFrame()), 400);
    int width = 0, height = 0;
    RunGtkUntil([&] {
        gtk_window_get_size(m_window->GetWindow(), &width, &height);
        // Waits for the exact width because the window shrinks here. AllocatedWidth would accept
        // the old 640 at once, as it is already at least 400.
        return width == 400;
    });
    EXPECT_EQ(width, 400);
}

TEST_F(MainWindowGtkTest, MessageBoxesAnswerByTheirButtonsAndEscapeChangesNothing) {
    struct Case {
        const char* name;
        Buttons buttons;
        // The response id given to the dialog, which ShowMessage must turn into the expected
        // answer.
        int response;
        Answer answer;
    };
    const Case cases[] = {
        {"OK", Buttons::kOk, kTvMsgResultOK, Answer::kOk},
        {"Yes", Buttons::kYesNo, kTvMsgResultYes, Answer::kYes},
        {"No", Buttons::kYesNoCancel, kTvMsgResultNo, Answer::kNo},
        {"Cancel", Buttons::kYesNoCancel, kTvMsgResultCancel, Answer::kCancel},
        {"Escape on a question", Buttons::kYesNoCancel, GTK_RESPONSE_DELETE_EVENT, Answer::kCancel},
        {"Escape on yes or no", Buttons::kYesNo, GTK_RESPONSE_DELETE_EVENT, Answer::kNo},
    };
    // GTK_RESPONSE_DELETE_EVENT is what a GTK dialog emits when it is closed without a button.
    // With a Cancel button in the set it must count as Cancel; with only Yes and No it must count
    // as No, the answer that does nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnswerNextMessage(c.response,
                                    [&] {
                                        return m_window->ShowMessage(
                                            TvFourCC("DIAL"), TvFourCC("NEWP"),
                                            "Would you like to save your patch?", Icon::kQuestion,
                                            c.buttons);
                                    }),
                  c.answer);
    }
}

// The icon beside a message box's text, and its buttons' labels in order.
std::string IconOf(GtkWindow* box) {
    // Walks the widget tree from the box downwards and keeps the name of the last visible image
    // that has one; the result stays empty if there is none.
    std::string name;
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
        if (GTK_IS_IMAGE(widget) && gtk_widget_get_visible(widget)) {
            // Stays null for an image that was not set by icon name, and such an image is passed
            // over.
            const gchar* icon = nullptr;
            gtk_image_get_icon_name(GTK_IMAGE(widget), &icon, nullptr);
            if (icon != nullptr)
                name = icon;
        }
        if (GTK_IS_CONTAINER(widget))
            gtk_container_forall(
                GTK_CONTAINER(widget),
                [](GtkWidget* child, gpointer v) {
                    (*static_cast<std::function<void(GtkWidget*)>*>(v))(child);
                },
                &visit);
    };
    visit(GTK_WIDGET(box));
    return name;
}

std::vector<std::string> ButtonsOf(GtkWindow* box) {
    std::vector<std::string> labels;
    // GTK has no direct question for a box's button row that is not deprecated, so it is reached
    // through the default button: its response id, the widget for that id, then that widget's
    // parent. The box must therefore have a default button.
    const gint response = gtk_dialog_get_response_for_widget(
        GTK_DIALOG(box), gtk_window_get_default_widget(GTK_WINDOW(box)));
    GtkWidget* area =
        gtk_widget_get_parent(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), response));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    // Labels come back as they were set, with the underscore that marks the mnemonic, so the
    // tables below expect "_Yes" rather than "Yes".
    for (GList* c = children; c != nullptr; c = c->next)
        labels.emplace_back(gtk_button_get_label(GTK_BUTTON(c->data)));
    g_list_free(children);
    return labels;
}

// Every kind of box the window shows: its icon, its buttons over the window, and the one
// answer of Escape (and of Return) for each button set, through real key presses.
TEST_F(MainWindowGtkTest, EveryBoxKindShowsItsIconAndEscapeAnswersOneWay) {
    const struct {
        Icon icon;
        const char* name;
    } kIcons[] = {{Icon::kInformation, "dialog-information"},
                  {Icon::kQuestion, "dialog-question"},
                  {Icon::kWarning, "dialog-warning"},
                  {Icon::kError, "dialog-error"}};
    // For each button set, the labels in order and the answers to the two keys. A box with only OK
    // gives the same answer either way; in the others Return takes Yes, while Escape takes Cancel
    // if there is one and No if not.
    const struct {
        Buttons buttons;
        std::vector<std::string> labels;
        Answer escape;
        Answer enter;
    } kSets[] = {{Buttons::kOk, {"OK"}, Answer::kOk, Answer::kOk},
                 {Buttons::kYesNo, {"_Yes", "_No"}, Answer::kNo, Answer::kYes},
                 {Buttons::kYesNoCancel, {"_Yes", "_No", "Cancel"}, Answer::kCancel, Answer::kYes}};
    for (const auto& kind : kIcons) {
        for (const auto& set : kSets) {
            // Four icons, three button sets and two keys make 24 boxes, each named in the trace so
            // that a failure shows which one it was.
            for (const guint key : {guint{GDK_KEY_Escape}, guint{GDK_KEY_Return}}) {
                SCOPED_TRACE(std::string(kind.name) + " " + set.labels.back() +
                             (key == GDK_KEY_Escape ? " Escape" : " Return"));
                GtkDialogDriver user;
                // The step is queued before ShowMessage, which does not return until the box is
                // answered. The checks on the open box therefore run inside that call, and the key
                // press that ends it comes last.
                user.Then([] { return FindMessageDialog() != nullptr; },
                          [&] {
                              GtkWindow* box = GTK_WINDOW(FindMessageDialog());
                              EXPECT_EQ(IconOf(box), kind.name);
                              EXPECT_EQ(ButtonsOf(box), set.labels);
                              EXPECT_STREQ(gtk_window_get_title(box), "Tavrin QST Control");
                              EXPECT_EQ(gtk_window_get_transient_for(box), m_window->GetWindow());
                              GtkDialogDriver::Key(box, key);
                          });
                EXPECT_EQ(m_window->ShowMessage(0, 0, "A message", kind.icon, set.buttons),
                          key == GDK_KEY_Escape ? set.escape : set.enter);
                // Guards against a box that closes by itself: the checks in the step would then
                // never have run, and the test would pass without them.
                EXPECT_TRUE(user.Finished());
            }
        }
    }
    // The question before a load without a backup: a warning, and Return answers No.
    GtkDialogDriver user;
    user.Then([] { return FindMessageDialog() != nullptr; },
              [] {
                  GtkWindow* box = GTK_WINDOW(FindMessageDialog());
                  EXPECT_EQ(IconOf(box), "dialog-warning");
                  GtkDialogDriver::Key(box, GDK_KEY_Return);
              });
    QSTUtilityDocumentMessage problem;
    problem.group = TvFourCC("DIAL");
    problem.entry = TvFourCC("BKUe");
    problem.defaultText = "The settings could not be kept.";
    // False means the user chose not to go on. A Return pressed without reading must not start the
    // load, unlike in the question boxes above, where it answers Yes.
    EXPECT_FALSE(m_window->AskToGoOn(problem, TvFourCC("BKUq"), "Load anyway?"));
    EXPECT_TRUE(user.Finished());
}

TEST_F(MainWindowGtkTest, ReturnAnswersTheFirstButton) {
    Answer answer = Answer::kCancel;
    g_timeout_add(
        20,
        [](gpointer) -> gboolean {
            GtkWidget* dialog = FindMessageDialog();
            if (dialog == nullptr)
                return G_SOURCE_CONTINUE;
            // Activates the default button directly, without a key event, so this checks which
            // button is the default apart from any key handling.
            gtk_window_activate_default(GTK_WINDOW(dialog));
            return G_SOURCE_REMOVE;
        },
        nullptr);
    answer = m_window->ShowMessage(0, 0, "Save?", Icon::kQuestion, Buttons::kYesNoCancel);
    EXPECT_EQ(answer, Answer::kYes);
}

TEST_F(MainWindowGtkTest, TheCloseBoxAsksTheShellAndOnlyAYesEndsTheWindow) {
    RecordingCommands commands;
    commands.closeAnswer = false;
    m_shell.SetCommands(&commands);
    m_window->RequestClose();
    // Running the loop until it is idle gives a wrong close the chance to happen before the window
    // is checked.
    RunGtkUntil([] { return !g_main_context_pending(nullptr); });
    EXPECT_EQ(commands.closeQuestions, 1);
    EXPECT_TRUE(m_window->Exists());
    commands.closeAnswer = true;
    m_window->RequestClose();
    RunGtkUntil([&] { return !m_window->Exists(); });
    EXPECT_FALSE(m_window->Exists());
    // The window object outlives its GTK window, and its accessors must then return null rather
    // than pointers to destroyed widgets.
    EXPECT_EQ(m_window->GetEditorView(), nullptr);
    EXPECT_EQ(m_window->GetFrame().GetRoot(), nullptr);
    // commands is a local and ends with this test, while the shell is used again in TearDown.
    m_shell.SetCommands(nullptr);
}

TEST_F(MainWindowGtkTest, EventsPostedFromAnotherThreadReachTheViewOnTheGTKThread) {
    std::thread poster([this] {
        for (int i = 0; i < 3; ++i)
            m_shell.PostEvent(TvAppEvent(kQSTAppEventDeviceRemoved));
    });
    // Joined before the loop runs, so posting must not depend on a running loop: the events wait
    // until RunGtkUntil turns it and they are delivered to the view.
    poster.join();
    EXPECT_TRUE(RunGtkUntil([&] { return m_events.size() == 3; }));
    EXPECT_EQ(m_events, std::vector<std::uint32_t>(3, kQSTAppEventDeviceRemoved));
}

} // namespace

// A stop signal (logout, Ctrl+C) ends the window even while a question is open: the question
// closes with the answer that changes nothing, so no save starts on the way out.
TEST_F(MainWindowGtkTest, AStopWhileAQuestionIsOpenClosesItWithTheAnswerThatChangesNothing) {
    // The window is destroyed from within the loop that ShowMessage is running, as a stop would do
    // it. ShowMessage must then close its box, return, and not touch the destroyed window.
    g_timeout_add(
        20,
        [](gpointer window) -> gboolean {
            if (FindMessageDialog() == nullptr)
                return G_SOURCE_CONTINUE;
            static_cast<QSTUtilityMainWindowGtk*>(window)->Destroy();
            return G_SOURCE_REMOVE;
        },
        m_window.get());
    // A question the stop left open is answered Yes after a while, so the test fails, not hangs.
    const guint fallback = g_timeout_add(
        5000,
        [](gpointer) -> gboolean {
            if (GtkWidget* dialog = FindMessageDialog())
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
            // Unlike the timer above, this one stays installed and would answer the second
            // question too. It must be removed by hand below, or it would go on firing in later
            // tests.
            return G_SOURCE_CONTINUE;
        },
        nullptr);
    // The fallback answers Yes, which neither expectation accepts, so a box it had to close is
    // always seen as a failure.
    EXPECT_EQ(m_window->ShowMessage(0, 0, "Save?", Icon::kQuestion, Buttons::kYesNoCancel),
              Answer::kCancel);
    // Nothing more is asked on the way out.
    EXPECT_EQ(m_window->ShowMessage(0, 0, "Save?", Icon::kQuestion, Buttons::kYesNo), Answer::kNo);
    g_source_remove(fallback);
    // Only the GTK window is gone; m_window still owns its object, which TearDown releases as
    // usual.
    EXPECT_FALSE(m_window->Exists());
    EXPECT_EQ(FindMessageDialog(), nullptr);
}
