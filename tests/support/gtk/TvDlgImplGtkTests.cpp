// qst:wm
// The dialog layer on GTK, on an X server of the test's own: dialogs from templates with every
// kind of control, their keys and results, the message box with its check box, the save dialog
// with its extension and overwrite rules, and centring.
#include "support/gtk/TvDlgImplGtk.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../RecordingDialog.h"
#include "common/GtkDialogDriver.h"
#include "common/PrivateXServer.h"
#include "common/TempFolder.h"
#include "support/TvDialogBackend.h"
#include "support/TvDialogRules.h"
#include "support/TvNullCtrl.h"
#include "support/gtk/TvComboBoxAdapterGtk.h"
#include "support/gtk/TvDialogBackendGtk.h"
#include "support/gtk/TvEditBoxAdapterGtk.h"
#include "support/gtk/TvProgressAdapterGtk.h"
#include "support/gtk/TvSliderAdapterGtk.h"
#include "support/gtk/TvTabAdapterGtk.h"

namespace {

namespace fs = std::filesystem;

constexpr TvDlgModule kModule = "/tavrin/qst/test-dialogs";
// The template that most tests open. Its control ids, 30 to 99, are written as plain numbers in
// the tests, so a change to the template has to be followed there.
constexpr std::int32_t kEveryControl = 500;
constexpr const char* kTitle = "Every control";

PrivateXServer g_server;

class GtkDialogTest : public ::testing::Test {
protected:
    // GtkFileDialogTest inherits both suite functions, so gtest runs them again for that suite:
    // starting the server, GTK and the back end must stand a second call.
    static void SetUpTestSuite() {
        // Set before GTK starts, which is when they are read. The memory back end keeps the user's
        // stored settings out of the tests, and the second variable keeps GTK from connecting to
        // the accessibility bus.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        s_ready = g_server.Start() && gtk_init_check(nullptr, nullptr);
        TvDialogBackendGtk::Install();
    }
    static void TearDownTestSuite() { TvDialogBackend::Install(nullptr); }
    void SetUp() override {
        if (!s_ready)
            GTEST_SKIP() << "no X server (Xvfb) for the GTK dialogs";
    }
    static bool s_ready;
};
bool GtkDialogTest::s_ready = false;

// The recording dialog of the test templates, with its GTK widgets at hand.
class Probe : public RecordingDialog {
public:
    explicit Probe(TvWindowHandle parent = nullptr, std::int32_t id = kEveryControl)
        : RecordingDialog(kModule, id, parent) {}

    // The cast relies on the GTK back end installed by the suite set-up. The widget is the live
    // one, so it is valid only until it is destroyed with its window.
    GtkWidget* Widget(std::int32_t id) {
        return static_cast<TvDlgImplGtk*>(GetImplementation())->FindItem(id);
    }
};

TEST_F(GtkDialogTest, TemplatesThatCannotBeMade) {
    GtkDialogDriver guard(5); // fails the test and closes what opens by mistake
    // A step whose condition never holds keeps the guard waiting through all three DoModal calls
    // below.
    guard.Then([] { return false; }, [] {});
    Probe broken(nullptr, 501);
    EXPECT_EQ(broken.DoModal(), kTvDlgErrCreate);
    Probe unnamed(nullptr, 502);
    EXPECT_EQ(unnamed.DoModal(), kTvDlgErrCreate);
    Probe missing(nullptr, 503);
    EXPECT_EQ(missing.DoModal(), kTvDlgErrCreate);
    // Not even an init or a destroy was logged, so a template that fails does so before the
    // dialog's own code hears of it.
    EXPECT_EQ(broken.log + unnamed.log + missing.log, "") << "nothing opened";
}

TEST_F(GtkDialogTest, ReturnEscapeAndTheFocusedButton) {
    Probe dialog;
    // OnOK still logs its call but does not let the dialog end, so several keys can be tried on
    // one window.
    dialog.okAllowed = false;
    GtkDialogDriver driver;
    driver.OnWindow(kTitle, [&](GtkWindow* w) {
        // A second DoModal from inside the first is turned away and must leave the running dialog
        // as it is, which the keys below then use.
        EXPECT_EQ(dialog.DoModal(), kTvDlgErrAlreadyOpen);
        GtkDialogDriver::Key(w, GDK_KEY_Return); // OnOK refuses
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(w)));
        gtk_widget_grab_focus(dialog.Widget(30));
        GtkDialogDriver::Key(w, GDK_KEY_KP_Enter); // a focused push button presses itself
        gtk_widget_grab_focus(dialog.Widget(40));
        GtkDialogDriver::Key(w, GDK_KEY_Return); // a check box: the default button
        GtkDialogDriver::Key(w, GDK_KEY_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), kTvDlgResultCancel);
    EXPECT_TRUE(driver.Finished());
    // One entry per key: the first Return gives ok, keypad Enter on button 30 gives command30,
    // Return on the check box gives the second ok, and Escape gives cancel. The refused DoModal
    // adds no init.
    EXPECT_EQ(dialog.log, "init ok command30 ok cancel destroy ");
}

