// Help and Online Support: what is handed to the desktop, and the message when it cannot open.
#include "app/QSTUtilityHelp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/IQSTUtilityMainWindow.h"
#include "app/QSTUtilitySettingKeys.h"
#include "app/TvPrefStorage.h"
#include "app/support/FakeProgramWindow.h"
#include "common/TempFolder.h"
#include "support/TvFileSystem.h"
#include "support/TvFourCC.h"
#include "support/TvShellOpen.h"

namespace {

namespace fs = std::filesystem;

// Tests opening the manual and the support page without starting a desktop program. The fixture
// installs an opener that records each URI and returns a status the test chooses, and it moves the
// all-users data folder into a temporary one where the manual can be present or absent. Messages
// to the user collect in the fake window, so a test compares three things: the returned result,
// the URIs handed over and the message codes.
class RecordingOpener : public ITvShellOpener {
public:
    // The URI is recorded before the answer is given, so an opening that fails still shows up in
    // the list.
    TvStatus OpenURI(const char* uri) override {
        opened.emplace_back(uri);
        return answer;
    }
    std::vector<std::string> opened;
    TvStatus answer = kTvOK;
};

class HelpTest : public testing::Test {
protected:
    HelpTest() {
        m_window.onMessage = CheckMessage;
        TvFileSystem::Get().SetAllUsersDataFolder(TvStringEx(m_data.c_str()));
        TvShellOpenInstall(&m_opener);
        m_manual = m_data + "/Tavrin/QST/Help/QST Control User Manual.pdf";
    }
    // The destructor body runs before the members are destroyed, so the installed pointer is
    // withdrawn while m_opener still exists. The data folder is reset as well, because both
    // settings reach beyond this fixture.
    ~HelpTest() override {
        TvShellOpenInstall(nullptr);
        TvFileSystem::Get().SetAllUsersDataFolder(TvStringEx());
    }
    // The temporary stream closes at the end of its statement, so the file is complete on return.
    // A test that does not call this has no manual.
    void InstallManual() {
        fs::create_directories(fs::path(m_manual).parent_path());
        std::ofstream(m_manual) << "%PDF-1.4\n";
    }
    // Only the blanks of the file name are written as %20. The folder goes in as it is, so the
    // comparison needs a temporary path without characters that a URI escapes.
    std::string ManualURI() const {
        return "file://" + m_data + "/Tavrin/QST/Help/QST%20Control%20User%20Manual.pdf";
    }

