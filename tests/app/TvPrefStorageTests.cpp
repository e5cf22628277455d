/*
 * Exercises the settings store against real files in a temporary folder: how values are read,
 * converted and written, what is kept of a file the user edited, and when a write is refused. Most
 * tests put a file in place, go through the store or the typed accessors on top of it, and then
 * compare the file's bytes, because a value that reads back correctly does not show that the rest
 * survived. Later tests cover files the user may not write, a write that fails half-way, several
 * threads at once and the default paths.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/TvPrefAccessors.h"
#include "app/TvPrefStorage.h"
#include "common/FileText.h"
#include "common/TempFolder.h"
#include "common/UnprivilegedChild.h"

namespace {

namespace fs = std::filesystem;

std::string Str(const TvStringEx& text) {
    return std::string(text.View());
}

// Each test gets its own folder. The settings path lies two folders below it, and those do not
// exist until WriteFile or the store's first write creates them.
class TvPrefStorageTest : public ::testing::Test {
protected:
    void WriteFile(const std::string& text) {
        fs::create_directories(fs::path(m_path).parent_path());
        WriteText(m_path, text);
    }

    // The members build on each other in this order: the folder comes first, then its path, then
    // the file's path.
    const TempFolder m_temp{"tvpref"};
    const std::string m_folder = m_temp.Path();
    std::string m_path = m_folder + "/Tavrin/QST/QST Control.ini";
};

TEST_F(TvPrefStorageTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
    TvPrefStorage store(m_path.c_str());
    // Starts as true, so the false expected below must have been set by the call.
    bool found = true;
    EXPECT_TRUE(GetPrefBool(store, "Device", "PromptIfNoHW", true, &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(GetPrefInt(store, "Device", "PrefDevice", 0x110002, &found), 0x110002u);
    EXPECT_FALSE(found);
    TvStringEx text;
    EXPECT_FALSE(store.ReadString("Device", "Pref_InPort", "none", text));
    EXPECT_EQ(Str(text), "none");

    ASSERT_TRUE(SetPrefInt(store, "Device", "PrefDevice", 0x110002));
    ASSERT_TRUE(SetPrefBool(store, "Dialogs", "StartMsg", false));
    ASSERT_TRUE(SetPrefString(store, "Device", "Pref_InPort", "Dravik MIDI 1"));
    // Integers are stored in decimal: 0x110002 is 1114114. Pref_InPort was written after the
    // Dialogs section existed, yet it joins its own section, and one blank line separates the two.
    EXPECT_EQ(ReadText(m_path), "[Device]\nPrefDevice=1114114\nPref_InPort=Dravik MIDI 1\n\n"
                                "[Dialogs]\nStartMsg=0\n");
    EXPECT_EQ(GetPrefInt(store, "Device", "PrefDevice", 0, &found), 0x110002u);
    EXPECT_TRUE(found);
    EXPECT_FALSE(GetPrefBool(store, "Dialogs", "StartMsg", true, &found));
    EXPECT_TRUE(found);
}

TEST_F(TvPrefStorageTest, BooleanReading) {
    struct Case {
        const char* text;
        bool value;
        bool found;
    };
    // Case matters here: "Yes" and "True" are true, "yes" and "true" are not. Any other text that
    // is present counts as false and as found, and does not fall back to the default. "1 " is true
    // because the trailing blank is not part of the value.
    const Case cases[] = {
        {"Yes", true, true}, {"1", true, true},   {"True", true, true},  {"Y", true, true},
        {"T", true, true},   {"No", false, true}, {"true", false, true}, {"yes", false, true},
        {"0", false, true},  {"2", false, true},  {"x", false, true},    {"1 ", true, true},
        {"", true, false}, // empty: the default
    };
    // One store serves all cases while the file is rewritten beneath it, so each read must reflect
    // what is on disk at that moment.
    TvPrefStorage store(m_path.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(std::string("[Device]\nPromptIfNoHW=") + c.text + "\n");
        // Starts as the opposite of the expected flag, so a call that leaves it untouched fails.
        bool found = !c.found;
        EXPECT_EQ(GetPrefBool(store, "Device", "PromptIfNoHW", true, &found), c.value);
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(TvPrefStorageTest, IntegerReadingAndWriting) {
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    // Decimal reading stops at the first character that is not a digit, so "12abc" gives 12. Text
    // without a usable number gives 0, as does a negative one, and values beyond 32 bits are held
    // at 0xFFFFFFFF.
    const Case cases[] = {
        {"0x110001", 1114113},
        {"1114113", 1114113},
        {"0X1f", 31},
        {"12abc", 12},
        {"abc", 0},
        {"0x", 0},
        {"0xZZ", 0},
        {"-5", 0},
        {"4294967295", 0xFFFFFFFFu},
        {"99999999999", 0xFFFFFFFFu},
        {"0x1FFFFFFFF", 0xFFFFFFFFu},
    };
    TvPrefStorage store(m_path.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(std::string("[Device]\nPrefDevice=") + c.text + "\n");
        // The default of 7 appears in no expected value: once the key has a text, even "abc" gives
        // 0 and not the default.
        EXPECT_EQ(GetPrefInt(store, "Device", "PrefDevice", 7), c.value);
    }
    ASSERT_TRUE(SetPrefInt(store, "Device", "PrefDevice", 0xFFFFFFFFu));
    EXPECT_EQ(ReadText(m_path), "[Device]\nPrefDevice=4294967295\n");
}

TEST_F(TvPrefStorageTest, NamesCompareWithoutCase) {
    WriteFile("; kept comment\n[device]\n  pref_inport = Port A \nOther=1\n\n[Next]\nx=y\n");
    TvPrefStorage store(m_path.c_str());
    TvStringEx text;
    ASSERT_TRUE(store.ReadString("DEVICE", "Pref_InPort", "", text));
    EXPECT_EQ(Str(text), "Port A");
    ASSERT_TRUE(store.WriteString("Device", "PREF_INPORT", "Port B"));
    ASSERT_TRUE(store.WriteString("DEVICE", "New", "n"));
    // A write replaces the whole line, so the key takes the caller's spelling and the blanks
    // around it go, while the section header stays as the user wrote it. The new key lands after
    // the section's last entry, ahead of the blank line.
    EXPECT_EQ(ReadText(m_path),
              "; kept comment\n[device]\nPREF_INPORT=Port B\nOther=1\nNew=n\n\n[Next]\nx=y\n");
}

TEST_F(TvPrefStorageTest, GarbageLinesAreSurvivedAndKept) {
    // The length is given because the text contains a zero byte: 6 characters, the zero and 6 more
    // make 13. Without it the string would end at "binary".
    const std::string binary("binary\0zero=1", 13);
    std::string garbage = "\xEF\xBB\xBFjunk before any section\n[Patches\nRecentPatch_0=/a.qst\n"
                          "\x01\x02\xFF\xFE no equals sign\n=value without key\n[]\n"
                          "[Patches]\r\n" +
                          binary + "\n";
    WriteFile(garbage);
    TvPrefStorage store(m_path.c_str());
    TvStringEx text;
    // "[Patches" without its bracket still names the section; the first one found wins.
    ASSERT_TRUE(store.ReadString("Patches", "RecentPatch_0", "", text));
    EXPECT_EQ(Str(text), "/a.qst");
    EXPECT_FALSE(store.ReadString("Missing", "x", "d", text));
    ASSERT_TRUE(store.WriteString("Patches", "RecentPatch_1", "/b.qst"));
    std::string after = ReadText(m_path);
    // The write added one key, and the lines that make no sense as settings must still be there
    // byte for byte.
    EXPECT_NE(after.find("\x01\x02\xFF\xFE no equals sign"), std::string::npos);
    EXPECT_NE(after.find(binary), std::string::npos);
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(after.rfind("\xEF\xBB\xBF", 0), 0u); // the byte order mark stays in front
    ASSERT_TRUE(store.ReadString("Patches", "RecentPatch_1", "", text));
    EXPECT_EQ(Str(text), "/b.qst");
}

TEST_F(TvPrefStorageTest, RecentListWithAGap) {
    WriteFile("[Patches]\nRecentPatch_0=/a.qst\nRecentPatch_2=/c.qst\n");
    TvPrefStorage store(m_path.c_str());
    std::vector<std::string> recent;
    // Slot 1 is missing, and the reader has to go past it: stopping at the first gap would lose
    // the third file.
    for (int i = 0; i < 10; ++i) {
        TvStringEx key("RecentPatch_"), value;
        key.Append(static_cast<std::uint32_t>(i));
        if (store.ReadString("Patches", key, "", value))
            recent.push_back(Str(value));
    }
    EXPECT_EQ(recent, (std::vector<std::string>{"/a.qst", "/c.qst"}));
    ASSERT_TRUE(store.WriteString("Patches", "RecentPatch_0", "/a.qst"));
    ASSERT_TRUE(store.WriteString("Patches", "RecentPatch_1", "/c.qst"));
    // Closing the gap rewrites slot 0 in place and adds slot 1 at the end of the section, behind
    // slot 2. The order of lines does not matter, since entries are looked up by key.
    EXPECT_EQ(ReadText(m_path), "[Patches]\nRecentPatch_0=/a.qst\nRecentPatch_2=/c.qst\n"
                                "RecentPatch_1=/c.qst\n");
}

TEST_F(TvPrefStorageTest, ValuesRoundTripAndLongOnesAreCut) {
    TvPrefStorage store(m_path.c_str());
    // Each of these could be damaged by trimming, by removing quotes, or by taking a character as
    // ini syntax. They must come back exactly as written.
    const char* values[] = {"  padded  ", "\"quoted\"", "a=b;c", "[not a section]", "\t"};
    for (const char* v : values) {
        SCOPED_TRACE(v);
        ASSERT_TRUE(store.WriteString("FileDialogs", "Cur_Dir", v));
        TvStringEx text;
        ASSERT_TRUE(store.ReadString("FileDialogs", "Cur_Dir", "", text));
        EXPECT_EQ(Str(text), v);
    }
    // The text has 1500 characters, alternating between one byte and two.
    std::string longValue;
    for (int i = 0; i < 1500; ++i)
        longValue += (i % 2) ? "\xC3\xA9" : "a"; // two-byte characters too: cut by character
    ASSERT_TRUE(store.WriteString("FileDialogs", "Cur_Dir", longValue.c_str()));
    TvStringEx text;
    ASSERT_TRUE(store.ReadString("FileDialogs", "Cur_Dir", "", text));
    EXPECT_EQ(text.GetLength(), 1023u);
    // The 1023 characters that are kept start and end with "a": 512 of one byte and 511 of two,
    // 1534 bytes in all. A cut by bytes would give another length and could split a character.
    EXPECT_EQ(Str(text), longValue.substr(0, 512 + 511 * 2));
}

TEST_F(TvPrefStorageTest, RefusesWhatWouldBreakTheFile) {
    TvPrefStorage store(m_path.c_str());
    ASSERT_TRUE(store.WriteString("Device", "Pref_InPort", "ok"));
    const std::string before = ReadText(m_path);
    // A port name with a line break must not be able to add keys or sections.
    EXPECT_FALSE(store.WriteString("Device", "Pref_InPort", "x\n[Device]\nPrefDevice=1"));
    // A closing bracket would end the section name early, an equals sign would move the split
    // between key and value, and an empty key could not be found again.
    EXPECT_FALSE(store.WriteString("Dev]ice", "k", "v"));
    EXPECT_FALSE(store.WriteString("Device", "k=v", "v"));
    EXPECT_FALSE(store.WriteString("Device", "", "v"));
    EXPECT_EQ(ReadText(m_path), before);

    // One byte over the limit is enough for the file to be refused. Writing must then be refused
    // too, because a rewrite would replace contents that the store never took in.
    std::string huge(TvPrefStorage::kMaxFileBytes + 1, 'x');
    WriteText(m_path, huge);
    TvStringEx text;
    EXPECT_FALSE(store.ReadString("Device", "Pref_InPort", "d", text));
    EXPECT_FALSE(store.WriteString("Device", "Pref_InPort", "ok")); // never overwritten
    EXPECT_EQ(fs::file_size(m_path), huge.size());
}

// Counts the store's notices and keeps the last one.
struct NoticeLog {
    // The handler keeps a pointer to this log, so the log must neither move nor go away while the
    // store can still report.
    void Attach(TvPrefStorage& store) {
        store.SetNoticeHandler([this](const TvStringEx& text) {
            ++count;
            last = Str(text);
        });
    }
    int count = 0;
    std::string last;
};

TEST_F(TvPrefStorageTest, OversizedFileIsIgnoredAndSaidOnce) {
    TvPrefStorage store(m_path.c_str());
    NoticeLog notices;
    notices.Attach(store);
    // The file holds nothing but line breaks, so its size is the only reason to refuse it.
    WriteFile(std::string(TvPrefStorage::kMaxFileBytes + 1, '\n'));
    TvStringEx text;
    EXPECT_FALSE(store.ReadString("Device", "Pref_InPort", "d", text));
    EXPECT_FALSE(store.ReadString("Device", "Pref_OutPort", "d", text));
    EXPECT_FALSE(store.WriteString("Device", "Pref_InPort", "ok"));
    // Two reads and one write ran into the same file, but the user is told once.
    EXPECT_EQ(notices.count, 1);
    EXPECT_NE(notices.last.find(m_path), std::string::npos) << notices.last;
    EXPECT_NE(notices.last.find("ignored"), std::string::npos) << notices.last;
}

// A read-only settings file is the user's wish: read it, never write it, and say so once.
TEST_F(TvPrefStorageTest, ReadOnlyFileIsReadAndNeverWritten) {
    WriteFile("[Device]\nPref_InPort=Mine\n");
    chmod(m_path.c_str(), 0444);
    // Taken after the chmod, to show later that the store did not change the permissions to get
    // its write through.
    const auto mode = fs::status(m_path).permissions();
    TvPrefStorage store(m_path.c_str());
    NoticeLog notices;
    notices.Attach(store);
    TvStringEx text;
    EXPECT_TRUE(store.ReadString("Device", "Pref_InPort", "", text));
    EXPECT_EQ(Str(text), "Mine");
    EXPECT_FALSE(SetPrefString(store, "Device", "Pref_InPort", "Other"));
    EXPECT_FALSE(SetPrefBool(store, "Dialogs", "StartMsg", false));
    EXPECT_EQ(ReadText(m_path), "[Device]\nPref_InPort=Mine\n");
    EXPECT_EQ(fs::status(m_path).permissions(), mode);
    // Both refused writes share one notice, though they concern different sections.
    EXPECT_EQ(notices.count, 1);
    EXPECT_NE(notices.last.find("read-only"), std::string::npos) << notices.last;
}

// Another user's settings file in a folder this user may write to: renaming over it would
// work, but the file is not this user's to write.
TEST_F(TvPrefStorageTest, FileThisUserMayNotWriteIsLeftAlone) {
    const UnprivilegedUser user = UnprivilegedChildUser();
    // Only root can create a file that belongs to someone other than the user doing the writing.
    if (user.uid == geteuid())
        GTEST_SKIP() << "needs root to make a file of another user";
    WriteFile("[Device]\nPref_InPort=Root's\n");
    // The folders are opened to everyone, so only the file's own owner and mode stand in the way.
    // Replacing it by a rename would otherwise succeed and hide the case under test.
    for (const fs::path& dir : {fs::path(m_folder), fs::path(m_path).parent_path().parent_path(),
                                fs::path(m_path).parent_path()})
        fs::permissions(dir, fs::perms::all);
    // The callback's result carries the whole verdict: 100 means the file could not be read, 101
    // that a write was accepted, and anything else is the number of notices.
    const int notices = RunUnprivileged([&] {
        TvPrefStorage store(m_path.c_str());
        int count = 0;
        store.SetNoticeHandler([&count](const TvStringEx&) { ++count; });
        TvStringEx text;
        if (!store.ReadString("Device", "Pref_InPort", "", text) || Str(text) != "Root's")
            return 100;
        if (store.WriteString("Device", "Pref_InPort", "Nobody's") ||
            store.WriteString("Device", "Pref_OutPort", "x"))
            return 101;
        return count;
    });
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(ReadText(m_path), "[Device]\nPref_InPort=Root's\n");
    EXPECT_EQ(fs::status(m_path).permissions() & fs::perms::owner_write, fs::perms::owner_write);
    struct stat info {};
    ASSERT_EQ(stat(m_path.c_str(), &info), 0);
    // A file replaced through a rename would now belong to the other user, even if its text were
    // the same.
    EXPECT_EQ(info.st_uid, 0u);
}

TEST_F(TvPrefStorageTest, InterruptedWriteLeavesTheOldFile) {
    TvPrefStorage store(m_path.c_str());
    ASSERT_TRUE(store.WriteString("Device", "Pref_InPort", "kept"));
    const std::string before = ReadText(m_path);
    // The size limit applies to a whole process, so it is set in a child and leaves the test
    // program alone.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The new file cannot grow past 64 bytes: its write fails half-way.
        signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ would by default end the process at the limit. With the signal ignored, the
        // write call returns an error that the store has to handle.
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool written = store.WriteString("Device", "Pref_OutPort", std::string(500, 'y').c_str());
        // _exit skips the destructors and the test framework's shutdown, so the child does not
        // remove the folder the parent still needs. Status 0 means that the write was refused.
        _exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
    EXPECT_EQ(ReadText(m_path), before);
    // The listing shows that the failed attempt left no partial file beside the settings.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(fs::path(m_path).parent_path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"QST Control.ini"});
}

TEST_F(TvPrefStorageTest, WritesFromSeveralThreadsAllLand) {
    TvPrefStorage store(m_path.c_str());
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            for (std::uint32_t i = 0; i < 10; ++i) {
                TvStringEx key("K");
                // Gives every thread its own range of keys, K0 to K9, K100 to K109 and so on up to
                // K309, so no thread overwrites another's value by design.
                key.Append(t * 100 + i);
                EXPECT_TRUE(SetPrefInt(store, "Threads", key, i));
            }
        });
    }
    // All writers must be done before the values are read back. Each write changes a file they
    // share, so a key could be lost if two threads both started from the same old contents.
    for (auto& thread : threads)
        thread.join();
    for (std::uint32_t t = 0; t < 4; ++t) {
        for (std::uint32_t i = 0; i < 10; ++i) {
            TvStringEx key("K");
            key.Append(t * 100 + i);
            // The default of 99 lies outside the written values 0 to 9, so a lost key cannot pass
            // for a stored one.
            EXPECT_EQ(GetPrefInt(store, "Threads", key, 99), i);
        }
    }
}

TEST_F(TvPrefStorageTest, DefaultAndProgramPaths) {
    std::string config = m_folder + "/config";
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    TvStringEx path;
    ASSERT_EQ(TvPrefStorage::GetProgramSettingsPath(path), kTvOK);
    EXPECT_EQ(Str(path), config + "/Tavrin/QST/QST Control.ini");
    // Asking for the path also creates the folders that lead to it.
    EXPECT_TRUE(fs::is_directory(config + "/Tavrin/QST"));
    TvPrefStorage byDefault("");
    // On Linux this link names the running program. A store created with an empty path takes its
    // file name from there and sits directly in the Tavrin folder, not in QST.
    std::string exe = fs::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(Str(byDefault.GetPath()), config + "/Tavrin/" + exe + ".ini");
    // old serves only as a flag here. The text to restore comes from the copy, and a variable that
    // was not set is removed again.
    old ? setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

} // namespace
