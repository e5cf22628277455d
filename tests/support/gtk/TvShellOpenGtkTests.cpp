// Documents and web pages through GTK and GIO, on an X server of the test's own: a desktop
// entry of the test's (a script that writes down what it was given) is the user's program for
// PDF files and web addresses, so every call really goes through the desktop's lookup and
// launch.
#include "support/gtk/TvShellOpenGtk.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "common/PrivateXServer.h"
#include "common/TempFolder.h"
#include "common/WaitUntil.h"

namespace {

namespace fs = std::filesystem;

PrivateXServer g_server;

class ShellOpenGtkTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_temp = std::make_unique<TempFolder>("qst-shellopen");
        s_home = s_temp->Path();
        fs::create_directories(s_home + "/data/applications");
        fs::create_directories(s_home + "/config");
        const std::string script = s_home + "/recorder.sh";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << s_home << "/opened\n";
        chmod(script.c_str(), 0755);
        std::ofstream(s_home + "/data/applications/qst-recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script
            << " %U\nMimeType=application/pdf;x-scheme-handler/https;\n";
        std::ofstream(s_home + "/config/mimeapps.list")
            << "[Default Applications]\napplication/pdf=qst-recorder.desktop\n"
               "x-scheme-handler/https=qst-recorder.desktop\n";
        // Before GIO first looks at the desktop's programs.
        setenv("XDG_DATA_HOME", (s_home + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (s_home + "/config").c_str(), 1);
        s_ready = g_server.Start() && gtk_init_check(nullptr, nullptr);
        TvShellOpenInstallGtk();
    }
    static void TearDownTestSuite() {
        TvShellOpenInstall(nullptr);
        s_temp.reset();
    }
    void SetUp() override {
        if (!s_ready)
            GTEST_SKIP() << "no X server for the test";
        fs::remove(s_home + "/opened");
    }

    // What the recorder was given, once it ran (it is started in the background).
    static std::string Opened() {
        std::string line;
        const bool ran = WaitUntil([&] {
            std::ifstream in(s_home + "/opened");
            return static_cast<bool>(std::getline(in, line));
        });
        return ran ? line : "(nothing)";
    }
    static std::string Document(const char* name) {
        const std::string path = s_home + "/" + name;
        std::ofstream(path) << "%PDF-1.4\n";
        return path;
    }

    static inline std::unique_ptr<TempFolder> s_temp;
    static inline std::string s_home;
    static inline bool s_ready = false;
};

TEST_F(ShellOpenGtkTest, ADocumentOpensWithTheUsersProgramForItsKind) {
    const std::string pdf = Document("QST Control User Manual.pdf");
    EXPECT_EQ(OpenDocument(TvStringEx(pdf.c_str())), kTvOK);
    // GIO hands a local file to a program as its path.
    EXPECT_EQ(Opened(), pdf);
}

TEST_F(ShellOpenGtkTest, ANamedSectionOfADocumentReachesItsProgram) {
    const std::string pdf = Document("manual.pdf");
    EXPECT_TRUE(OpenWebPage(TvFileURI(TvStringEx(pdf.c_str())).Append("#troubleshooting")));
    EXPECT_EQ(Opened(), "file://" + s_home + "/manual.pdf#troubleshooting");
}

TEST_F(ShellOpenGtkTest, AWebAddressOpensInTheUsersBrowser) {
    EXPECT_TRUE(OpenWebPage(TvStringEx("https://support.example.invalid/qst?a=1")));
    EXPECT_EQ(Opened(), "https://support.example.invalid/qst?a=1");
}

TEST_F(ShellOpenGtkTest, FailuresSayWhy) {
    EXPECT_EQ(OpenDocument(TvStringEx((s_home + "/missing.pdf").c_str())), kTvErrNotFound);
    // No program of the desktop's is registered for this kind.
    const std::string odd = s_home + "/patch.qst-unknown";
    std::ofstream(odd) << "\x01\x02";
    EXPECT_EQ(OpenDocument(TvStringEx(odd.c_str())), kTvErrAccessDenied);
    EXPECT_FALSE(OpenWebPage(TvStringEx(("file://" + s_home + "/gone.pdf#x").c_str())));
    EXPECT_FALSE(OpenWebPage(TvStringEx()));
    if (geteuid() != 0) {
        const std::string locked = Document("locked.pdf");
        chmod(locked.c_str(), 0);
        EXPECT_EQ(OpenDocument(TvStringEx(locked.c_str())), kTvErrAccessDenied);
    }
}

} // namespace