TEST_F(GtkDialogTest, CloseBoxDefaultButtonAndPosts) {
    Probe dialog;
    GtkDialogDriver driver;
    driver.OnWindow(kTitle, [&](GtkWindow* w) {
        ITvDlgCtrl& other = dialog.GetControl(30);
        // Command 1 with true makes this button the default one. Return is then sent from the text
        // entry, because a focused push button would press itself and hide which button is the
        // default.
        EXPECT_EQ(other.Command(1, true), 0); // Return now presses "Other"
        gtk_widget_grab_focus(dialog.Widget(60));
        GtkDialogDriver::Key(w, GDK_KEY_Return);
        EXPECT_EQ(other.Command(1, false), 0); // back to OK
        // Posting does not call the dialog directly: the message arrives through the main loop, so
        // the loop must be run until the log shows it.
        dialog.GetImplementation()->Post(7, -3);
        GtkDialogDriver::SpinUntil([&] { return dialog.log.find("posted") != std::string::npos; });
        // The event that a click on the close box causes. gdk_event_free drops a reference to the
        // event's window, so the event has to be given one of its own.
        GdkEvent* close = gdk_event_new(GDK_DELETE);
        close->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(w))));
        gtk_main_do_event(close);
        gdk_event_free(close);
    });
    EXPECT_EQ(dialog.DoModal(), kTvDlgResultCancel);
    // The close box takes the same road as Escape: cancel, then destroy.
    EXPECT_EQ(dialog.log, "init command30 posted7,-3 cancel destroy ");
}

TEST_F(GtkDialogTest, ChecksAndRadioGroups) {
    Probe dialog;
    GtkDialogDriver driver;
    driver.OnWindow(kTitle, [&](GtkWindow* w) {
        // A radio group is one control under the id of its first button, and its value is the
        // zero-based position of the chosen button.
        ITvDlgCtrl& group = dialog.GetControl(50);
        EXPECT_EQ(&dialog.GetControl(51), &TvNullCtrl::Get()) << "the group's adapter covers it";
        EXPECT_EQ(group.SetValue(2), kTvOK);
        EXPECT_EQ(group.GetValue(), 2) << "the third button, which has no id of its own";
        EXPECT_EQ(group.SetValue(1), kTvOK);
        EXPECT_EQ(group.GetValue(), 1);
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dialog.Widget(51))));
        EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dialog.Widget(50))));
        // Three buttons give the values 0 to 2, so 3 is refused.
        EXPECT_EQ(group.SetValue(3), kTvDlgErrCannotSet);
        // Showing or hiding the group's control reaches all its buttons, as button 51 shows.
        group.Show(false);
        EXPECT_FALSE(gtk_widget_get_visible(dialog.Widget(51)));
        group.Show(true);
        // A mark in the log: nothing stands between init and this mark, so setting the group from
        // code, as above, is not reported as a change.
        dialog.log += "| ";
        // One click turns one button off and another on, yet the group reports a single change.
        gtk_button_clicked(GTK_BUTTON(dialog.Widget(50))); // the user picks the first
        ITvDlgCtrl& check = dialog.GetControl(40);
        EXPECT_EQ(check.SetValue(0), kTvOK); // unchanged: says nothing
        EXPECT_EQ(check.SetValue(1), kTvOK);
        EXPECT_EQ(check.GetValue(), 1);
        gtk_widget_grab_focus(dialog.Widget(40));
        GtkDialogDriver::Key(w, GDK_KEY_space);
        EXPECT_EQ(check.GetValue(), 0);
        GtkDialogDriver::Key(w, GDK_KEY_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), kTvDlgResultCancel);
    // The first changed40 comes from SetValue(1), the second from the space key. SetValue(0) on a
    // box already clear adds none. Unlike the radio group, the check box reports a change made
    // from code.
    EXPECT_EQ(dialog.log, "init | changed50 changed40 changed40 cancel destroy ");
}

