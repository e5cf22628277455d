// qst:wm
// The main window's menu bar on an X server of the test's own: every item and accelerator runs
// its command, "Open Recent" is rebuilt from the recent list when the File menu opens, and Undo
// and Redo are greyed out with nothing to take back or do again. Skips without Xvfb.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "app/IQSTUtilityEditorView.h"
#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityCommandTable.h"
#include "app/gtk/QSTUtilityAcceleratorsGtk.h"
#include "app/gtk/QSTUtilityMenuBarGtk.h"
#include "app/support/FakeProgramWindow.h"
#include "app/support/RecordingCommands.h"
#include "common/GtkDialogDriver.h"
#include "common/PrivateXServer.h"
#include "common/TempFolder.h"
#include "support/TvStringManager.h"
#include "support/expat/TvXMLParserExpat.h"

// Drives the real menu bar inside the test process and checks what it posts. For each fixture test
// a shell, a window with the accelerators and a bar are built afresh; the X server and GTK's start
// are shared by the suite. A menu choice or a key press posts into the shell, and Ran() drains the
// shell's events and returns the command ids the recording handler got since the last call. Menus
// are not popped up: the tests emit their "show" signal, which is when the bar refreshes the
// recent files and the monitor's check mark. Widgets fetched from the recent menu must be fetched
// again after each such refresh.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0"; // GTK keeps process-lifetime allocations
}

namespace {

// Returns the label as it was set, access-key underscores included, so a comparison also pins the
// access key: "E_xit" is not equal to "Exit".
std::string LabelOf(GtkWidget* item) {
    return gtk_menu_item_get_label(GTK_MENU_ITEM(item));
}

// The sub-menu's items in order (separators included).
std::vector<GtkWidget*> ItemsOf(GtkWidget* menu) {
    std::vector<GtkWidget*> items;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* c = children; c != nullptr; c = c->next)
        items.push_back(GTK_WIDGET(c->data));
    // Frees the list cells only. The widgets still belong to the menu, so the returned pointers
    // are good just as long as the menu keeps those items.
    g_list_free(children);
    return items;
}

TEST(MenuMnemonic, AmpersandsBecomeGtkAccessKeys) {
    // GTK marks an access key with "_" and takes "&" literally. So a single "&" turns into "_",
    // the escaped "&&" shrinks to one "&", and an underscore that was plain text is doubled to
    // stay visible.
    const struct {
        const char* ours;
        const char* gtk;
    } cases[] = {
        {"&File", "_File"},
        {"E&xit", "E_xit"},
        {"Save &As...", "Save _As..."},
        {"Rock && Roll", "Rock & Roll"},
        {"snake_case", "snake__case"},
        {"trailing&", "trailing_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QSTUtilityMnemonicGtk(TvStringEx(c.ours)), c.gtk) << c.ours;
}

class MenuBarGtkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Set before GTK starts, so that GSettings keeps its values in memory and neither reads
        // nor writes the settings of whoever runs the tests.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // The order matters: if the private server fails to start, the && leaves GTK uninitialised
        // instead of letting it open some other display. Every test then skips.
        s_display = s_x.Start() && gtk_init_check(nullptr, nullptr);
    }
    void SetUp() override {
        if (!s_display)
            GTEST_SKIP() << "no X server (Xvfb not installed?)";
        m_shell.SetCommands(&m_commands);
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // GTK holds a reference of its own to a top-level window and drops it on destroy. This
        // second one keeps m_window a valid object until the unref that ends TearDown.
        g_object_ref_sink(m_window);
        QSTUtilityInstallAccelerators(GTK_WINDOW(m_window), m_shell); // as the program does
        m_bar = std::make_unique<QSTUtilityMenuBarGtk>(m_shell);
        gtk_container_add(GTK_CONTAINER(m_window), m_bar->GetWidget());
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp skipped. No window was made then, and m_window
        // is still null.
        if (!s_display)
            return;
        // m_commands is declared after m_shell and so is destroyed before it; the shell must not
        // be left pointing at it.
        m_shell.SetCommands(nullptr);
        // The bar's widgets go down with the window while the bar object and the shell still
        // exist; the bar object follows, and the window's memory goes last.
        gtk_widget_destroy(m_window);
        m_bar.reset();
        g_object_unref(m_window);
    }
    // Takes and clears the record, so each call answers only for what happened since the one
    // before. Comparing the result with a one-element vector therefore also proves that nothing
    // ran twice and nothing else ran along with it.
    std::vector<std::uint32_t> Ran() {
        m_shell.DrainEvents();
        std::vector<std::uint32_t> ran = m_commands.ran;
        m_commands.ran.clear();
        return ran;
    }
    // Asks the window's accelerator groups directly, with no key event, so focus plays no part and
    // the window need not be shown. True means an accelerator took the key.
    bool Press(guint key, GdkModifierType modifiers) {
        return gtk_accel_groups_activate(G_OBJECT(m_window), key, modifiers);
    }
    // Goes from an item up to the menu that holds it. This works with an empty list too, because
    // the "(None)" item is then the one found under kCmdRecentFirst.
    GtkWidget* RecentMenu() { return gtk_widget_get_parent(m_bar->FindItem(kCmdRecentFirst)); }
    void SetRecent(const std::vector<std::string>& paths) {
        TvArray<TvStringEx> recent;
        for (const std::string& p : paths)
            recent.Add(TvStringEx(p.c_str()));
        m_shell.Document().SetRecentPatches(recent);
    }
    // What GTK does when the user opens the File menu.
    void OpenFileMenu() {
        GtkWidget* file = gtk_widget_get_parent(m_bar->FindItem(kCmdNew));
        // Emitting the signal runs the handlers connected to it without a popup, which would need
        // a shown window and a pointer grab.
        g_signal_emit_by_name(file, "show");
    }

    static inline PrivateXServer s_x;
    static inline bool s_display = false;
    // Members are destroyed from the last to the first: the bar, built on a reference to the
    // shell, goes before the shell does.
    QSTUtilityAppShell m_shell;
    RecordingCommands m_commands;
    GtkWidget* m_window = nullptr;
    std::unique_ptr<QSTUtilityMenuBarGtk> m_bar;
};

