// qstctl run the way a hostile or unlucky user runs it: as an unprivileged user without a usable
// home folder, on files that are not patches, with paths and bytes no terminal should see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/UnprivilegedChild.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class QstctlHostileTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("qstctl-hostile-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // The unprivileged child writes its output here too.
        fs::permissions(m_dir, fs::perms::all);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    // Runs qstctl in an unprivileged child with the environment changed by `env` (an empty
    // value removes the variable).
    Result RunUnprivilegedQstctl(const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& env) {
        const std::string binary = std::string(QST_BINARY_DIR) + "/tools/qstctl";
        const std::string outPath = PathOf("stdout.txt"), errPath = PathOf("stderr.txt");
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        Result r;
        r.code = RunUnprivileged([&] {
            for (const auto& [name, value] : env)
                value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execve(binary.c_str(), argv.data(), environ);
            return 127;
        });
        close(out);
        close(err);
        r.out = ReadText(outPath);
        r.err = ReadText(errPath);
        return r;
    }

    fs::path m_dir;
};

// The settings folder cannot be made, so the MIDI system is chosen without the settings file.
TEST_F(QstctlHostileTest, NoUsableHomeFolderStillChoosesAMIDISystem) {
    const Result r =
        RunUnprivilegedQstctl({"ports"}, {{"HOME", "/nonexistent"}, {"XDG_CONFIG_HOME", ""}});
    ASSERT_NE(r.code, -1) << r.err;
    EXPECT_TRUE(r.code == 0 || r.code == 1) << r.code << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    if (r.code == 1) {
        EXPECT_NE(r.err.find("ALSA"), std::string::npos) << r.err;
    }
}

} // namespace
