// qstctl run the way a hostile or unlucky user runs it: as an unprivileged user without a usable
// home folder, on files that are not patches, with paths and bytes no terminal should see.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/FileText.h"
#include "common/QstctlProcess.h"
#include "common/TempFolder.h"
#include "common/UnprivilegedChild.h"

namespace {

namespace fs = std::filesystem;

using Result = QstctlResult;

// Strict UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool IsValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80   ? 1
                              : c < 0xC2 ? 0
                              : c < 0xE0 ? 2
                              : c < 0xF0 ? 3
                              : c < 0xF5 ? 4
                                         : 0;
        if (n == 0 || i + n > text.size())
            return false;
        std::uint32_t value = n == 1 ? c : c & (0xFF >> (n + 1));
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            value = value << 6 | (b & 0x3F);
        }
        if ((n == 3 && (value < 0x800 || (value >= 0xD800 && value < 0xE000))) ||
            (n == 4 && (value < 0x10000 || value > 0x10FFFF)))
            return false;
        i += n;
    }
    return true;
}

// A recursive-descent check of the JSON grammar (RFC 8259), enough to judge qstctl's output.
class JsonChecker {
public:
    static bool IsValid(const std::string& text) {
        JsonChecker c(text);
        return c.Value() && (c.SkipBlanks(), c.m_at == text.size());
    }

private:
    explicit JsonChecker(const std::string& text) : m_text(text) {}
    void SkipBlanks() {
        while (m_at < m_text.size() &&
               std::string(" \t\r\n").find(m_text[m_at]) != std::string::npos)
            ++m_at;
    }
    bool Eat(char c) {
        SkipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool Word(const char* word) {
        const std::string w(word);
        if (m_text.compare(m_at, w.size(), w) != 0)
            return false;
        m_at += w.size();
        return true;
    }
    bool String() {
        if (!Eat('"'))
            return false;
        while (m_at < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_at++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            if (m_at >= m_text.size())
                return false;
            const char e = m_text[m_at++];
            if (e == 'u') {
                for (int i = 0; i < 4; ++i)
                    if (m_at >= m_text.size() ||
                        !std::isxdigit(static_cast<unsigned char>(m_text[m_at++])))
                        return false;
            } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                return false;
            }
        }
        return false;
    }
    bool Number() {
        const std::size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-')
            ++m_at;
        while (m_at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
        return m_at > start && std::isdigit(static_cast<unsigned char>(m_text[m_at - 1]));
    }
    template <class Item> bool List(char close, Item item) {
        if (Eat(close))
            return true;
        do {
            if (!item())
                return false;
        } while (Eat(','));
        return Eat(close);
    }
    bool Value() {
        SkipBlanks();
        if (m_at >= m_text.size())
            return false;
        switch (m_text[m_at]) {
        case '{':
            ++m_at;
            return List('}', [this] { return String() && Eat(':') && Value(); });
        case '[':
            ++m_at;
            return List(']', [this] { return Value(); });
        case '"':
            return String();
        case 't':
            return Word("true");
        case 'f':
            return Word("false");
        case 'n':
            return Word("null");
        default:
            return Number();
        }
    }

    const std::string& m_text;
    std::size_t m_at = 0;
};

// Nothing in the text acts on a terminal: no control bytes but line feeds, and valid UTF-8.
bool IsSafeForATerminal(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F)
            return false;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return false; // a C1 control
    }
    return IsValidUtf8(text);
}

class QstctlHostileTest : public testing::Test {
protected:
    // The unprivileged child writes its output here too.
    void SetUp() override { fs::permissions(m_dir, fs::perms::all); }

    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    // Runs qstctl as the test's own user.
    Result RunQstctl(const std::vector<std::string>& args) { return RunQstctlAs(false, args, {}); }

    // Runs qstctl in an unprivileged child with the environment changed by `env` (an empty
    // value removes the variable).
    Result RunUnprivilegedQstctl(const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& env) {
        return RunQstctlAs(true, args, env);
    }

    // prepare runs in the child before qstctl starts (limits, mounts); false ends the child.
    Result RunQstctlAs(bool unprivileged, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env,
                       const std::function<bool()>& prepare = {}) {
        QstctlRun run;
        run.folder = m_dir.string();
        run.environment = env;
        run.prepare = prepare;
        run.unprivileged = unprivileged;
        return ::RunQstctl(run, args);
    }

    // A patch made by the simulated controller, with some bytes replaced.
    std::string MakePatch(const std::string& name, const std::map<std::size_t, char>& bytes) {
        const std::string path = PathOf(name);
        const Result dump = RunQstctl({"--simulate=dravik", "dump", "-o", path});
        EXPECT_EQ(dump.code, 0) << dump.err;
        std::string patch = ReadText(path);
        for (const auto& [at, value] : bytes)
            patch[at] = value;
        WriteText(path, patch);
        return path;
    }