TEST_F(MenuBarGtkTest, MenusHoldTheirItemsInOrderAndEachRunsItsCommand) {
    const std::vector<GtkWidget*> menus = ItemsOf(m_bar->GetWidget());
    // An ASSERT, since the lines below index menus 0 to 3.
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_EQ(LabelOf(menus[0]), "_File");
    EXPECT_EQ(LabelOf(menus[1]), "_Edit");
    EXPECT_EQ(LabelOf(menus[2]), "_View");
    EXPECT_EQ(LabelOf(menus[3]), "_Help");
    std::vector<std::string> file;
    for (GtkWidget* item : ItemsOf(gtk_menu_item_get_submenu(GTK_MENU_ITEM(menus[0]))))
        file.push_back(GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : LabelOf(item));
    EXPECT_EQ(file,
              (std::vector<std::string>{"_New", "_Open...", "Open Recent", "_Save", "Save _As...",
                                        "-", "_Compare with Controller...", "_Revert to Controller",
                                        "Restore _Backup...", "-", "_Look for the Controller Again",
                                        "Preferences...", "-", "E_xit"}));
    std::vector<std::string> edit;
    for (GtkWidget* item : ItemsOf(gtk_menu_item_get_submenu(GTK_MENU_ITEM(menus[1]))))
        edit.push_back(GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : LabelOf(item));
    EXPECT_EQ(edit,
              (std::vector<std::string>{"_Undo", "_Redo", "-", "_Copy Control", "_Paste Control",
                                        "-", "Set C_hannel for All Controls..."}));

    // Exit and the recent files are left out: Exit asks the main window to close, and this test
    // sets none, while the recent ids depend on the list. Both have their checks in other tests.
    const std::uint32_t commands[] = {kCmdNew,
                                      kCmdOpen,
                                      kCmdSave,
                                      kCmdSaveAs,
                                      kCmdCompareWithController,
                                      kCmdRevertToController,
                                      kCmdRestoreBackup,
                                      kCmdFindController,
                                      kCmdPreferences,
                                      kCmdUndo,
                                      kCmdRedo,
                                      kCmdCopyControl,
                                      kCmdPasteControl,
                                      kCmdSetChannelForAll,
                                      kCmdMIDIMonitor,
                                      kCmdHelp,
                                      kCmdOnlineSupport,
                                      kCmdAbout};
    for (std::uint32_t command : commands) {
        GtkWidget* item = m_bar->FindItem(command);
        ASSERT_NE(item, nullptr) << command;
        // Undo and Redo are grey on a fresh document. Enabling every item by hand checks the
        // wiring from item to command apart from the document's state.
        gtk_widget_set_sensitive(item, TRUE);
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        EXPECT_EQ(Ran(), std::vector<std::uint32_t>{command}) << LabelOf(item);
    }
    EXPECT_NE(m_bar->FindItem(kCmdExit), nullptr);
}