TEST_F(GtkDialogTest, TextsAndNumbers) {
    Probe dialog;
    GtkDialogDriver driver;
    driver.OnWindow(kTitle, [&](GtkWindow* w) {
        ITvDlgCtrl& lines = dialog.GetControl(61);
        EXPECT_EQ(lines.SetText("a\nb"), kTvOK);
        std::uint32_t size = 0;
        // A null buffer asks for the size needed: three characters and the terminating zero make
        // 4. The second call passes that size back with a buffer.
        EXPECT_EQ(lines.GetText(nullptr, size), kTvOK);
        EXPECT_EQ(size, 4u);
        char text[4];
        EXPECT_EQ(lines.GetText(text, size), kTvOK);
        EXPECT_STREQ(text, "a\nb");

        ITvDlgCtrl& entry = dialog.GetControl(60);
        // The entry keeps text, and numbers are written to it and read from it as decimal digits,
        // with a sign and surrounding spaces allowed.
        EXPECT_EQ(entry.SetValue(-42), kTvOK);
        EXPECT_STREQ(TvDlgGetText(entry).CStr(), "-42");
        EXPECT_EQ(entry.GetValue(), -42);
        EXPECT_EQ(entry.SetText(" 17 "), kTvOK);
        EXPECT_EQ(entry.GetValue(), 17);
        // Nothing, a trailing letter, a number too large for 32 bits and a double sign. The value
        // -1 alone could also be a number that was typed, so the status is what tells a failure.
        for (const char* bad : {"", "1x", "99999999999", "--1"}) {
            EXPECT_EQ(entry.SetText(bad), kTvOK);
            EXPECT_EQ(entry.GetValue(), -1) << bad;
            EXPECT_EQ(entry.GetLastStatus(), kTvDlgErrCannotRead);
        }
        // The limit also cuts text that the program sets, not just what the user types: 12345
        // becomes 123.
        EXPECT_EQ(entry.Command(TvEditBoxAdapterGtk::kCmdLengthLimit, 3), 0);
        EXPECT_EQ(entry.SetText("12345"), kTvOK);
        EXPECT_STREQ(TvDlgGetText(entry).CStr(), "123");
        // An unknown command returns -1 and leaves the reason in the last status.
        EXPECT_EQ(entry.Command(9), -1);
        EXPECT_EQ(entry.GetLastStatus(), kTvDlgErrNotSupported);

        EXPECT_EQ(dialog.GetControl(99).SetText("Größe"), kTvOK);
        EXPECT_STREQ(TvDlgGetText(dialog.GetControl(99)).CStr(), "Größe");
        // Texts use an ampersand to mark the mnemonic, where GTK uses an underscore. The adapter
        // converts in both directions, and a doubled ampersand stands for a real one.
        EXPECT_STREQ(TvDlgGetText(dialog.GetControl(30)).CStr(), "&Other");
        EXPECT_EQ(dialog.GetControl(30).SetText("&Save && Quit"), kTvOK);
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(dialog.Widget(30))), "_Save & Quit");
        // GetControl(51) is the null control, because the radio group covers that button.
        // SetItemText goes to the widget by its id and so still reaches it; an id without a widget
        // gives kTvDlgErrNoWindow.
        EXPECT_EQ(dialog.SetItemText(51, "Zweite"), kTvOK) << "a button without an adapter";
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(dialog.Widget(51))), "Zweite");
        EXPECT_EQ(dialog.SetItemText(12345, "x"), kTvDlgErrNoWindow);
        EXPECT_EQ(dialog.SetTitle("Renamed"), kTvOK);
        EXPECT_STREQ(gtk_window_get_title(w), "Renamed");
        GtkDialogDriver::Key(w, GDK_KEY_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), kTvDlgResultCancel);
    // After DoModal has returned there is no window to take a title, and the call must report that
    // instead of failing badly.
    EXPECT_EQ(dialog.SetTitle("closed"), kTvDlgErrTitle);
    // The window is gone; so are its changes: entry edits reported while it was open.
    EXPECT_NE(dialog.log.find("changed60"), std::string::npos);
}

// Texts come from string files, which may hold anything up to the cut length: no text may make
// its window wider than the screen (1024 pixels here). Short ones keep their size.
TEST_F(GtkDialogTest, TextsOfAnyLengthKeepTheirWindowsInsideTheScreen) {
    // Two kinds of long text: 2048 letters without a place to break, and 1500 characters of words
    // that can be wrapped.
    const std::string wide(2048, 'W');
    const std::string words = [] {
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += "word ";
        return text;
    }();
    Probe dialog;
    GtkDialogDriver driver;
    driver.OnWindow(kTitle, [&](GtkWindow* w) {
        EXPECT_EQ(dialog.GetControl(99).SetText("Größe"), kTvOK);
        // A short label must not be set to shorten itself with an ellipsis; the long text comes
        // afterwards on the same label.
        EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(dialog.Widget(99))), PANGO_ELLIPSIZE_NONE);
        EXPECT_EQ(dialog.GetControl(99).SetText(wide.c_str()), kTvOK);
        EXPECT_EQ(dialog.GetControl(30).SetText(wide.c_str()), kTvOK);
        EXPECT_EQ(dialog.SetItemText(51, words.c_str()), kTvOK);
        EXPECT_STREQ(TvDlgGetText(dialog.GetControl(99)).CStr(), wide.c_str()) << "kept whole";
        GtkRequisition natural{};
        // The natural size is what the window asks for, so the check does not depend on what a
        // window manager makes of it.
        gtk_widget_get_preferred_size(GTK_WIDGET(w), nullptr, &natural);
        EXPECT_LT(natural.width, 1024);
        GtkDialogDriver::Key(w, GDK_KEY_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), kTvDlgResultCancel);

    // Both texts go into the message, the detail and the check box at once, since a single one of
    // them could widen the box.
    for (const std::string& text : {wide, words}) {
        TvMessageBoxRequest request;
        request.caption = "Wide";
        request.text = text.c_str();
        request.detail = text.c_str();
        request.withCheckBox = true;
        request.checkBoxText = text.c_str();
        GtkDialogDriver box;
        box.OnWindow("Wide", [](GtkWindow* w) {
            GtkRequisition natural{};
            gtk_widget_get_preferred_size(GTK_WIDGET(w), nullptr, &natural);
            EXPECT_LT(natural.width, 1024);
            GtkDialogDriver::Key(w, GDK_KEY_Return);
        });
        EXPECT_EQ(TvMessageBox(request), kTvMsgResultOK);
        EXPECT_TRUE(box.Finished());
    }
}

