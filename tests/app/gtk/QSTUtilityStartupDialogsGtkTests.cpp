// qst:wm
// The program's own dialog templates on GTK, on an X server of the test's own: the no-hardware,
// preferences and channel-for-all dialogs worked with the keyboard alone, their settings or
// choice, and every text shown whole, in English and in German.
#include "app/QSTUtilityStartupDialogs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/QSTUtilityDialogIds.h"
#include "app/QSTUtilitySetChannelDialog.h"
#include "app/QSTUtilityStrings.h"
#include "app/QSTUtilityTexts.h"
#include "app/TvPrefStorage.h"
#include "common/GtkDialogDriver.h"
#include "common/PrivateXServer.h"
#include "common/TempFolder.h"
#include "support/expat/TvXMLParserExpat.h"
#include "support/gtk/TvDialogBackendGtk.h"
#include "support/gtk/TvDlgImplGtk.h"

namespace {

namespace fs = std::filesystem;

// One server serves the whole suite; it is started in SetUpTestSuite, not here.
PrivateXServer g_server;

// Visits a parent before its children, which gives Texts its order. The list of children belongs
// to the caller and is freed here, the widgets in it do not.
void ForEachWidget(GtkWidget* widget, const std::function<void(GtkWidget*)>& visit) {
    visit(widget);
    if (!GTK_IS_CONTAINER(widget))
        return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c != nullptr; c = c->next)
        ForEachWidget(GTK_WIDGET(c->data), visit);
    g_list_free(children);
}

// Null when no widget has the id. The walk does not stop at a match, so with a repeated id the
// last one visited would be returned.
GtkWidget* Item(GtkWindow* dialog, std::int32_t id) {
    GtkWidget* found = nullptr;
    ForEachWidget(GTK_WIDGET(dialog), [&](GtkWidget* w) {
        if (TvDlgImplGtk::WidgetId(w) == id)
            found = w;
    });
    return found;
}

// The id must belong to a check box or radio button that exists in the dialog, as the result of
// Item is cast without a look.
bool IsActive(GtkWindow* dialog, std::int32_t id) {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Item(dialog, id)));
}

// Every label (those of buttons too) gets at least the width and height it asks for, and the
// dialog fits on the screen: nothing is cut off.
void ExpectNothingCutOff(GtkWindow* dialog) {
    ForEachWidget(GTK_WIDGET(dialog), [](GtkWidget* w) {
        // Hidden labels get no allocation worth comparing, so they are left out.
        if (!GTK_IS_LABEL(w) || !gtk_widget_get_visible(w))
            return;
        int minimum = 0;
        int natural = 0;
        gtk_widget_get_preferred_width(w, &minimum, &natural);
        // Sizes asked for include the margins, sizes given do not.
        const int across = gtk_widget_get_margin_start(w) + gtk_widget_get_margin_end(w);
        // Both margins are added to the given size to compare like with like: a label given 90
        // pixels with margins of 5 on each side counts as 100, and passes if it asks for 100.
        const int down = gtk_widget_get_margin_top(w) + gtk_widget_get_margin_bottom(w);
        GtkAllocation given;
        gtk_widget_get_allocation(w, &given);
        EXPECT_GE(given.width + across, natural) << gtk_label_get_text(GTK_LABEL(w));
        // The height is asked for at the width really given, because a label that wraps needs more
        // lines when it is narrower. Here the minimum is enough, while the width above must reach
        // the natural size, at which nothing is shortened.
        gtk_widget_get_preferred_height_for_width(w, given.width + across, &minimum, &natural);
        EXPECT_GE(given.height + down, minimum) << gtk_label_get_text(GTK_LABEL(w));
    });
    // As the user sees it: with its frame, if a window manager gave it one.
    GdkRectangle frame{};
    // The dialog needs its GDK window by now, so this may be called only for one already on
    // screen.
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(dialog)), &frame);
    EXPECT_GE(frame.x, 0);
    EXPECT_GE(frame.y, 0);
    // The right edge counts, not the width alone: a frame 930 wide passes at x 50, ending at 980,
    // but fails at x 100, ending at 1030.
    EXPECT_LE(frame.x + frame.width, 1024);
    EXPECT_LE(frame.y + frame.height, 768);
}

