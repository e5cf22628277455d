// The start-up and preference dialogs and the patch file dialogs, run through the test dialog
// back end: what each shows, and what each leaves in the settings file.
#include "app/QSTUtilityStartupDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/QSTUtilityDialogIds.h"
#include "app/QSTUtilityPatchFileDialogs.h"
#include "app/QSTUtilityProgramDialogs.h"
#include "app/QSTUtilityStrings.h"
#include "app/TvPrefAccessors.h"
#include "app/TvPrefStorage.h"
#include "common/TempFolder.h"
#include "support/TvDialogBackendTest.h"
#include "support/expat/TvXMLParserExpat.h"

namespace {

namespace fs = std::filesystem;
using Kind = TvDialogBackendTest::Kind;

// Fixture for dialogs that run without a screen. A test queues a script or an answer, calls the
// function that opens the dialog, and then checks what the back end recorded and what the settings
// file holds. The script plays the user: it looks at the shown values, clicks, and ends the
// dialog.
class StartupDialogsTest : public ::testing::Test {
protected:
    StartupDialogsTest() {
        m_settings = std::make_unique<TvPrefStorage>(TvStringEx((m_folder + "/QST.ini").c_str()));
        // A radio group is defined by its first id and its size, and its buttons have consecutive
        // ids. This dialog has no Cancel button, so the close box is the way to leave it without
        // choosing.
        m_backend.DefineTemplate(kQSTNoHWDialogTemplate, {{kQSTDialogExplanation, Kind::kText},
                                                          {kQSTNoHWUseDravik, Kind::kRadioGroup, 2},
                                                          {kQSTNoHWEveryTime, Kind::kCheckBox},
                                                          {TvDialog::kIdOK, Kind::kButton}});
        m_backend.DefineTemplate(kQSTPrefsDialogTemplate, {{kQSTDialogExplanation, Kind::kText},
                                                           {kQSTPrefsShowStartMsg, Kind::kCheckBox},
                                                           {kQSTPrefsPrompt, Kind::kRadioGroup, 3},
                                                           {TvDialog::kIdOK, Kind::kButton},
                                                           {TvDialog::kIdCancel, Kind::kButton}});
        // The back end is shared by the whole process and points at a member of this fixture. The
        // destructor therefore takes it out again before the members are destroyed.
        TvDialogBackend::Install(&m_backend);
    }
    ~StartupDialogsTest() override { TvDialogBackend::Install(nullptr); }