TEST_F(GtkDialogTest, ListsSlidersSpinsProgressAndPages) {
    Probe dialog;
    GtkDialogDriver driver;
    driver.OnWindow(kTitle, [&](GtkWindow* w) {
        using Combo = TvComboBoxAdapterGtk;
        ITvDlgCtrl& list = dialog.GetControl(70);
        // Index -1 appends and index 0 inserts in front, so Pellor ends at 0 and Dravik at 1. Text
        // goes through the integer arguments as a pointer, and the last argument is a number kept
        // with the row.
        EXPECT_EQ(list.Command(Combo::kCmdInsert, -1, reinterpret_cast<std::intptr_t>("Dravik"),
                               0x110002),
                  0);
        EXPECT_EQ(
            list.Command(Combo::kCmdInsert, 0, reinterpret_cast<std::intptr_t>("Pellor"), 0x110001),
            0);
        EXPECT_EQ(list.Command(Combo::kCmdCount), 2);
        // Find takes a text, or the row's number when the text is 0. It returns the index, or -1
        // when nothing matches.
        EXPECT_EQ(list.Command(Combo::kCmdFind, 0, 0x110002), 1);
        EXPECT_EQ(list.Command(Combo::kCmdFind, reinterpret_cast<std::intptr_t>("Pellor")), 0);
        EXPECT_EQ(list.Command(Combo::kCmdFind, reinterpret_cast<std::intptr_t>("None")), -1);
        // Inserting rows selects none of them.
        EXPECT_EQ(list.GetValue(), -1);
        EXPECT_EQ(list.SetValue(1), kTvOK);
        EXPECT_EQ(list.GetValue(), 1);
        std::intptr_t data = 0;
        // Holds the room in name when Command is called. Text, size and number all come back
        // through pointers passed as integers.
        std::uint32_t size = 16;
        char name[16];
        EXPECT_EQ(list.Command(Combo::kCmdRead, 1, reinterpret_cast<std::intptr_t>(name),
                               reinterpret_cast<std::intptr_t>(&size),
                               reinterpret_cast<std::intptr_t>(&data)),
                  0);
        EXPECT_STREQ(name, "Dravik");
        EXPECT_EQ(data, 0x110002);
        EXPECT_EQ(list.Command(Combo::kCmdSetData, 1, 5), 0);
        EXPECT_EQ(list.Command(Combo::kCmdFind, 0, 5), 1);
        // One row past the end is as bad as any other: with two rows, index 7 fails and sets the
        // status.
        EXPECT_EQ(list.Command(Combo::kCmdRead, 7), -1);
        EXPECT_EQ(list.GetLastStatus(), kTvDlgErrOperationFailed);
        // Delete returns the number of rows left: one after removing row 0, none after -1, which
        // removes all.
        EXPECT_EQ(list.Command(Combo::kCmdDelete, 0), 1);
        EXPECT_EQ(list.Command(Combo::kCmdDelete, -1), 0);

        ITvDlgCtrl& slider = dialog.GetControl(80);
        EXPECT_EQ(slider.Command(TvSliderAdapterGtk::kCmdRange, -10, 10), 0);
        EXPECT_EQ(slider.SetValue(20), kTvOK);
        EXPECT_EQ(slider.GetValue(), 10) << "clamped into the range";
        EXPECT_EQ(slider.Command(TvSliderAdapterGtk::kCmdDetent, 0, 6), 0);
        // A drag across the detent stops on it.
        gboolean stopped = FALSE;
        // Sends the signal that GTK sends for a user's drag, as SetValue would not pass through
        // that handler. The slider stands at 10 and is pulled to -5, past the detent at 0, and
        // must end at 0.
        g_signal_emit_by_name(dialog.Widget(80), "change-value", GTK_SCROLL_JUMP, -5.0, &stopped);
        EXPECT_EQ(slider.GetValue(), 0);

        ITvDlgCtrl& spin = dialog.GetControl(90);
        EXPECT_EQ(spin.SetValue(12), kTvOK);
        EXPECT_EQ(spin.GetValue(), 12);
        EXPECT_STREQ(TvDlgGetText(spin).CStr(), "12");

        auto& progress = static_cast<TvProgressAdapterGtk&>(dialog.GetControl(95));
        // With the range the control starts with, 40 is 40 percent, which GTK holds as the
        // fraction 0.4.
        EXPECT_EQ(progress.SetValue(40), kTvOK);
        EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(dialog.Widget(95))), 0.4);
        // A negative value switches to the moving bar that shows no amount; the next ordinary
        // value, even 0, switches it off.
        EXPECT_EQ(progress.SetValue(-1), kTvOK);
        EXPECT_TRUE(progress.IsMarqueeRunning());
        EXPECT_EQ(progress.SetValue(0), kTvOK);
        EXPECT_FALSE(progress.IsMarqueeRunning());
        EXPECT_EQ(static_cast<ITvDlgCtrl&>(progress).Command(TvProgressAdapterGtk::kCmdOwnPainting,
                                                             0x3366CC, 0xFFFFFF, 1),
                  0);

        ITvDlgCtrl& pages = dialog.GetControl(96);
        EXPECT_NE(&dialog.GetControl(97), &TvNullCtrl::Get()) << "controls on a page are bound";
        EXPECT_EQ(pages.SetValue(1), kTvOK);
        EXPECT_EQ(pages.GetValue(), 1);
        // Hiding the tab control has to hide the controls on its pages too, and showing it again
        // brings back those of the current page.
        pages.Show(false);
        EXPECT_FALSE(gtk_widget_get_visible(dialog.Widget(97)));
        pages.Show(true);
        EXPECT_TRUE(gtk_widget_get_visible(dialog.Widget(97)));
        // Position -1 appends, and the new page's index comes back: 2 after the two pages of the
        // template.
        EXPECT_EQ(
            pages.Command(TvTabAdapterGtk::kCmdPage, -1, reinterpret_cast<std::intptr_t>("Three")),
            2);
        // A path that does not exist is reported by -1, and the control goes on taking values
        // afterwards.
        EXPECT_EQ(dialog.GetControl(98).Command(1, reinterpret_cast<std::intptr_t>("/no/such")),
                  -1);
        EXPECT_EQ(dialog.GetControl(98).SetValue(3), kTvOK);
        EXPECT_EQ(dialog.GetControl(98).GetValue(), 3);
        GtkDialogDriver::Key(w, GDK_KEY_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), kTvDlgResultCancel);
    // Looks for each report on its own, not for the whole log, because this test makes many
    // changes whose exact number is not its concern.
    for (const char* reported : {"changed70", "changed80", "changed90", "notify96:1:1"})
        EXPECT_NE(dialog.log.find(reported), std::string::npos) << reported << " in " << dialog.log;
}