// Labels in the dialog, in the order they show.
std::string Texts(GtkWindow* dialog) {
    // The title comes first and each text ends with a bar, so one comparison covers wording, order
    // and number of the texts, and neighbours cannot run together.
    std::string texts = std::string(gtk_window_get_title(dialog)) + "|";
    ForEachWidget(GTK_WIDGET(dialog), [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w) && gtk_widget_get_visible(w))
            texts += std::string(gtk_label_get_text(GTK_LABEL(w))) + "|";
    });
    return texts;
}

// The widget keyboard focus is on, waited for: GTK moves it when the window maps.
GtkWidget* Focus(GtkWindow* dialog) {
    // If the wait runs out, the result is null and the comparison in the test reports it.
    GtkDialogDriver::SpinUntil([&] { return gtk_window_get_focus(dialog) != nullptr; });
    return gtk_window_get_focus(dialog);
}

class StartupDialogsGtkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Both variables must be set before GTK starts. The first keeps the tests from reading or
        // changing the user's stored desktop settings, the second keeps GTK from looking for the
        // accessibility bus.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        // GTK is initialised only if the server started, since it needs a display to connect to.
        // When either fails, SetUp skips every test.
        s_ready = g_server.Start() && gtk_init_check(nullptr, nullptr);
        TvDialogBackendGtk::Install();
        TvXMLParserExpat::Install();
    }
    // Takes the GTK backend out again, so that it does not stay installed after this suite.
    static void TearDownTestSuite() { TvDialogBackend::Install(nullptr); }
    void SetUp() override {
        if (!s_ready)
            GTEST_SKIP() << "no X server (Xvfb) for the GTK dialogs";
        m_settings = std::make_unique<TvPrefStorage>(TvStringEx((m_folder + "/QST.ini").c_str()));
        // This window stands in for the program's main window; the preferences and channel dialogs
        // are expected to be transient for it.
        m_main = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(m_main), "Tavrin QST Control - Untitled.qst*");
        gtk_window_set_default_size(GTK_WINDOW(m_main), 600, 400);
        gtk_widget_show(m_main);
    }
    void TearDown() override {
        m_strings.reset();
        // Null when SetUp skipped the test before making the window.
        if (m_main != nullptr)
            gtk_widget_destroy(m_main);
    }
    // The language is stored first because the strings are loaded according to the settings. The
    // manager is kept in the fixture, so it lives until TearDown, past every dialog the test
    // opens. A failed ASSERT leaves only this helper, not the test that called it.
    void UseLanguage(const char* language) {
        ASSERT_TRUE(m_settings->WriteString("General", "Language", language));
        m_strings = QSTUtilityLoadStrings(*m_settings, QST_SOURCE_DIR "/resources/strings");
    }
    // A missing key reads as an empty string, so the result does not tell it from a key stored
    // empty.
    std::string Read(const char* section, const char* key) {
        TvStringEx value;
        m_settings->ReadString(section, key, "", value);
        return std::string(value.View());
    }
    // A file that does not exist gives an empty string too, which is how a test sees that nothing
    // was ever stored.
    std::string File() {
        std::ifstream in(m_folder + "/QST.ini");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static bool s_ready;
    const TempFolder m_temp{"qst-dialogs-gtk"};
    const std::string m_folder = m_temp.Path();
    std::unique_ptr<TvPrefStorage> m_settings;
    std::unique_ptr<TvStringManager> m_strings;
    GtkWidget* m_main = nullptr;
};
bool StartupDialogsGtkTest::s_ready = false;