    const TempFolder m_temp{"qstctl-hostile"};
    const fs::path m_dir = m_temp.Path();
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

// Version letters from the file and a file name that is no UTF-8 reach the terminal escaped, and
// the JSON output stays valid JSON in valid UTF-8.
TEST_F(QstctlHostileTest, ShowEscapesWhatTheFileAndItsNameCarry) {
    // Device version letter (offset 11) ESC, program version letter (offset 12) 0x93.
    const std::string plain = MakePatch("versions.qst", {{11, '\x1B'}, {12, '\x93'}});
    const std::string odd = PathOf("name\xFF\x07\xC2\x9B[31m.qst");
    fs::copy_file(plain, odd);
    for (const std::string& path : {plain, odd}) {
        SCOPED_TRACE(path);
        const Result text = RunQstctl({"show", path});
        ASSERT_EQ(text.code, 0) << text.err;
        EXPECT_TRUE(IsSafeForATerminal(text.out)) << text.out;
        EXPECT_NE(text.out.find("\\x1B"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("\\x93"), std::string::npos) << text.out;

        const Result json = RunQstctl({"show", path, "--json"});
        ASSERT_EQ(json.code, 0) << json.err;
        EXPECT_TRUE(IsValidUtf8(json.out)) << json.out;
        EXPECT_TRUE(JsonChecker::IsValid(json.out)) << json.out;
    }
    const Result named = RunQstctl({"show", odd});
    EXPECT_NE(named.out.find("name\\xFF\\x07\\xC2\\x9B[31m.qst: "), std::string::npos) << named.out;
    const Result missing = RunQstctl({"show", PathOf("gone\x1B[2J.qst")});
    EXPECT_NE(missing.code, 0);
    EXPECT_TRUE(IsSafeForATerminal(missing.err)) << missing.err;
}

// Every save failure says why, in the one line qstctl prints for it.
TEST_F(QstctlHostileTest, SaveFailuresNameTheirCause) {
    fs::create_directory(PathOf("folder.qst"));
    const std::string readOnly = MakePatch("read-only.qst", {});
    chmod(readOnly.c_str(), 0444);
    const std::string kSaveFailed = "There was an error saving the patch file. ";
    struct Case {
        const char* name;
        std::string target;
        bool unprivileged;
        std::function<bool()> prepare;
        const char* cause;
    };
    const Case cases[] = {
        {"folder missing", PathOf("gone/x.qst"), false, {}, "The folder does not exist."},
        {"a folder", PathOf("folder.qst"), false, {}, "It is a folder, not a file."},
        {"no permission", readOnly, true, {}, "Permission was denied."},
        {"file size limit", PathOf("limited.qst"), false,
         [] {
             // Short of a patch's 218 bytes, room for the message on standard error.
             const rlimit limit{200, 200};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         "The file is too large."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unprivileged && geteuid() == 0 && chown(readOnly.c_str(), 65534, 65534) != 0)
            continue;
        const Result r = RunQstctlAs(c.unprivileged, {"--simulate=dravik", "dump", "-o", c.target},
                                     {}, c.prepare);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(r.err, "qstctl: " + c.target + ": " + kSaveFailed + c.cause + "\n");
    }
}

// In a mount namespace of its own, a file system too small for a patch.
TEST_F(QstctlHostileTest, AFullDiskIsSaidToBeFull) {
    const std::string small = PathOf("small");
    fs::create_directory(small);
    const Result r =
        RunQstctlAs(false, {"--simulate=dravik", "dump", "-o", small + "/x.qst"}, {}, [&] {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4k") != 0)
                return false;
            std::ofstream(small + "/filler", std::ios::binary) << std::string(4096, 'f');
            return true;
        });
    if (r.code == 77)
        GTEST_SKIP() << "no private mounts on this machine";
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err, "qstctl: " + small +
                         "/x.qst: There was an error saving the patch file. "
                         "The disk is full.\n");
}

// A folder or a loop of links is said to be what it is, not missing.
TEST_F(QstctlHostileTest, ShowSaysWhatAPathThatIsNoPatchIs) {
    fs::create_directory(PathOf("folder.qst"));
    fs::create_symlink("loop-b.qst", PathOf("loop-a.qst"));
    fs::create_symlink("loop-a.qst", PathOf("loop-b.qst"));
    const std::string kOpenFailed = "There was an error opening the patch file. ";
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {PathOf("folder.qst"), kOpenFailed + "It is a folder, not a file."},
        {PathOf("loop-a.qst"), kOpenFailed + "Its symbolic links lead round in a circle."},
        {PathOf("none.qst"), "The path file you are attempting to open does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Result r = RunQstctl({"show", c.path});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "qstctl: " + c.path + ": " + c.says + "\n");
    }
}

} // namespace