TEST_F(GtkDialogTest, AdaptersOutliveTheirWidgets) {
    Probe dialog;
    ITvDlgCtrl* kept = nullptr;
    dialog.onInit = [&] {
        // The dialog's own code may hold an adapter past a widget destroyed under it.
        kept = &dialog.GetControl(99);
        gtk_widget_destroy(dialog.Widget(99));
        // The adapter has let go of the widget: no id, no handle, and each further call answers
        // with kTvDlgErrNoWindow instead of touching freed memory.
        EXPECT_EQ(kept->GetID(), 0);
        EXPECT_EQ(kept->GetHandle(), nullptr);
        EXPECT_EQ(kept->SetText("x"), kTvDlgErrNoWindow);
        EXPECT_EQ(kept->GetValue(), -1);
        EXPECT_EQ(kept->GetLastStatus(), kTvDlgErrNoWindow);
        // The dialog ends before its loop has started, so DoModal has to remember the result given
        // here.
        dialog.End(kTvDlgResultOK);
    };
    EXPECT_EQ(dialog.DoModal(), kTvDlgResultOK) << "ended inside OnInitDialog";
    EXPECT_EQ(dialog.log, "init destroy ");
}

TEST_F(GtkDialogTest, ParentClosedUnderARunningDialog) {
    GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(parent);
    Probe dialog(parent);
    GtkDialogDriver driver;
    // The driver destroys the parent from inside the dialog's loop. The test must not destroy it
    // again afterwards.
    driver.OnWindow(kTitle, [&](GtkWindow*) { gtk_widget_destroy(parent); });
    EXPECT_EQ(dialog.DoModal(), kTvDlgResultCancel);
    // The result is that of a cancelled dialog, but no cancel is logged: the window is gone, so
    // OnCancel is not asked.
    EXPECT_EQ(dialog.log, "init destroy ");
    EXPECT_FALSE(dialog.GetImplementation()->IsOpen());
}

// ---- centring -------------------------------------------------------------------------------

// A window as the user sees it: with its window manager's frame, if any.
TvDlgRect OnScreen(GtkWindow* window) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window)), &frame);
    return {frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
}

// Shown, and no longer moving (a window manager frames a window as it maps it).
bool ShownAndSettled(GtkWindow* window, TvDlgRect& last, int& still) {
    if (!gtk_widget_get_mapped(GTK_WIDGET(window)))
        return false;
    const TvDlgRect now = OnScreen(window);
    still = now == last ? still + 1 : 0;
    last = now;
    return still >= 15;
}

// The owner as the main window is: fixed in size, in from the screen's corner; on the screen and
// framed when settled, else just shown (as the main window is when the start message follows).
GtkWidget* PlacedOwner(bool settled) {
    GtkWidget* owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(owner), "Owner");
    gtk_window_set_resizable(GTK_WINDOW(owner), FALSE);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, 600, 450);
    gtk_container_add(GTK_CONTAINER(owner), area);
    // Realized before it is placed and shown, as the main window is.
    gtk_widget_realize(owner);
    gtk_window_move(GTK_WINDOW(owner), 102, 77);
    gtk_widget_show_all(owner);
    TvDlgRect last;
    int still = 0;
    if (settled)
        GtkDialogDriver::SpinUntil([&] { return ShownAndSettled(GTK_WINDOW(owner), last, still); });
    return owner;
}