    // m_data is initialised from m_temp and must stay declared after it, since members are built
    // in the order of declaration.
    const TempFolder m_temp{"qst-help"};
    const std::string m_data = m_temp.Path();
    std::string m_manual;
    RecordingOpener m_opener;
    // Every box of help and the support page is a warning of the group 'DIAL'.
    static void CheckMessage(const FakeProgramWindow::Message& m) {
        EXPECT_EQ(m.group, TvFourCC("DIAL"));
        EXPECT_EQ(m.icon, IQSTUtilityMainWindow::Icon::kWarning);
    }
    FakeProgramWindow m_window;
};

TEST_F(HelpTest, TheManualOpensFromTheDataFolder) {
    InstallManual();
    EXPECT_EQ(QSTUtilityOpenHelp(&m_window), kTvOK);
    EXPECT_EQ(m_opener.opened, std::vector<std::string>{ManualURI()});
    EXPECT_TRUE(m_window.MessageEntries().empty());
}

// The two failures differ in how far they get. Without the file the opener is not called and the
// result is kTvErrNotFound; with it, the opener's own status comes back. The user sees the same
// HLPe message for both.
TEST_F(HelpTest, AMissingManualOrNoProgramForItSaysSo) {
    EXPECT_EQ(QSTUtilityOpenHelp(&m_window), kTvErrNotFound);
    EXPECT_TRUE(m_opener.opened.empty());
    InstallManual();
    m_opener.answer = kTvErrAccessDenied;
    EXPECT_EQ(QSTUtilityOpenHelp(&m_window), kTvErrAccessDenied);
    EXPECT_EQ(m_window.MessageEntries(),
              (std::vector<std::uint32_t>{TvFourCC("HLPe"), TvFourCC("HLPe")}));
    EXPECT_EQ(m_window.messages[0].text, "Could not open help file.");
    // Without a window nothing is shown, and nothing goes wrong.
    EXPECT_EQ(QSTUtilityOpenHelp(nullptr), kTvErrAccessDenied);
}

TEST_F(HelpTest, OnlineSupportOpensTheTroubleshootingChapterOrTheSetAddress) {
    // The settings file lies in the fresh temporary folder, so the first call finds no address
    // stored and falls back to the manual's chapter.
    TvPrefStorage settings((m_data + "/QST Control.ini").c_str());
    InstallManual();
    EXPECT_TRUE(QSTUtilityOpenSupportPage(settings, &m_window));
    ASSERT_TRUE(QSTWriteSetting(settings, kQSTSettingSupportPage,
                                TvStringEx("https://support.example.invalid/qst")));
    EXPECT_TRUE(QSTUtilityOpenSupportPage(settings, &m_window));
    EXPECT_EQ(m_opener.opened, (std::vector<std::string>{ManualURI() + "#troubleshooting",
                                                         "https://support.example.invalid/qst"}));
    EXPECT_TRUE(m_window.MessageEntries().empty());

    // The stored web address is still acceptable here, so the failure comes from the opener and
    // gives WEBe. An address refused before it reaches the opener gives WEBa, as the next test
    // shows.
    m_opener.answer = kTvErrAccessDenied;
    EXPECT_FALSE(QSTUtilityOpenSupportPage(settings, &m_window));
    EXPECT_EQ(m_window.MessageEntries(), std::vector<std::uint32_t>{TvFourCC("WEBe")});
}

// The setting is outside input: only web pages and the manual's own file may be handed to the
// desktop, which would run or open anything else its handlers take.
TEST_F(HelpTest, TheSupportPageOpensOnlyWebPagesAndTheManual) {
    TvPrefStorage settings((m_data + "/QST Control.ini").c_str());
    InstallManual();
    struct Case {
        const char* name;
        std::string address;
        bool opens;
    };
    const Case cases[] = {
        {"https", "https://support.example.invalid/qst?x=1#top", true},
        {"http in capitals", "HTTP://SUPPORT.EXAMPLE.INVALID/", true},
        {"the manual's chapter", ManualURI() + "#troubleshooting", true},
        {"the manual", ManualURI(), true},
        {"javascript", "javascript:alert(1)", false},
        {"another file", "file:///etc/shadow", false},
        {"a file beside the manual", ManualURI() + ".sh", false},
        {"out of the manual's folder", ManualURI() + "/../../../../etc/shadow", false},
        {"a chapter that is more", ManualURI() + "#x/../../y", false},
        {"a share", "smb://server/share", false},
        {"ftp", "ftp://example.invalid/", false},
        {"data", "data:text/html,<script>alert(1)</script>", false},
        {"a mail", "mailto:help@example.invalid", false},
        {"a command-line option", "--help", false},
        {"no host", "https:///etc/shadow", false},
        {"only the scheme", "https://", false},
        {"a blank in it", "https://example.invalid/a b", false},
        {"a tab", "https://example.invalid/\tfile:///etc/shadow", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so what the case before left behind must go before anything
        // is counted.
        m_opener.opened.clear();
        m_window.messages.clear();
        ASSERT_TRUE(
            QSTWriteSetting(settings, kQSTSettingSupportPage, TvStringEx(c.address.c_str())));
        EXPECT_EQ(QSTUtilityOpenSupportPage(settings, &m_window), c.opens);
        // The opener would answer kTvOK, so an empty list shows that the address was refused
        // before the handover.
        EXPECT_EQ(m_opener.opened.size(), c.opens ? 1u : 0u);
        if (!c.opens) {
            ASSERT_EQ(m_window.MessageEntries(), std::vector<std::uint32_t>{TvFourCC("WEBa")});
            EXPECT_NE(m_window.messages.back().text.find("SupportPage"), std::string::npos)
                << "the message names the setting";
        }
    }
}

} // namespace