TEST_F(MenuBarGtkTest, AcceleratorsRunTheirCommandsAndItemsShowThem) {
    const struct {
        guint key;
        GdkModifierType modifiers;
        std::uint32_t command;
    } cases[] = {
        {GDK_KEY_n, GDK_CONTROL_MASK, kCmdNew},
        {GDK_KEY_o, GDK_CONTROL_MASK, kCmdOpen},
        {GDK_KEY_s, GDK_CONTROL_MASK, kCmdSave},
        {GDK_KEY_s, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), kCmdSaveAs},
        {GDK_KEY_comma, GDK_CONTROL_MASK, kCmdPreferences},
        {GDK_KEY_F1, GdkModifierType(0), kCmdHelp},
        {GDK_KEY_question, GDK_MOD1_MASK, kCmdAbout},
        {GDK_KEY_z, GDK_CONTROL_MASK, kCmdUndo},
        {GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), kCmdRedo},
        {GDK_KEY_c, GDK_CONTROL_MASK, kCmdCopyControl},
        {GDK_KEY_v, GDK_CONTROL_MASK, kCmdPasteControl},
        {GDK_KEY_0, GDK_CONTROL_MASK, kCmdRecentFirst},
        {GDK_KEY_9, GDK_CONTROL_MASK, kCmdRecentLast},
    };
    // The keys do not depend on the state of the items: Ctrl+Z arrives although Undo is grey on
    // this fresh document, and Ctrl+0 and Ctrl+9 arrive although the recent list is empty.
    for (const auto& c : cases) {
        EXPECT_TRUE(Press(c.key, c.modifiers)) << c.command;
        EXPECT_EQ(Ran(), std::vector<std::uint32_t>{c.command});
    }
    // Exit by either key, as its menu item does: the window is asked to close.
    FakeProgramWindow window;
    m_shell.SetMainWindow(&window);
    EXPECT_TRUE(Press(GDK_KEY_q, GDK_CONTROL_MASK));
    EXPECT_TRUE(Press(GDK_KEY_x, GDK_MOD1_MASK));
    EXPECT_EQ(window.closeRequests, 2);
    // The fake window is a local, so the shell has to forget it before the test returns. The next
    // test that sets a main window clears it for the same reason.
    m_shell.SetMainWindow(nullptr);
}

// While a text field is being edited, Ctrl+C and Ctrl+V are not taken: GTK hands them on to the
// field, which pastes its text; the other keys stay the program's.
TEST_F(MenuBarGtkTest, CopyAndPasteKeysGoOnToATextFieldBeingEdited) {
    // Stands in for the editor. The shell reaches it through the fake program window, and the
    // editing flag decides who gets Ctrl+C and Ctrl+V.
    struct : IQSTUtilityEditorView {
        void RefreshRow(const ControlRecord&) override {}
        void OnAppEvent(const TvAppEvent&) override {}
        bool IsEditingText() const override { return editing; }
        bool editing = true;
    } view;
    FakeProgramWindow program(&view);
    m_shell.SetMainWindow(&program);
    // A window apart from m_window, with the same accelerators, because this test needs a shown
    // window with a focused field to send real key events to.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    QSTUtilityInstallAccelerators(GTK_WINDOW(window), m_shell);
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    ASSERT_TRUE(GtkDialogDriver::SpinUntil([&] { return gtk_widget_get_mapped(window); }));
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "17", -1);

    GtkDialogDriver::Key(GTK_WINDOW(window), GDK_KEY_v, GDK_CONTROL_MASK);
    // A paste is asynchronous: the entry asks the clipboard for its text, which arrives in a later
    // turn of the main loop, hence the spinning.
    EXPECT_TRUE(GtkDialogDriver::SpinUntil([&] {
        return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == "17";
    })) << "the field pasted";
    EXPECT_TRUE(Ran().empty());
    // Still in editing mode: Ctrl+Z is not one of the two keys given up, so the program's Undo
    // runs.
    EXPECT_TRUE(Press(GDK_KEY_z, GDK_CONTROL_MASK));
    EXPECT_EQ(Ran(), std::vector<std::uint32_t>{kCmdUndo});

    // The same key goes to the same focused field; only the view's answer has changed, and now the
    // command runs while the text stays "17".
    view.editing = false;
    GtkDialogDriver::Key(GTK_WINDOW(window), GDK_KEY_v, GDK_CONTROL_MASK);
    EXPECT_EQ(Ran(), std::vector<std::uint32_t>{kCmdPasteControl});
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "17") << "the control was pasted, not text";
    gtk_widget_destroy(window);
    m_shell.SetMainWindow(nullptr);
}