TEST_F(StartupDialogsGtkTest, NoHardwareByKeyboard) {
    GtkDialogDriver driver;
    // The handler is registered before the dialog is opened, as the call that opens it returns
    // only with the user's choice.
    driver.OnSettledWindow("No Tavrin QST Device Detected", [](GtkWindow* d) {
        EXPECT_EQ(gtk_window_get_transient_for(d), nullptr) << "shown before the main window";
        EXPECT_EQ(Texts(d), "No Tavrin QST Device Detected|When no Tavrin QST device is "
                            "detected at startup:|Use QST Dravik MkII|Use QST Pellor MkII|Do "
                            "this every time|OK|");
        ExpectNothingCutOff(d);
        EXPECT_EQ(Focus(d), Item(d, kQSTNoHWUseDravik)) << "the chosen model has the focus";
        // Within a group of radio buttons an arrow key moves the focus and the choice together,
        // while Tab leaves the group for the next control.
        GtkDialogDriver::Key(d, GDK_KEY_Down);
        EXPECT_TRUE(IsActive(d, kQSTNoHWUsePellor));
        GtkDialogDriver::Key(d, GDK_KEY_Tab);
        EXPECT_EQ(Focus(d), Item(d, kQSTNoHWEveryTime));
        GtkDialogDriver::Key(d, GDK_KEY_space);
        // Return presses the default button, so the dialog closes as with OK though the focus is
        // on the check box.
        GtkDialogDriver::Key(d, GDK_KEY_Return);
    });
    EXPECT_EQ(QSTUtilityChooseModelWithoutController(*m_settings), kModelPellor);
    EXPECT_TRUE(driver.Finished());
    // Ticking "Do this every time" turns the question off for later starts, and the chosen model
    // is stored beside it.
    EXPECT_EQ(Read("Device", "PromptIfNoHW"), "0");
    EXPECT_EQ(Read("Device", "PrefDevice"), "1114113");
}

TEST_F(StartupDialogsGtkTest, NoHardwareEscapeStoresNothing) {
    GtkDialogDriver driver;
    driver.OnWindow("No Tavrin QST Device Detected", [](GtkWindow* d) {
        // The choice is changed first, so that an Escape which stored the dialog's state would
        // show in the file.
        GtkDialogDriver::Key(d, GDK_KEY_Down);
        GtkDialogDriver::Key(d, GDK_KEY_Escape);
    });
    QSTUtilityRunNoHWDialog(*m_settings);
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(File(), "");
}

TEST_F(StartupDialogsGtkTest, PreferencesByKeyboard) {
    GtkDialogDriver driver;
    // Two handlers wait for the same title: this one works the first opening, and the one
    // registered after it works the second.
    driver.OnSettledWindow("Tavrin QST Control Preferences", [&](GtkWindow* d) {
        EXPECT_EQ(gtk_window_get_transient_for(d), GTK_WINDOW(m_main));
        EXPECT_TRUE(gtk_window_get_modal(d));
        ExpectNothingCutOff(d);
        // Nothing is stored yet, so these are the defaults: ask when there is no hardware, and
        // show the start message.
        EXPECT_TRUE(IsActive(d, kQSTPrefsPrompt));
        EXPECT_TRUE(IsActive(d, kQSTPrefsShowStartMsg));
        EXPECT_EQ(Focus(d), Item(d, kQSTPrefsPrompt));
        // Two steps lead from asking to the Pellor, the choice that has to be read back below.
        GtkDialogDriver::Key(d, GDK_KEY_Down);
        GtkDialogDriver::Key(d, GDK_KEY_Down);
        EXPECT_TRUE(IsActive(d, kQSTPrefsUsePellor));
        GtkDialogDriver::Key(d, GDK_KEY_Tab);
        GtkDialogDriver::Key(d, GDK_KEY_space); // the start message off
        GtkDialogDriver::Key(d, GDK_KEY_Return);
    });
    driver.OnWindow("Tavrin QST Control Preferences", [&](GtkWindow* d) {
        EXPECT_TRUE(IsActive(d, kQSTPrefsUsePellor)) << "reopened as stored";
        EXPECT_FALSE(IsActive(d, kQSTPrefsShowStartMsg));
        // Moves the choice away from the stored one, so that Escape has a change to throw away.
        GtkDialogDriver::Key(d, GDK_KEY_Up);
        GtkDialogDriver::Key(d, GDK_KEY_Escape);
    });
    QSTUtilityShowPreferences(*m_settings, m_main);
    EXPECT_EQ(Read("Device", "PromptIfNoHW"), "0");
    EXPECT_EQ(Read("Device", "PrefDevice"), "1114113");
    EXPECT_EQ(Read("Dialogs", "StartMsg"), "0");
    // Taken between the two openings; comparing the whole file also catches a change to a key the
    // test does not read.
    const std::string stored = File();
    QSTUtilityShowPreferences(*m_settings, m_main);
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(File(), stored) << "Escape stores nothing";
}