TEST_F(GtkDialogTest, DialogsAndMessageBoxesAreCentredOnTheirOwnerOrTheScreen) {
    // kJustShown opens the box while its owner may still be moving into place, the case in which a
    // position worked out too early would be wrong.
    enum class Owner { kNone, kSettled, kJustShown };
    struct Case {
        const char* name;
        const char* title;
        Owner owner;
        std::function<void(TvWindowHandle)> show;
    };
    const auto box = [](TvWindowHandle owner) {
        TvMessageBoxRequest request;
        request.owner = owner;
        request.caption = "Centred";
        request.text = "A message long enough to be wrapped by the box over several lines, as "
                       "the start message is, whose natural width is wider than the box.";
        request.withCheckBox = true;
        request.checkBoxText = "Don't show me this again.";
        (void)TvMessageBox(request);
    };
    const auto dialog = [](TvWindowHandle owner) {
        Probe probe(owner);
        (void)probe.DoModal(true);
    };
    const Case cases[] = {
        {"message box over its owner", "Centred", Owner::kSettled, box},
        {"message box over an owner just shown", "Centred", Owner::kJustShown, box},
        {"message box without one", "Centred", Owner::kNone, box},
        {"dialog over its owner", kTitle, Owner::kSettled, dialog},
        {"dialog without one", kTitle, Owner::kNone, dialog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GtkWidget* owner =
            c.owner == Owner::kNone ? nullptr : PlacedOwner(c.owner == Owner::kSettled);
        GtkDialogDriver driver;
        // Waits for a settled window, since a window may still move while it is being mapped and
        // framed.
        driver.OnSettledWindow(c.title, [&](GtkWindow* shown) {
            const TvDlgRect at = OnScreen(shown);
            // The owner is measured now and not when it was made, so an owner that was only just
            // shown is compared at its final place. Without an owner the whole screen is the
            // reference.
            const TvDlgRect reference =
                owner ? OnScreen(GTK_WINDOW(owner)) : TvDlgRect{0, 0, 1024, 768};
            // Left plus right is twice the centre, which avoids halves. An owner from 102 to 702
            // gives 804, and so does a box from 252 to 552; a difference of 3 allows the centres
            // to be 1.5 pixels apart.
            EXPECT_NEAR(at.left + at.right, reference.left + reference.right, 3)
                << "left " << at.left << ", right " << at.right;
            EXPECT_NEAR(at.top + at.bottom, reference.top + reference.bottom, 3)
                << "top " << at.top << ", bottom " << at.bottom;
            GtkDialogDriver::Key(shown, GDK_KEY_Escape);
        });
        c.show(owner);
        EXPECT_TRUE(driver.Finished());
        // Destroyed before the next case, so that an old owner is not left on the screen beneath
        // it.
        if (owner != nullptr)
            gtk_widget_destroy(owner);
    }
}

TEST_F(GtkDialogTest, TransientForItsParentAndCentredInsideTheScreen) {
    GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(parent), "Parent");
    gtk_window_set_default_size(GTK_WINDOW(parent), 400, 300);
    // 400 wide at 900, the parent reaches to 1300 and its centre lies at 1100, beyond the right
    // edge. Plain centring would push the dialog off the screen.
    gtk_window_move(GTK_WINDOW(parent), 900, 100); // the screen is 1024 wide
    gtk_widget_show(parent);
    // The dialog is placed by where its parent stands, so the parent has to be on the screen
    // first.
    GtkDialogDriver::SpinUntil([&] { return gtk_widget_get_mapped(parent); });
    Probe dialog(parent);
    GtkDialogDriver driver;
    driver.OnSettledWindow(kTitle, [&](GtkWindow* w) {
        EXPECT_EQ(gtk_window_get_transient_for(w), GTK_WINDOW(parent));
        const TvDlgRect at = OnScreen(w);
        EXPECT_LE(at.right, 1024) << "shifted left into the screen";
        EXPECT_GE(at.left, 0);
        EXPECT_GE(at.top, 0);
        GtkDialogDriver::Key(w, GDK_KEY_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), kTvDlgResultCancel);
    gtk_widget_destroy(parent);
}

// ---- message boxes --------------------------------------------------------------------------

GtkWidget* ButtonLabelled(GtkWindow* box, const char* label) {
    GtkWidget* found = nullptr;
    // A std::function and not a plain lambda, because it calls itself by name.
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
        if (GTK_IS_BUTTON(widget) && !GTK_IS_TOGGLE_BUTTON(widget) &&
            g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), label) == 0)
            found = widget;
        if (GTK_IS_CONTAINER(widget)) {
            // The list is a new one and must be freed; the widgets in it still belong to the
            // container.
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* c = children; c != nullptr; c = c->next)
                visit(GTK_WIDGET(c->data));
            g_list_free(children);
        }
    };
    visit(GTK_WIDGET(box));
    return found;
}

// Looks at the direct children of the message area, where the check box is expected beside the
// texts. The box must be a GtkMessageDialog, and null means that it has no check box.
GtkToggleButton* CheckBoxOf(GtkWindow* box) {
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
    GtkToggleButton* check = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* c = children; c != nullptr; c = c->next) {
        if (GTK_IS_CHECK_BUTTON(c->data))
            check = GTK_TOGGLE_BUTTON(c->data);
    }
    g_list_free(children);
    return check;
}