// Every item that has keys shows them beside it (Exit its Ctrl+Q), read from the table.
TEST_F(MenuBarGtkTest, EveryItemShowsItsKeysBesideIt) {
    for (const QSTUtilityCommand& command : kQSTUtilityCommands) {
        // Left out are commands without a menu or a key, and the recent files, whose items come
        // and go with the list.
        if (command.menu == kMenuNone || command.key.code == 0 ||
            (command.flags & kItemRecentPatches) != 0)
            continue;
        SCOPED_TRACE(command.id);
        guint wanted = 0;
        GdkModifierType wantedModifiers{};
        // Both sides come from the command table, so this proves that label and table agree. Which
        // key each command should have is pinned in the accelerator test.
        ASSERT_TRUE(QSTUtilityKeyGtk(command.key, wanted, wantedModifiers));
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(m_bar->FindItem(command.id)));
        ASSERT_TRUE(GTK_IS_ACCEL_LABEL(label));
        guint key = 0;
        GdkModifierType modifiers{};
        // Reads the key set on the label itself, which is 0 when none was set.
        gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &key, &modifiers);
        EXPECT_EQ(key, wanted);
        EXPECT_EQ(modifiers, wantedModifiers);
    }
    guint key = 0;
    GdkModifierType modifiers{};
    // Exit answers to two keys, Ctrl+Q and Alt+X, but a label has room for one.
    gtk_accel_label_get_accel(
        GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(m_bar->FindItem(kCmdExit)))), &key, &modifiers);
    EXPECT_EQ(key, static_cast<guint>(GDK_KEY_q));
}

TEST_F(MenuBarGtkTest, OpenRecentIsRebuiltFromTheListWhenTheFileMenuOpens) {
    // Read before any "show": the bar must already hold the placeholder when it is built.
    std::vector<GtkWidget*> items = ItemsOf(RecentMenu());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(LabelOf(items[0]), "(None)");
    EXPECT_FALSE(gtk_widget_get_sensitive(items[0]));
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(items[0]))), &key,
                              &modifiers);
    EXPECT_EQ(key, 0u) << "the greyed item opens nothing: no Ctrl+0 beside it";

    std::vector<std::string> paths;
    // Ten files, numbered from 0, with an underscore in each name to catch a label that would
    // treat it as an access key.
    for (int i = 0; i < 10; ++i)
        paths.push_back("/home/me/Set_" + std::to_string(i) + ".qst");
    SetRecent(paths);
    OpenFileMenu();
    items = ItemsOf(RecentMenu());
    ASSERT_EQ(items.size(), 10u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(LabelOf(items[i]), paths[i]); // no access key taken from "_"
        EXPECT_TRUE(gtk_widget_get_sensitive(items[i]));
    }
    gtk_menu_item_activate(GTK_MENU_ITEM(items[3]));
    // The id follows the position in the list: the item at index 3 runs kCmdRecentFirst + 3.
    EXPECT_EQ(Ran(), std::vector<std::uint32_t>{kCmdRecentFirst + 3});

    // Going back from ten files to none checks that old items are removed and the placeholder
    // returns.
    SetRecent({});
    OpenFileMenu();
    items = ItemsOf(RecentMenu());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(gtk_widget_get_sensitive(items[0]));
}