// The controller's ports by hand: the lists offer "Found automatically" and the ports the last
// search saw, with the stored choice selected even when it is not among them.
TEST_F(StartupDialogsGtkTest, PreferencesChooseTheControllersPortsByHand) {
    // The first list holds the inputs, the second the outputs. With "Found automatically" as item
    // 0, the Dravik is item 2 of the inputs, after the Synth, but item 1 of the outputs.
    const QSTUtilityMIDIPorts ports{
        {TvStringEx("Synth:Synth MIDI 1"), TvStringEx("Dravik:Dravik MIDI 1")},
        {TvStringEx("Dravik:Dravik MIDI 1")}};
    // A port in neither list, as if its device had been unplugged since it was chosen.
    ASSERT_TRUE(m_settings->WriteString("Device", "Pref_OutPort", "Gone:Gone MIDI 1"));
    GtkDialogDriver driver;
    driver.OnSettledWindow("Tavrin QST Control Preferences", [&](GtkWindow* d) {
        ExpectNothingCutOff(d);
        GtkComboBox* in = GTK_COMBO_BOX(Item(d, kQSTPrefsInPort));
        GtkComboBox* out = GTK_COMBO_BOX(Item(d, kQSTPrefsOutPort));
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(gtk_combo_box_get_active(in), 0) << "nothing stored: found automatically";
        EXPECT_STREQ(gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(out)),
                     "Gone:Gone MIDI 1");
        gtk_combo_box_set_active(in, 2);
        gtk_combo_box_set_active(out, 1);
        GtkDialogDriver::Key(d, GDK_KEY_Return);
    });
    driver.OnWindow("Tavrin QST Control Preferences", [&](GtkWindow* d) {
        // Item 0 is stored as an empty name, which replaces the port chosen in the first opening.
        gtk_combo_box_set_active(GTK_COMBO_BOX(Item(d, kQSTPrefsOutPort)), 0);
        GtkDialogDriver::Key(d, GDK_KEY_Return);
    });
    QSTUtilityShowPreferences(*m_settings, m_main, &ports);
    EXPECT_EQ(Read("Device", "Pref_InPort"), "Dravik:Dravik MIDI 1");
    EXPECT_EQ(Read("Device", "Pref_OutPort"), "Dravik:Dravik MIDI 1");
    QSTUtilityShowPreferences(*m_settings, m_main, &ports);
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(Read("Device", "Pref_OutPort"), "") << "found automatically again";
}

