// The settings key table: every key's default on a missing file, what each type writes, and the
// recent list as start-up reads it and shutdown writes it.
#include "app/QSTUtilitySettingKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/QSTUtilityPatchDocument.h"
#include "app/TvPrefStorage.h"
#include "common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a temporary folder of its own, which holds the settings file and also serves
// as XDG_CONFIG_HOME. That makes the default patch folder predictable: user-dirs.dirs names
// <folder>/Docs as the documents folder. The constructor writes only that file, so a test starts
// with no settings file at all.
class SettingKeysTest : public ::testing::Test {
protected:
    SettingKeysTest() {
        // The documents folder of the default patch folder, through the user-dirs file.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied into a string because the next setenv may invalidate the pointer from getenv. The
        // optional keeps "was not set" apart from "was set to an empty text", which the destructor
        // needs.
        m_oldConfig = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        std::ofstream(m_folder + "/user-dirs.dirs")
            << "XDG_DOCUMENTS_DIR=\"" << m_folder << "/Docs\"\n";
    }
    ~SettingKeysTest() override {
        m_oldConfig ? setenv("XDG_CONFIG_HOME", m_oldConfig->c_str(), 1)
                    : unsetenv("XDG_CONFIG_HOME");
    }
    std::string FileText() const {
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Members are initialised in this order and each uses the one before it, so the three must not
    // be reordered. They are ready before the constructor body runs.
    const TempFolder m_temp{"qstkeys"};
    const std::string m_folder = m_temp.Path();
    const std::string m_path = m_folder + "/QST Control.ini";
    std::optional<std::string> m_oldConfig;
};

TEST_F(SettingKeysTest, AMissingFileReadsEveryDefault) {
    TvPrefStorage store(m_path.c_str());
    // Starts as true, so the check for false below proves that the read itself set it.
    bool found = true;
    EXPECT_TRUE(QSTReadSetting(store, kQSTSettingInPort, &found).IsEmpty());
    EXPECT_FALSE(found);
    EXPECT_TRUE(QSTReadSetting(store, kQSTSettingOutPort).IsEmpty());
    EXPECT_TRUE(QSTReadSetting(store, kQSTSettingPromptIfNoHW));
    EXPECT_EQ(QSTReadSetting(store, kQSTSettingPrefDevice), 0x110002u);
    EXPECT_TRUE(QSTReadSetting(store, kQSTSettingMIDISystem).IsEmpty());
    EXPECT_TRUE(QSTReadSetting(store, kQSTSettingStartMsg));
    EXPECT_TRUE(QSTReadSetting(store, kQSTSettingLanguage).IsEmpty());
    EXPECT_TRUE(QSTReadSetting(store, kQSTSettingFollowController));
    EXPECT_EQ(QSTReadSetting(store, kQSTSettingRecentPatches).GetCount(), 0u);
    // The default is built from the documents folder in user-dirs.dirs plus /Tavrin/QST/Presets,
    // and found stays false although a text comes back.
    EXPECT_EQ(std::string(QSTReadSetting(store, kQSTSettingCurDir, &found).View()),
              m_folder + "/Docs/Tavrin/QST/Presets");
    EXPECT_FALSE(found);
    EXPECT_FALSE(fs::exists(m_path)); // reading writes nothing
}

TEST_F(SettingKeysTest, EachTypeWritesItsTextAndReadsItBack) {
    TvPrefStorage store(m_path.c_str());
    ASSERT_TRUE(QSTWriteSetting(store, kQSTSettingInPort, TvStringEx("Dravik:Dravik MIDI 1 out")));
    ASSERT_TRUE(QSTWriteSetting(store, kQSTSettingPromptIfNoHW, false));
    ASSERT_TRUE(QSTWriteSetting(store, kQSTSettingPrefDevice, 0x110001u));
    ASSERT_TRUE(QSTWriteSetting(store, kQSTSettingCurDir, TvStringEx("/home/u/sets")));
    // Compares the whole file, so key order and the blank line between sections count too. A bool
    // is written as 0 or 1 and a number in decimal: 0x110001 becomes 1114113.
    EXPECT_EQ(FileText(), "[Device]\nPref_InPort=Dravik:Dravik MIDI 1 out\nPromptIfNoHW=0\n"
                          "PrefDevice=1114113\n\n[FileDialogs]\nCur_Dir=/home/u/sets\n");
    bool found = false;
    EXPECT_STREQ(QSTReadSetting(store, kQSTSettingInPort, &found).CStr(),
                 "Dravik:Dravik MIDI 1 out");
    EXPECT_TRUE(found);
    EXPECT_FALSE(QSTReadSetting(store, kQSTSettingPromptIfNoHW));
    EXPECT_EQ(QSTReadSetting(store, kQSTSettingPrefDevice), 0x110001u);
    EXPECT_STREQ(QSTReadSetting(store, kQSTSettingCurDir).CStr(), "/home/u/sets");
}

// Start-up skips gaps; shutdown writes the list from key 0 and leaves later keys alone.
TEST_F(SettingKeysTest, TheRecentListThroughTheDocument) {
    // Key 1 is the gap, and key 10 lies beyond what the reader takes, so two entries remain.
    std::ofstream(m_path) << "[Patches]\nRecentPatch_0=/a.qst\nRecentPatch_2=/c.qst\n"
                             "RecentPatch_10=/beyond.qst\n";
    TvPrefStorage store(m_path.c_str());
    ControllerSettingsModel settings;
    QSTUtilityPatchDocument document(settings);
    document.ReadRecentPatches(store);
    const TvArray<TvStringEx>& recent = document.GetRecentPatches();
    ASSERT_EQ(recent.GetCount(), 2u);
    EXPECT_STREQ(recent[0].CStr(), "/a.qst");
    EXPECT_STREQ(recent[1].CStr(), "/c.qst");
    ASSERT_TRUE(document.WriteRecentPatches(store));
    // The list is now /a.qst, /c.qst. Key 0 keeps its text, and key 1 is new and so goes to the
    // end of the section. Key 2 is not cleared, which leaves /c.qst in the file twice.
    EXPECT_EQ(FileText(), "[Patches]\nRecentPatch_0=/a.qst\nRecentPatch_2=/c.qst\n"
                          "RecentPatch_10=/beyond.qst\nRecentPatch_1=/c.qst\n");
}

} // namespace