    // Reads the file from disk, past the storage object. A missing file gives an empty string, so
    // comparing with "" checks that nothing was written.
    std::string File() const {
        std::ifstream in(m_folder + "/QST.ini");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A failed ASSERT leaves only this helper, not the test that called it, though the test is
    // still marked as failed.
    void Write(const char* section, const char* key, const char* value) {
        ASSERT_TRUE(m_settings->WriteString(section, key, value));
    }
    // A missing key and an empty value both give "", so use File() where the difference matters.
    std::string Read(const char* section, const char* key) {
        TvStringEx value;
        m_settings->ReadString(section, key, "", value);
        return std::string(value.View());
    }
    // Runs the preferences dialog: the script sees it as it opened.
    void RunPrefs(TvDialogBackendTest::Script script) {
        // The script must be queued before the call, because the dialog runs to its end inside
        // QSTUtilityShowPreferences.
        m_backend.QueueDialog(std::move(script));
        QSTUtilityShowPreferences(*m_settings, m_mainWindow);
    }

    // Initialised in this order: the folder name needs the temporary folder, and the constructor
    // body needs the name for the settings file.
    const TempFolder m_temp{"qst-dialogs"};
    const std::string m_folder = m_temp.Path();
    std::unique_ptr<TvPrefStorage> m_settings;
    TvDialogBackendTest m_backend;
    // Its address gives a window handle that is not null, so the owner checks can tell the main
    // window from no owner.
    int m_window = 0;
    TvWindowHandle m_mainWindow = &m_window;
};

TEST_F(StartupDialogsTest, NoHardwareOkWithoutChangesAsksAgainWithTheDravik) {
    // The file asks for the Pellor (1114113, or 0x110001) without a prompt, the opposite of what
    // the dialog is to show. This proves that the dialog does not open with the stored values.
    Write("Device", "PrefDevice", "1114113");
    Write("Device", "PromptIfNoHW", "0");
    m_backend.QueueDialog([](TvDlgImplTest& d) {
        EXPECT_EQ(d.GetShownValue(kQSTNoHWUseDravik), 1) << "always opens on the Dravik";
        EXPECT_EQ(d.GetShownValue(kQSTNoHWEveryTime), 0);
        EXPECT_STREQ(d.GetShownTitle().CStr(), "No Tavrin QST Device Detected");
        EXPECT_STREQ(d.GetShownText(kQSTNoHWUsePellor).CStr(), "Use QST Pellor MkII");
        EXPECT_TRUE(d.WasCentred());
        d.PressReturn();
    });
    QSTUtilityRunNoHWDialog(*m_settings);
    // OK writes both keys even though nothing was clicked: the unticked box stores a prompt of 1,
    // and the first radio button stores 1114114, the Dravik.
    EXPECT_EQ(Read("Device", "PromptIfNoHW"), "1");
    EXPECT_EQ(Read("Device", "PrefDevice"), "1114114");
    ASSERT_EQ(m_backend.GetDialogParents().size(), 1u);
    EXPECT_EQ(m_backend.GetDialogParents()[0], nullptr) << "no owner given";
}

// The program asks once the search has ended, with the main window up: the dialog stands over it.
TEST_F(StartupDialogsTest, NoHardwareOfTheProgramIsOwnedByTheMainWindow) {
    m_backend.QueueDialog([](TvDlgImplTest& d) {
        EXPECT_TRUE(d.WasCentred());
        d.PressReturn();
    });
    QSTUtilityProgramDialogs dialogs(m_mainWindow);
    dialogs.RunNoHardwareDialog(*m_settings);
    ASSERT_EQ(m_backend.GetDialogParents().size(), 1u);
    EXPECT_EQ(m_backend.GetDialogParents()[0], m_mainWindow);
}

TEST_F(StartupDialogsTest, NoHardwarePellorEveryTime) {
    m_backend.QueueDialog([](TvDlgImplTest& d) {
        // The second argument is the index in the group, counted from 0, so 1 is the Pellor.
        d.ClickRadio(kQSTNoHWUseDravik, 1);
        d.Click(kQSTNoHWEveryTime);
        d.Click(TvDialog::kIdOK);
    });
    EXPECT_EQ(QSTUtilityChooseModelWithoutController(*m_settings), kModelPellor);
    // The box has the opposite sense of the key: ticked means "do this every time", so
    // PromptIfNoHW becomes 0.
    EXPECT_EQ(Read("Device", "PromptIfNoHW"), "0");
    EXPECT_EQ(Read("Device", "PrefDevice"), "1114113");
    // The next start asks nothing and assumes the Pellor.
    EXPECT_EQ(QSTUtilityChooseModelWithoutController(*m_settings), kModelPellor);
    // Still one dialog after two calls, so the second answer came from the settings file alone.
    EXPECT_EQ(m_backend.GetDialogsRun().size(), 1u);
}

TEST_F(StartupDialogsTest, NoHardwareClosedWritesNothing) {
    m_backend.QueueDialog([](TvDlgImplTest& d) {
        d.ClickRadio(kQSTNoHWUseDravik, 1);
        d.CloseBox();
    });
    // The Pellor was selected before closing, but the choice is dropped: the result is the Dravik
    // and neither key is written, so the next start asks again.
    EXPECT_EQ(QSTUtilityChooseModelWithoutController(*m_settings), kModelDravik);
    EXPECT_EQ(File(), "");
}

TEST_F(StartupDialogsTest, ModelWithoutPrompt) {
    Write("Device", "PromptIfNoHW", "0");
    // The device may be written in decimal or in hexadecimal with 0x. A number that is no known
    // model, such as 7, and an empty value both fall back to the Dravik.
    const struct {
        const char* prefDevice;
        ControllerModel model;
    } kCases[] = {{"1114113", kModelPellor},
                  {"0x110001", kModelPellor},
                  {"1114114", kModelDravik},
                  {"7", kModelDravik},
                  {"", kModelDravik}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.prefDevice);
        Write("Device", "PrefDevice", c.prefDevice);
        EXPECT_EQ(QSTUtilityChooseModelWithoutController(*m_settings), c.model);
    }
    EXPECT_TRUE(m_backend.GetDialogsRun().empty());
}

TEST_F(StartupDialogsTest, PreferencesOpenWithTheSettings) {
    // Empty values act as the defaults: message on, prompt on. With the prompt on, the stored
    // device does not matter, so the second row shows choice 0 despite the Pellor. With it off, an
    // empty device shows the Dravik but an unknown number such as 12345 shows the Pellor, unlike
    // the 7 in ModelWithoutPrompt. Words such as "true" and "No" both count as 0.
    const struct {
        const char* startMsg;
        const char* prompt;
        const char* device;
        int shownCheck;
        int shownChoice; // 0 prompt, 1 Dravik, 2 Pellor
    } kCases[] = {
        {"", "", "", 1, 0},          {"0", "1", "1114113", 0, 0}, {"1", "0", "1114114", 1, 1},
        {"1", "0", "1114113", 1, 2}, {"1", "0", "12345", 1, 2},   {"true", "No", "", 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.startMsg) + "/" + c.prompt + "/" + c.device);
        Write("Dialogs", "StartMsg", c.startMsg);
        Write("Device", "PromptIfNoHW", c.prompt);
        Write("Device", "PrefDevice", c.device);
        // Taken after the three writes, so the comparison below sees only what the dialog itself
        // changes.
        const std::string before = File();
        RunPrefs([&](TvDlgImplTest& d) {
            EXPECT_EQ(d.GetShownValue(kQSTPrefsShowStartMsg), c.shownCheck);
            // The choice is added to the first id of the group: 12345 gives choice 2, so the third
            // button must be the one that is set.
            EXPECT_EQ(d.GetShownValue(kQSTPrefsPrompt + c.shownChoice), 1);
            d.PressEscape();
        });
        EXPECT_EQ(File(), before) << "Cancel writes nothing";
    }
    EXPECT_EQ(m_backend.GetDialogParents().back(), m_mainWindow);
}