// Opens on the given channel with each port kept; the lists' first items keep each control's own.
TEST_F(StartupDialogsGtkTest, ChannelForAllOpensOnTheChannelAndGivesTheChoice) {
    GtkDialogDriver driver;
    driver.OnSettledWindow("Set Channel for All Controls", [&](GtkWindow* d) {
        EXPECT_EQ(gtk_window_get_transient_for(d), GTK_WINDOW(m_main));
        EXPECT_TRUE(gtk_window_get_modal(d));
        ExpectNothingCutOff(d);
        GtkComboBox* channel = GTK_COMBO_BOX(Item(d, kQSTSetChannelList));
        GtkComboBox* port = GTK_COMBO_BOX(Item(d, kQSTSetPortList));
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(port, nullptr);
        // Channels are counted from 0 in the code and from 1 in the list, so the 3 passed in below
        // shows as "4".
        EXPECT_STREQ(gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(channel)), "4");
        EXPECT_STREQ(gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(port)),
                     "Keep each control's own");
        // The channel has the focus (its list's button inside it).
        GtkWidget* focus = Focus(d);
        // A combo box hands the focus to the button inside it, so comparing with the combo box
        // alone would not do.
        EXPECT_TRUE(focus == GTK_WIDGET(channel) ||
                    gtk_widget_is_ancestor(focus, GTK_WIDGET(channel)));
        // Item 0 stands for no selector at all, so item 1 comes back as selector 0.
        gtk_combo_box_set_active(port, 1); // "All"
        GtkDialogDriver::Key(d, GDK_KEY_Return);
    });
    driver.OnWindow("Set Channel for All Controls",
                    [](GtkWindow* d) { GtkDialogDriver::Key(d, GDK_KEY_Escape); });
    const std::optional<QSTUtilityChannelChoice> chosen =
        QSTUtilityChooseChannelForAll(m_main, {std::uint8_t{3}, std::nullopt});
    ASSERT_TRUE(chosen.has_value());
    // The channel was not touched, so it comes back as it was given, again counted from 0.
    EXPECT_EQ(chosen->channel, std::optional<std::uint8_t>(3));
    EXPECT_EQ(chosen->selector, std::optional<std::uint8_t>(0));
    // Escape gives no value even though the dialog was opened with a complete choice; the caller
    // can thus tell cancelling from accepting unchanged.
    EXPECT_FALSE(QSTUtilityChooseChannelForAll(m_main, *chosen).has_value()) << "Escape";
    EXPECT_TRUE(driver.Finished());
}

TEST_F(StartupDialogsGtkTest, InGermanEveryTextTranslatedAndWhole) {
    UseLanguage("deu");
    // The driver finds each dialog by its German title, so a title left in English would leave the
    // handler unused and fail the Finished check.
    for (const char* title : {"Kein Tavrin-QST-Gerät erkannt", "Tavrin QST Control – Einstellungen",
                              "Kanal für alle Bedienelemente festlegen"}) {
        SCOPED_TRACE(title);
        // A new driver for each dialog, so that Finished speaks for this title alone.
        GtkDialogDriver driver;
        driver.OnSettledWindow(title, [](GtkWindow* d) {
            const std::string texts = Texts(d);
            // Fragments are enough here: one of them anywhere in the title or labels means a text
            // was left untranslated.
            for (const char* english :
                 {"When no", "Use QST", "Prompt me", "Show warning", "Do this", "Cancel",
                  "Preferences", "Detected", "Every", "channel", "Keep"})
                EXPECT_EQ(texts.find(english), std::string::npos) << english << " in " << texts;
            ExpectNothingCutOff(d);
            GtkDialogDriver::Key(d, GDK_KEY_Escape);
        });
        // The title also decides which dialog to open: "Gerät" the one for missing hardware,
        // "Kanal" the channel dialog, and the remaining title the preferences.
        if (std::string(title).find("Gerät") != std::string::npos)
            QSTUtilityRunNoHWDialog(*m_settings);
        else if (std::string(title).find("Kanal") != std::string::npos)
            (void)QSTUtilityChooseChannelForAll(m_main, {});
        else
            QSTUtilityShowPreferences(*m_settings, m_main);
        EXPECT_TRUE(driver.Finished());
    }
}

} // namespace