TEST_F(MenuBarGtkTest, UndoAndRedoAreGreyedWithNothingToTakeBackOrDoAgain) {
    GtkWidget* undo = m_bar->FindItem(kCmdUndo);
    GtkWidget* redo = m_bar->FindItem(kCmdRedo);
    EXPECT_FALSE(gtk_widget_get_sensitive(undo));
    EXPECT_FALSE(gtk_widget_get_sensitive(redo));
    ControlRecord record = m_shell.Settings().Record(2);
    // Always a real change and always within 0 to 15: channel 4 becomes 5, and 15 wraps round to
    // 0.
    record.channel = static_cast<std::uint8_t>((record.channel + 1) % 16);
    ASSERT_EQ(m_shell.Document().ApplyEdit(record), 0);
    // The test asks for the refresh itself after each change to the document, as no menu is opened
    // here.
    m_bar->UpdateEnabledItems();
    EXPECT_TRUE(gtk_widget_get_sensitive(undo));
    EXPECT_FALSE(gtk_widget_get_sensitive(redo));
    ASSERT_EQ(m_shell.Document().Undo(), 0);
    m_bar->UpdateEnabledItems();
    EXPECT_FALSE(gtk_widget_get_sensitive(undo));
    EXPECT_TRUE(gtk_widget_get_sensitive(redo));
}

// View > MIDI Monitor carries a check mark set from the pane's state each time its menu opens;
// setting the mark runs nothing, choosing the item runs the command once.
TEST_F(MenuBarGtkTest, TheMonitorItemIsCheckedWhileThePaneShows) {
    GtkWidget* item = m_bar->FindItem(kCmdMIDIMonitor);
    ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(item));
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
    m_commands.monitorShown = true;
    g_signal_emit_by_name(gtk_widget_get_parent(item), "show");
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
    // In GTK 3, changing a check item's mark from code emits "activate" just as a click does. The
    // bar has to tell the two apart, or opening the menu would run the command.
    EXPECT_TRUE(Ran().empty()) << "showing the mark is no choice";
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    EXPECT_EQ(Ran(), std::vector<std::uint32_t>{kCmdMIDIMonitor});
    m_commands.monitorShown = false;
    g_signal_emit_by_name(gtk_widget_get_parent(item), "show");
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
    EXPECT_TRUE(Ran().empty());
}

// String files may hold texts up to the cut length: the menu bar sets the window's width, so no
// title may make it wider than the editor, nor an item its menu wider than a screen.
TEST_F(MenuBarGtkTest, TextsOfTheCutLengthKeepTheBarAndItsMenusNarrow) {
    std::ifstream in(QST_SOURCE_DIR "/resources/strings/qst-control.eng.lang");
    const std::string english((std::istreambuf_iterator<char>(in)), {});
    // Rounded down to a multiple of four: a limit of 1023, for example, would give 1020
    // characters.
    const std::string wide(TvStringManager::kMaxTextChars / 4 * 4, 'W');
    // A folder of its own: the test runs with and without a window manager at the same time.
    const TempFolder folder("qst-wide-menus");
    const std::string path = folder / "wide.lang";
    // Each eng attribute in the English file gets the wide text. The unnamed stream closes at the
    // end of the statement, so the file is complete before it is loaded.
    std::ofstream(path) << std::regex_replace(english, std::regex("eng=\"[^\"]*\""),
                                              "eng=\"" + wide + "\"");
    TvXMLParserExpat::Install();
    TvStringManager strings;
    ASSERT_EQ(strings.AddFile(TvStringEx(path.c_str())), kTvOK);
    ASSERT_EQ(strings.Load(), kTvOK);
    TvStringManager::SetCurrent(&strings);
    QSTUtilityMenuBarGtk bar(m_shell);
    // The current manager is global and this one is local, so it is set only while the bar is
    // built and takes its labels.
    TvStringManager::SetCurrent(nullptr);

    GtkRequisition natural{};
    gtk_widget_get_preferred_size(bar.GetWidget(), nullptr, &natural);
    EXPECT_LT(natural.width, 740) << "narrower than the editor below it";
    for (GtkWidget* top : ItemsOf(bar.GetWidget())) {
        // Proves that the wide texts really reached the bar; with short labels the width checks
        // would pass and mean nothing. It searches for a part, as the label need not hold the
        // whole text.
        ASSERT_NE(LabelOf(top).find(wide.substr(0, 100)), std::string::npos);
        GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top));
        gtk_widget_get_preferred_size(menu, nullptr, &natural);
        EXPECT_LT(natural.width, 1024) << "a menu inside the screen";
    }
}

} // namespace