TEST_F(StartupDialogsTest, PreferencesPellorThenReopened) {
    RunPrefs([](TvDlgImplTest& d) {
        EXPECT_STREQ(d.GetShownTitle().CStr(), "Tavrin QST Control Preferences");
        // One radio group stands for two keys. Index 0 is the prompt, while 1 and 2 switch the
        // prompt off and name the Dravik or the Pellor.
        d.ClickRadio(kQSTPrefsPrompt, 2);
        d.PressReturn();
    });
    EXPECT_EQ(Read("Device", "PromptIfNoHW"), "0");
    EXPECT_EQ(Read("Device", "PrefDevice"), "1114113");
    // The box was not touched, but OK writes its shown state too, so the default of a missing key
    // becomes an explicit 1.
    EXPECT_EQ(Read("Dialogs", "StartMsg"), "1");
    RunPrefs([](TvDlgImplTest& d) {
        EXPECT_EQ(d.GetShownValue(kQSTPrefsUsePellor), 1);
        d.ClickRadio(kQSTPrefsPrompt, 0);
        d.Click(TvDialog::kIdOK);
    });
    EXPECT_EQ(Read("Device", "PromptIfNoHW"), "1");
    // Going back to the prompt changes PromptIfNoHW only. The device written by the first run
    // stays in the file.
    EXPECT_EQ(Read("Device", "PrefDevice"), "1114113") << "prompting keeps the model";
}

TEST_F(StartupDialogsTest, StartMessageTurnedOffAndBackOn) {
    // The second value is the state of the check box. Ticked means the message is not wanted
    // again, so StartMsg is stored as 0.
    m_backend.QueueMessageAnswer({kTvMsgResultOK, true});
    QSTUtilityShowStartMessage(*m_settings, m_mainWindow);
    ASSERT_EQ(m_backend.GetMessages().size(), 1u);
    const TvMessageBoxRequest& shown = m_backend.GetMessages()[0];
    EXPECT_EQ(shown.owner, m_mainWindow);
    EXPECT_STREQ(shown.caption.CStr(), "Tavrin QST Control");
    EXPECT_EQ(shown.icon, kTvMsgIconInformation);
    EXPECT_EQ(shown.buttons, kTvMsgButtonsOK);
    EXPECT_TRUE(shown.withCheckBox);
    EXPECT_STREQ(shown.checkBoxText.CStr(), "Don't show me this again.");
    EXPECT_STREQ(shown.text.CStr(),
                 "IMPORTANT: This QST Control Software provides continuous communication with "
                 "your QST device.\n\nChanges made to QST control properties in this software "
                 "have instant effect on the connected device.\n\nWhen connected, the internal "
                 "settings of the QST are displayed in this software.");
    EXPECT_EQ(Read("Dialogs", "StartMsg"), "0");

    QSTUtilityShowStartMessage(*m_settings, m_mainWindow);
    // No answer was queued for this call, and the count stays at 1 because StartMsg is 0.
    EXPECT_EQ(m_backend.GetMessages().size(), 1u) << "the next start shows nothing";

    RunPrefs([](TvDlgImplTest& d) {
        EXPECT_EQ(d.GetShownValue(kQSTPrefsShowStartMsg), 0);
        // One click turns the shown 0 into 1, which brings the message back for the next call.
        d.Click(kQSTPrefsShowStartMsg);
        d.PressReturn();
    });
    EXPECT_EQ(Read("Dialogs", "StartMsg"), "1");
    m_backend.QueueMessageAnswer({kTvMsgResultOK, false});
    QSTUtilityShowStartMessage(*m_settings, m_mainWindow);
    EXPECT_EQ(m_backend.GetMessages().size(), 2u);
    // Closing the message with the box unticked leaves the setting on.
    EXPECT_EQ(Read("Dialogs", "StartMsg"), "1");
}