TEST_F(GtkDialogTest, MessageBoxAnswersAndItsCheckBox) {
    struct Case {
        const char* name;
        std::int32_t buttons;
        std::function<void(GtkWindow*)> act;
        std::int32_t result;
    };
    // Return presses the first choice, Yes or Retry here. Escape takes Cancel where there is one,
    // No on a Yes/No box and OK when that is the sole button, so each box can be left with the
    // keyboard.
    const Case kCases[] = {
        {"No clicked", kTvMsgButtonsYesNo,
         [](GtkWindow* w) { gtk_button_clicked(GTK_BUTTON(ButtonLabelled(w, "_No"))); },
         kTvMsgResultNo},
        {"Return on Yes/No is Yes", kTvMsgButtonsYesNo,
         [](GtkWindow* w) { GtkDialogDriver::Key(w, GDK_KEY_Return); }, kTvMsgResultYes},
        {"Escape on Yes/No is No", kTvMsgButtonsYesNo,
         [](GtkWindow* w) { GtkDialogDriver::Key(w, GDK_KEY_Escape); }, kTvMsgResultNo},
        {"Escape cancels", kTvMsgButtonsYesNoCancel,
         [](GtkWindow* w) { GtkDialogDriver::Key(w, GDK_KEY_Escape); }, kTvMsgResultCancel},
        {"Escape on OK", kTvMsgButtonsOK,
         [](GtkWindow* w) { GtkDialogDriver::Key(w, GDK_KEY_Escape); }, kTvMsgResultOK},
        {"Retry", kTvMsgButtonsRetryCancel,
         [](GtkWindow* w) { GtkDialogDriver::Key(w, GDK_KEY_Return); }, kTvMsgResultRetry},
        {"Continue", kTvMsgButtonsCancelTryContinue,
         [](GtkWindow* w) { gtk_button_clicked(GTK_BUTTON(ButtonLabelled(w, "_Continue"))); },
         kTvMsgResultContinue},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        GtkDialogDriver driver;
        driver.OnWindow("Question", c.act);
        // Blocks until the driver, started before it, has acted on the window with this caption.
        EXPECT_EQ(TvMessageBox(nullptr, "Question", "Really?", kTvMsgIconQuestion, c.buttons),
                  c.result);
        EXPECT_TRUE(driver.Finished());
    }

    // The check box: ticked with the keyboard, Return still answers the default button.
    GtkWidget* owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(owner);
    TvMessageBoxRequest request;
    request.owner = owner;
    request.caption = "Start";
    request.text = "First paragraph.\n\nSecond paragraph.";
    request.withCheckBox = true;
    request.checkBoxText = "Don't show me this again.";
    GtkDialogDriver driver;
    driver.OnWindow("Start", [&](GtkWindow* w) {
        EXPECT_EQ(gtk_window_get_transient_for(w), GTK_WINDOW(owner));
        GtkToggleButton* check = CheckBoxOf(w);
        ASSERT_NE(check, nullptr);
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(check)), "Don't show me this again.");
        EXPECT_FALSE(gtk_toggle_button_get_active(check));
        EXPECT_TRUE(gtk_widget_is_focus(ButtonLabelled(w, "OK"))) << "the default has the focus";
        // Focus moves to the check box on purpose: space toggles it, while Return must pass it by
        // and press the default button.
        gtk_widget_grab_focus(GTK_WIDGET(check));
        GtkDialogDriver::Key(w, GDK_KEY_space);
        EXPECT_TRUE(gtk_toggle_button_get_active(check));
        GtkDialogDriver::Key(w, GDK_KEY_Return);
    });
    EXPECT_EQ(TvMessageBox(request), kTvMsgResultOK);
    // The state of the box comes back in the request itself, next to the returned result.
    EXPECT_TRUE(request.checked);

    // A question whose Yes cannot be undone: No is the default, the question its second line.
    TvMessageBoxRequest risky;
    risky.caption = "Load";
    risky.text = "The settings could not be kept.";
    risky.detail = "Load anyway?";
    risky.icon = kTvMsgIconWarning;
    risky.buttons = kTvMsgButtonsYesNo;
    // Without this, Return on a Yes/No box means Yes, as the table above shows; here the same key
    // must give No.
    risky.defaultResult = kTvMsgResultNo;
    GtkDialogDriver asking;
    asking.OnWindow("Load", [](GtkWindow* w) {
        gchar* secondary = nullptr;
        g_object_get(w, "secondary-text", &secondary, nullptr);
        EXPECT_STREQ(secondary, "Load anyway?");
        g_free(secondary);
        GtkDialogDriver::Key(w, GDK_KEY_Return);
    });
    EXPECT_EQ(TvMessageBox(risky), kTvMsgResultNo);
    EXPECT_TRUE(asking.Finished());

    // The owner goes while the box is up (the program stops on a signal): the box goes too.
    GtkDialogDriver closing;
    // Destroys the owner from inside the box's loop, so the test has no owner left to destroy at
    // its end.
    closing.OnWindow("Start", [&](GtkWindow*) { gtk_widget_destroy(owner); });
    // The first box left this true. It is cleared so that the last check can tell whether the
    // closed box wrote to it.
    request.checked = false;
    // A box that goes with its owner gives the same result as Escape on an OK box.
    EXPECT_EQ(TvMessageBox(request), kTvMsgResultOK);
    EXPECT_TRUE(closing.Finished());
    EXPECT_FALSE(request.checked);
}

// ---- file dialogs ---------------------------------------------------------------------------

class GtkFileDialogTest : public GtkDialogTest {
protected:
    TvFileDialogRequest SaveRequest() {
        TvFileDialogRequest request;
        request.mode = kTvFileDialogSave;
        request.title = "Save Patch As...";
        // None of these folders is made, so the dialog has to climb up to the nearest one that
        // exists, which is m_folder.
        request.initialFolder = (m_folder + "/Presets/not/made").c_str();
        // A name and a pattern separated by a bar, with two bars at the end. The extension below
        // is given without its dot.
        request.filter = "QST MK.II Patch files (*.qst)|*.qst||";
        request.defaultExtension = "qst";
        return request;
    }
    const TempFolder m_temp{"tv-filedlg"};
    // Initialised from m_temp, so it has to be declared after it.
    const std::string m_folder = m_temp.Path();
};

// Types the name and clicks Save once the dialog has taken the name (it enables the button).
void Accept(GtkWindow* chooser, const char* name) {
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name);
    GtkWidget* save = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    // A failed ASSERT leaves this helper alone, not the test: the button is then not clicked, and
    // the dialog stays up.
    ASSERT_TRUE(GtkDialogDriver::SpinUntil([&] { return gtk_widget_is_sensitive(save) != 0; }));
    gtk_button_clicked(GTK_BUTTON(save));
}

GtkWindow* ShownChooser() {
    return GtkDialogDriver::FindShownOfType(GTK_TYPE_FILE_CHOOSER_DIALOG);
}

// The overwrite question over the save dialog.
GtkWindow* ShownQuestion() {
    GtkWindow* window = GtkDialogDriver::FindShownOfType(GTK_TYPE_MESSAGE_DIALOG);
    return window && gtk_window_get_transient_for(window) == ShownChooser() ? window : nullptr;
}