TEST_F(StartupDialogsTest, TextsInTheUsersLanguage) {
    TvXMLParserExpat::Install();
    // The language must be in the settings before the strings are loaded, since the loader takes
    // it from there.
    Write("General", "Language", "deu");
    // The result is kept in a variable until the test ends, so that whatever it owns outlives the
    // dialog and the message below.
    auto strings = QSTUtilityLoadStrings(*m_settings, QST_SOURCE_DIR "/resources/strings");
    RunPrefs([](TvDlgImplTest& d) {
        EXPECT_STREQ(d.GetShownTitle().CStr(), "Tavrin QST Control – Einstellungen");
        EXPECT_FALSE(d.GetShownText(kQSTDialogExplanation).IsEmpty());
        EXPECT_STREQ(d.GetShownText(TvDialog::kIdCancel).CStr(), "Abbrechen");
        d.PressEscape();
    });
    QSTUtilityShowStartMessage(*m_settings, m_mainWindow);
    EXPECT_STREQ(m_backend.GetMessages().back().checkBoxText.CStr(),
                 "Diese Meldung nicht mehr anzeigen.");
}

TEST_F(StartupDialogsTest, PatchDialogsStartInThePresetsFolderAndRememberTheirs) {
    const std::string home = m_folder + "/home";
    fs::create_directories(home + "/Documents");
    const char* oldHome = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer from getenv.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    // This folder is never created, so there is no user-dirs file in it and the documents folder
    // comes from HOME, as <home>/Documents.
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");

    TvStringEx path;
    // An empty optional stands for a cancelled dialog. It must leave Cur_Dir unset, which the
    // second dialog depends on.
    m_backend.QueueFileAnswer(std::nullopt);
    EXPECT_FALSE(QSTUtilityChoosePatchToSave(m_settings.get(), m_mainWindow, "", path));
    EXPECT_EQ(File(), "") << "a cancelled dialog remembers nothing";
    // The folder of the chosen file is remembered: /music/sets goes into Cur_Dir and becomes the
    // start folder of the open dialog that follows.
    m_backend.QueueFileAnswer(TvStringEx("/music/sets/Gig.qst"));
    EXPECT_TRUE(
        QSTUtilityChoosePatchToSave(m_settings.get(), m_mainWindow, "/a/b/Old Set.qst", path));
    EXPECT_STREQ(path.CStr(), "/music/sets/Gig.qst");
    m_backend.QueueFileAnswer(TvStringEx("/music/other/Live.qst"));
    EXPECT_TRUE(QSTUtilityChoosePatchToOpen(m_settings.get(), m_mainWindow, path));

    // The requests are kept in call order: 0 is the cancelled save, 1 the save of "Old Set.qst", 2
    // the open.
    const auto& asked = m_backend.GetFileDialogs();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].mode, kTvFileDialogSave);
    EXPECT_STREQ(asked[0].initialFolder.CStr(), (home + "/Documents/Tavrin/QST/Presets").c_str());
    EXPECT_STREQ(asked[0].title.CStr(), "Save Patch As...");
    EXPECT_STREQ(asked[0].filter.CStr(), "QST MkII Patch files (*.qst)|*.qst||");
    EXPECT_STREQ(asked[0].defaultExtension.CStr(), "qst");
    EXPECT_STREQ(asked[0].defaultName.CStr(), "Untitled.qst") << "the name the title shows";
    // Only the file name of the current patch is offered. Its folder /a/b is ignored, and the
    // dialog still starts in the presets folder because nothing had been remembered by then.
    EXPECT_STREQ(asked[1].defaultName.CStr(), "Old Set.qst");
    EXPECT_STREQ(asked[1].initialFolder.CStr(), asked[0].initialFolder.CStr());
    EXPECT_EQ(asked[2].mode, kTvFileDialogOpen);
    EXPECT_STREQ(asked[2].title.CStr(), "Select an QST Patch to Load");
    // Open and save share one remembered folder: this is the one left by the save dialog.
    EXPECT_STREQ(asked[2].initialFolder.CStr(), "/music/sets");
    EXPECT_TRUE(asked[2].defaultExtension.IsEmpty());
    EXPECT_EQ(asked[2].owner, m_mainWindow);
    // The open dialog has replaced /music/sets with the folder of its own answer.
    EXPECT_EQ(Read("FileDialogs", "Cur_Dir"), "/music/other");

    setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