// Waits until the chooser shows its folder (GTK changes folders asynchronously).
std::string CurrentFolder(GtkWindow* chooser) {
    std::string folder;
    GtkDialogDriver::SpinUntil([&] {
        gchar* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
        folder = current ? current : "";
        g_free(current);
        return !folder.empty();
    });
    return folder;
}

TEST_F(GtkFileDialogTest, SaveAddsTheExtensionAndAsksBeforeReplacing) {
    // Makes the name Gig a conflict, but only after the extension has been added.
    std::ofstream(m_folder + "/Gig.qst") << "old";
    TvFileDialogRequest request = SaveRequest();
    GtkDialogDriver driver;
    // The steps run in this order inside the loop of TvFileDialog below, each one waiting for its
    // own condition: type a name, answer No, type it again, answer Yes.
    driver.Then([] { return ShownChooser() != nullptr; },
                [&] {
                    GtkWindow* w = ShownChooser();
                    EXPECT_EQ(CurrentFolder(w), m_folder) << "the nearest folder that exists";
                    GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(w));
                    ASSERT_NE(filter, nullptr);
                    EXPECT_STREQ(gtk_file_filter_get_name(filter), "QST MK.II Patch files (*.qst)");
                    Accept(w, "Gig"); // "Gig.qst" exists: asked
                });
    driver.Then([] { return ShownQuestion() != nullptr; },
                [] {
                    GtkWindow* question = ShownQuestion();
                    EXPECT_TRUE(gtk_widget_is_focus(ButtonLabelled(question, "_No")));
                    GtkDialogDriver::Key(question, GDK_KEY_Return); // No: keep the file
                });
    // After No the save dialog must still be open. Waiting for the question to go keeps this step
    // from typing beneath it.
    driver.Then([] { return ShownQuestion() == nullptr && ShownChooser() != nullptr; },
                [] { Accept(ShownChooser(), "Gig"); });
    driver.Then([] { return ShownQuestion() != nullptr; },
                [] { gtk_button_clicked(GTK_BUTTON(ButtonLabelled(ShownQuestion(), "_Yes"))); });
    // The dialog loop runs here, and the driver's steps act from within it.
    EXPECT_TRUE(TvFileDialog(request));
    EXPECT_TRUE(driver.Finished());
    EXPECT_STREQ(request.chosenPath.CStr(), (m_folder + "/Gig.qst").c_str());
    // The folder comes back apart from the path, and it is the one really used, not the missing
    // one that was asked for.
    EXPECT_STREQ(request.currentFolder.CStr(), m_folder.c_str());

    TvFileDialogRequest fresh = SaveRequest();
    GtkDialogDriver second;
    // No file New Set.qst exists, so there is no step for a question. The folder is waited for
    // first, so that the name is not typed while GTK is still changing folders.
    second.Then([] { return ShownChooser() != nullptr; },
                [] {
                    CurrentFolder(ShownChooser());
                    Accept(ShownChooser(), "New Set");
                });
    EXPECT_TRUE(TvFileDialog(fresh));
    EXPECT_STREQ(fresh.chosenPath.CStr(), (m_folder + "/New Set.qst").c_str());
}

TEST_F(GtkFileDialogTest, CancelChoosesNothing) {
    TvFileDialogRequest request = SaveRequest();
    GtkDialogDriver driver;
    // Here the driver finds the chooser by the title from the request, which also shows that the
    // title was used.
    driver.OnWindow("Save Patch As...",
                    [](GtkWindow* w) { GtkDialogDriver::Key(w, GDK_KEY_Escape); });
    EXPECT_FALSE(TvFileDialog(request));
    EXPECT_TRUE(request.chosenPath.IsEmpty());
}

TEST_F(GtkFileDialogTest, OpenFiltersWithoutRegardToCase) {
    // Two names that the filter must show, one of them in capitals, and one that it must hide.
    for (const char* name : {"a.qst", "B.QST", "c.txt"})
        std::ofstream(m_folder + "/" + name) << "x";
    TvFileDialogRequest request;
    request.mode = kTvFileDialogOpen;
    request.title = "Select an QST Patch to Load";
    request.initialFolder = m_folder.c_str();
    request.filter = "QST MK.II Patch files (*.qst)|*.qst||";
    GtkDialogDriver driver;
    driver.OnWindow("Select an QST Patch to Load", [&](GtkWindow* w) {
        EXPECT_EQ(CurrentFolder(w), m_folder);
        GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(w));
        for (const auto& [name, shown] :
             {std::pair{"a.qst", true}, std::pair{"B.QST", true}, std::pair{"c.txt", false}}) {
            // Asks the filter directly, without reading the list on the screen. contains tells GTK
            // which of the fields are filled in; here it is the display name alone.
            GtkFileFilterInfo info{};
            info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
            info.display_name = name;
            EXPECT_EQ(gtk_file_filter_filter(filter, &info) != 0, shown) << name;
        }
        gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(w), (m_folder + "/B.QST").c_str());
        // The selection takes effect only once the folder has been read, so the file name is null
        // at first. Accepting too early would leave nothing chosen.
        GtkDialogDriver::SpinUntil([&] {
            gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w));
            const bool selected = chosen != nullptr;
            g_free(chosen);
            return selected;
        });
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
    });
    EXPECT_TRUE(TvFileDialog(request));
    // The path keeps the capitals of the file on disk; ignoring case applies to the filter and
    // changes no name.
    EXPECT_STREQ(request.chosenPath.CStr(), (m_folder + "/B.QST").c_str());
}

} // namespace
