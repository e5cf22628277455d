/*
 * Tests the manager that looks up user-visible texts by a group code and an entry code. The
 * fixture installs the XML parser, writes small string files into a temporary folder and has a
 * manager collect them with AddFolder and read them with Load; GetString then returns the text or
 * the caller's default. The tests settle which text wins between versions and languages, and how
 * encoded, damaged or overlong content is handled. Parsing of codes, bracket formatting and
 * unscrambling are checked without files.
 */
#include "support/TvStringManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/TempFolder.h"
#include "support/TvFourCC.h"
#include "support/TvUtf8.h"
#include "support/expat/TvXMLParserExpat.h"

namespace fs = std::filesystem;

namespace {

const std::uint32_t kDial = TvFourCC("DIAL");
const std::uint32_t kSave = TvFourCC("SAVe");

std::string Str(const TvStringEx& s) {
    return std::string(s.View());
}

// A string file of one group "DIAL" with the given entries (XML attribute text, without the
// element around it).
std::string Box(const std::string& version, const std::vector<std::string>& entries) {
    // Entries are pasted in unescaped. A test can therefore close the entry early and slip in
    // another element, as the unknown element case does.
    std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\n<TvStringBox Name='t' Version='" +
                      version + "'>\n <TvStringGroup ID='DIAL' Name='Dialogs'>\n";
    for (const std::string& e : entries)
        xml += "  <TvStringEntry " + e + "/>\n";
    return xml + " </TvStringGroup>\n</TvStringBox>\n";
}

// The inverse of TvUnscramble, as hexadecimal digit pairs.
std::string Scramble(const std::string& plain, unsigned char key) {
    // Characters at odd positions are mixed with their left neighbour, whose top bit is set first.
    // Those at even positions keep their value at this stage, so the decoder can recover each
    // neighbour before it needs it.
    std::string t = plain;
    for (std::size_t i = 1; i < t.size(); i += 2)
        t[i] = static_cast<char>(plain[i] ^ (plain[i - 1] | 0x80));
    std::string hex;
    // The appended zero comes out as the key itself, so the last byte tells the decoder which key
    // to use. For "x" and key 0x80 the bytes are 0x78 ^ 0x80 = F8 and then 80, written as "f880".
    for (char c : t + static_cast<char>(0)) {
        const auto b = static_cast<unsigned char>(c == 0 ? key : c ^ key);
        EXPECT_NE(b, 0) << "a zero byte would end the scrambled text";
        static const char kDigits[] = "0123456789abcdef";
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

class StringFiles : public ::testing::Test {
protected:
    // Runs before each test of the fixture, as Load needs a parser to read the files.
    void SetUp() override { TvXMLParserExpat::Install(); }

    TvStringEx Write(const std::string& name, const std::string& content) {
        const fs::path path = m_folder / name;
        // Creates missing parents, which allows names such as "sub/c.lang" and brings the folder
        // back after a test has removed it.
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the path is returned. Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << content;
        return TvStringEx(path.c_str());
    }

    // A manager for language that loads the files of the folder.
    std::unique_ptr<TvStringManager> LoadFolder(const char* language = "eng") {
        auto manager = std::make_unique<TvStringManager>(TvStringEx(language));
        // These are EXPECT checks because the fatal ASSERT forms work only in functions that
        // return void.
        EXPECT_EQ(manager->AddFolder(TvStringEx(m_folder.c_str())), kTvOK);
        EXPECT_EQ(manager->Load(), kTvOK);
        return manager;
    }

    const TempFolder m_temp{"qst-strings"};
    // Must stay declared after m_temp: members are initialised in order of declaration, and this
    // one reads the other.
    const fs::path m_folder = m_temp.Path();
};

TEST(TvStringManager, ParseID) {
    struct Case {
        const char* text;
        std::uint32_t code;
    };
    // Numbers are tried before four-character codes, so "1234" is decimal 1234. "0X1G" fails as
    // hexadecimal but has four characters, which gives their bytes 30 58 31 47. Text that is
    // neither, or a number beyond 32 bits, gives 0.
    const Case kCases[] = {
        {"SAVe", 0x53415665}, {"1234", 1234},
        {"0x1F", 31},         {"0X1F", 31},
        {"ABC", 0},           {"0x", 0},
        {"0x1f", 31},         {"0x123456789", 0},
        {"0X1G", 0x30583147}, {"CC__", 0x43435F5F},
        {"12", 12},           {"TAP_", 0x5441505F},
        {"\xC3\xA9t", 0},     {"", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseID(TvStringEx(c.text)), c.code);
    }
}

TEST(TvStringManager, LanguageCodes) {
    // Three letters are packed with the first one highest: 65, 6E and 67 for "eng". Another length
    // gives 0, and a manager created with such a name uses English.
    EXPECT_EQ(TvPackLanguage("eng"), 0x656E67u);
    EXPECT_EQ(TvPackLanguage("deu"), 0x646575u);
    EXPECT_EQ(TvPackLanguage("en"), 0u);
    EXPECT_EQ(TvStringManager(TvStringEx("")).GetLanguage(), kTvLanguageEnglish);
    EXPECT_EQ(TvStringManager(TvStringEx("english")).GetLanguage(), kTvLanguageEnglish);
    EXPECT_EQ(TvStringManager(TvStringEx("fra")).GetLanguage(), TvPackLanguage("fra"));
}

TEST(TvStringManager, FormattedString) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<const char*> arguments;
        const char* result;
    };
    // Arguments count from 1, so [0] inserts nothing, like a number past the end or a word.
    // Doubled brackets stand for literal ones. Inserted text is not searched again: "[1][2]" with
    // "[2]" and "y" gives "[2]y", not "yy".
    const Case kCases[] = {
        {"one argument", "Version: [1]", {"1.30"}, "Version: 1.30"},
        {"argument past the count", "a[2]b", {"x"}, "ab"},
        {"argument 0", "[0]", {"x"}, ""},
        {"not a number", "[x]y", {"x"}, "y"},
        {"doubled brackets", "[[1]]", {"x"}, "[1]"},
        {"stray closing bracket", "a]b", {}, "ab"},
        {"closing bracket at the end", "ab]", {}, "ab"},
        {"opening bracket at the end", "ab[", {}, "ab"},
        {"unclosed keeps the rest", "a [1 and [2", {"x"}, "a [1 and [2"},
        {"inserted text is not scanned", "[1][2]", {"[2]", "y"}, "[2]y"},
        {"line feed argument", "one[1]two", {"\n"}, "one\ntwo"},
        {"multi-byte text",
         "\xC3\xA9[1]\xC3\xA9",
         {"\xE2\x82\xAC"},
         "\xC3\xA9\xE2\x82\xAC\xC3\xA9"},
    };
    // No files are loaded, so the lookup fails and the default passed in is the text that gets
    // formatted.
    TvStringManager manager;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TvArray<TvStringEx> arguments;
        for (const char* a : c.arguments)
            arguments.Add(TvStringEx(a));
        EXPECT_EQ(Str(manager.GetFormattedString(kDial, kSave, arguments, c.text)), c.result);
    }
}

TEST_F(StringFiles, HigherVersionWinsWhateverTheOrder) {
    // The walk reports names in order, so each case puts the higher version first once.
    Write("a.lang", Box("1.10", {"ID='SAVe' eng='new'"}));
    Write("b.lang", Box("1.00", {"ID='SAVe' eng='old'", "ID='OPNe' eng='only old'"}));
    Write("sub/c.lang", Box("1.05", {"ID='OPNe' eng=''"}));
    EXPECT_EQ(Str(LoadFolder()->GetString(kDial, kSave, "default")), "new");

    fs::remove_all(m_folder);
    // The same two versions again, now with the lower one first in name order. "new" must win here
    // too, while OPNe, absent from the higher version, keeps its older text.
    Write("a.lang", Box("1.00", {"ID='SAVe' eng='old'", "ID='OPNe' eng='only old'"}));
    Write("b.lang", Box("1.10", {"ID='SAVe' eng='new'"}));
    auto manager = LoadFolder();
    EXPECT_EQ(Str(manager->GetString(kDial, kSave, "default")), "new");
    EXPECT_EQ(Str(manager->GetString(kDial, TvFourCC("OPNe"), "default")), "only old");
    // A file counts as loaded even when a higher version has replaced some of its texts.
    EXPECT_EQ(manager->GetLoadedFileCount(), 2u);
}

TEST_F(StringFiles, LanguagesAndFallbacks) {
    // Covers attribute names that look like languages but are not the one asked for. Names of two
    // or four letters are no language, and "Eng" differs from "eng" by case, so it must not
    // replace "file".
    Write("texts.lang", Box("1.00", {"ID='SAVe' fra='seulement'", "ID='OPNe' eng=''",
                                     "ID='NOFL' eng='file' Eng='other case'", "ID='BADP' deu='x'",
                                     "ID='0x10' engl='long name' en='short'"}));
    auto eng = LoadFolder("eng");
    // A text found only in a language that is neither the manager's own nor English counts as
    // missing, so the default is used.
    EXPECT_FALSE(eng->HasString(kDial, kSave)) << "only in fra";
    EXPECT_EQ(Str(eng->GetString(kDial, kSave, "default")), "default");
    EXPECT_EQ(Str(eng->GetString(kDial, kSave)), "");
    EXPECT_EQ(Str(eng->GetString(kDial, TvFourCC("OPNe"), "default")), "default") << "empty";
    EXPECT_EQ(Str(eng->GetString(kDial, TvFourCC("NOFL"), "default")), "file");
    EXPECT_FALSE(eng->HasString(kDial, 0x10)) << "attributes of other lengths are no language";
    EXPECT_EQ(Str(LoadFolder("fra")->GetString(kDial, kSave, "default")), "seulement");
    auto deu = LoadFolder("deu");
    // An entry with no German text shows the English one before the caller's default is
    // considered.
    EXPECT_EQ(Str(deu->GetString(kDial, TvFourCC("NOFL"), "default")), "file") << "eng fills in";
    EXPECT_EQ(Str(deu->GetString(kDial, TvFourCC("BADP"), "default")), "x");
}

TEST_F(StringFiles, OwnLanguageBeatsAnEnglishStandInOfAHigherVersion) {
    // Language is weighed before version: the German text from 1.00 stays although the English one
    // comes from 1.10. OPNe has no German text, so there the English one is used.
    Write("de.lang", Box("1.00", {"ID='SAVe' deu='Fehler beim Speichern.'"}));
    Write("en.lang", Box("1.10", {"ID='SAVe' eng='Error saving.'", "ID='OPNe' eng='Error.'"}));
    auto deu = LoadFolder("deu");
    EXPECT_EQ(Str(deu->GetString(kDial, kSave, "d")), "Fehler beim Speichern.");
    EXPECT_EQ(Str(deu->GetString(kDial, TvFourCC("OPNe"), "d")), "Error.");
    EXPECT_EQ(Str(LoadFolder("eng")->GetString(kDial, kSave, "d")), "Error saving.");
}

TEST_F(StringFiles, PathAddedTwiceInDifferentCaseLoadsOnce) {
    const TvStringEx path = Write("Texts.lang", Box("1.00", {"ID='SAVe' eng='x'"}));
    TvStringManager manager;
    EXPECT_EQ(manager.AddFile(path), kTvOK);
    TvStringEx upper(path);
    // The folders in the path change case as well. On a case-sensitive file system the new
    // spelling names no file, so the duplicate must be recognised by comparing the texts without
    // case.
    for (std::uint32_t i = 0; i < upper.GetLength(); ++i) {
        const TvChar c = upper.GetAt(i);
        if (c >= u'a' && c <= u'z')
            upper.SetAt(i, static_cast<TvChar>(c - 0x20));
    }
    // Adding a known path again reports success but does not lengthen the list.
    EXPECT_EQ(manager.AddFile(upper), kTvOK);
    EXPECT_EQ(manager.AddFile(path), kTvOK);
    EXPECT_EQ(manager.GetFileCount(), 1u);
    EXPECT_EQ(manager.Load(), kTvOK);
    // The one successful load shows that the first spelling, which exists on disk, was the one
    // kept.
    EXPECT_EQ(manager.GetLoadedFileCount(), 1u);
}

TEST_F(StringFiles, TheWalkFindsLangFilesInEveryFolder) {
    // Two of these names count: a.lang, and B.LANG two levels down, since the extension is matched
    // without case. The shorter extension, the name starting with a dot and the folder that merely
    // ends in .lang are passed over.
    Write("a.lang", Box("1.00", {"ID='SAVe' eng='a'"}));
    Write("deep/er/B.LANG", Box("1.00", {"ID='OPNe' eng='b'"}));
    Write("x.lan", Box("1.00", {"ID='NOFL' eng='not a string file name'"}));
    Write(".hidden.lang", Box("1.00", {"ID='BADP' eng='hidden'"}));
    fs::create_directories(m_folder / "folder.lang");
    auto manager = LoadFolder();
    EXPECT_EQ(manager->GetFileCount(), 2u);
    EXPECT_TRUE(manager->HasString(kDial, kSave));
    EXPECT_TRUE(manager->HasString(kDial, TvFourCC("OPNe")));

    TvStringManager missing;
    // A missing folder gives a negative result yet leaves the manager usable: Load succeeds with
    // nothing to read, and lookups return their defaults.
    EXPECT_LT(missing.AddFolder(TvStringEx((m_folder / "none").c_str())), 0);
    EXPECT_EQ(missing.Load(), kTvOK);
    EXPECT_EQ(Str(missing.GetString(kDial, kSave, "default")), "default");
}

TEST_F(StringFiles, EncodedTextsDecode) {
    // The literal is split because the letters "c" and "e" after the escapes are hex digits and
    // would be read as part of them.
    const std::string plain = "Sauvegarde \xC3\xA9"
                              "chou\xC3\xA9"
                              "e.";
    // The first decoded byte decides whether unscrambling follows. A key with its top bit set
    // lifts an ASCII start above 0x7F: "S" is 0x53, and 0x53 ^ 0xA5 = 0xF6. "414243" starts with
    // 0x41 and is simply "ABC".
    Write("enc.lang",
          Box("1.00", {"ID='SAVe' Encoded='True' eng='" + Scramble(plain, 0xA5) + "'",
                       "ID='OPNe' Encoded='1' eng='" + Scramble("x", 0x80) + "'",
                       // Plain bytes (first below 0x80) are not unscrambled.
                       "ID='NOFL' Encoded='Y' eng='414243'",
                       // Not decodable: odd length, not digits, not UTF-8 once decoded.
                       "ID='BADP' Encoded='T' eng='414'", "ID='HLPe' Encoded='T' eng='zz'",
                       "ID='NODV' Encoded='T' eng='41FF'",
                       // "true" is no boolean of ours: the text stays as it is.
                       "ID='NEWP' Encoded='true' eng='414243'"}));
    auto manager = LoadFolder();
    EXPECT_EQ(Str(manager->GetString(kDial, kSave)), plain);
    EXPECT_EQ(Str(manager->GetString(kDial, TvFourCC("OPNe"))), "x");
    EXPECT_EQ(Str(manager->GetString(kDial, TvFourCC("NOFL"))), "ABC");
    // An entry that cannot be decoded is treated as missing, while its neighbours in the same file
    // stay available.
    for (std::uint32_t code : {TvFourCC("BADP"), TvFourCC("HLPe"), TvFourCC("NODV")})
        EXPECT_EQ(Str(manager->GetString(kDial, code, "d")), "d") << code;
    EXPECT_EQ(Str(manager->GetString(kDial, TvFourCC("NEWP"))), "414243");
}

TEST(TvStringManager, UnscrambleLeavesPlainTextAlone) {
    char plain[] = "plain";
    TvUnscramble(plain);
    EXPECT_STREQ(plain, "plain");
    // A lone byte is just the key with no text before it, so the result is empty.
    char keyOnly[] = "\x90";
    TvUnscramble(keyOnly);
    EXPECT_STREQ(keyOnly, "");
    TvUnscramble(nullptr);
}

TEST_F(StringFiles, BadFilesAreSkippedAndTheRestLoad) {
    // The bad boxes marked 9.00 outrank this 1.00. If a single entry of theirs were kept before
    // the error was noticed, it would replace "good", so the lookup also proves that a rejected
    // file leaves nothing behind.
    const std::string good = Box("1.00", {"ID='SAVe' eng='good'"});
    struct Case {
        const char* name;
        std::string content;
    };
    // The binary case passes its length because the leading zero would otherwise end the literal
    // at once.
    const Case kCases[] = {
        {"not XML", "this is not a string file"},
        {"binary", std::string("\x00\xFF\xFE<TvStringBox>", 15)},
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"unknown element", Box("9.00", {"ID='SAVe' eng='bad'/><Other x='1'"})},
        {"invalid UTF-8", Box("9.00", {"ID='SAVe' eng='b\xC3(d'"})},
        {"bad version", Box("banana", {"ID='SAVe' eng='bad'"})},
        {"empty version", Box("", {"ID='SAVe' eng='bad'"})},
        {"group without ID", "<TvStringBox Version='9.00'><TvStringGroup><TvStringEntry "
                             "ID='SAVe' eng='bad'/></TvStringGroup></TvStringBox>"},
        {"entry with empty ID", Box("9.00", {"ID='' eng='bad'"})},
        {"another root", "<TvStringGroup ID='DIAL'><TvStringEntry ID='SAVe' eng='bad'/>"
                         "</TvStringGroup>"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_folder);
        Write("a-good.lang", good);
        Write("b-bad.lang", c.content);
        auto manager = LoadFolder();
        // Both files are collected, since the walk goes by name; the content is judged during
        // Load, which still returns kTvOK.
        EXPECT_EQ(manager->GetFileCount(), 2u);
        EXPECT_EQ(manager->GetLoadedFileCount(), 1u);
        EXPECT_EQ(Str(manager->GetString(kDial, kSave, "default")), "good");
    }
}

TEST_F(StringFiles, LongTextsAreCutAtAWholeCharacter) {
    // Two-byte characters tell a limit in characters from one in bytes: the text must have
    // kMaxTextChars characters and exactly twice as many bytes. The short entry after it shows
    // that reading goes on past the cut.
    std::string huge;
    for (std::uint32_t i = 0; i < 200000; ++i)
        huge += "\xC3\xA9"; // two bytes each
    Write("huge.lang", Box("1.00", {"ID='SAVe' eng='" + huge + "'", "ID='OPNe' eng='ok'"}));
    auto manager = LoadFolder();
    const TvStringEx text = manager->GetString(kDial, kSave);
    EXPECT_EQ(text.GetLength(), TvStringManager::kMaxTextChars);
    EXPECT_EQ(text.GetByteLength(), 2 * TvStringManager::kMaxTextChars);
    EXPECT_EQ(Str(manager->GetString(kDial, TvFourCC("OPNe"))), "ok");
}

TEST_F(StringFiles, TheProcessWideManager) {
    // Clears the process-wide pointer first, so the result does not depend on tests that ran
    // earlier.
    TvStringManager::SetCurrent(nullptr);
    EXPECT_EQ(Str(TvGetString(kDial, kSave, "built in")), "built in");
    EXPECT_EQ(Str(TvGetFormattedString(kDial, kSave, {TvStringEx("1.30")}, "Version: [1]")),
              "Version: 1.30");
    Write("a.lang", Box("1.00", {"ID='SAVe' eng='from the file'"}));
    {
        // The inner scope destroys the manager while it is current. Its destruction has to
        // withdraw it, or the lookup after the scope would use a dangling pointer.
        auto manager = LoadFolder();
        TvStringManager::SetCurrent(manager.get());
        EXPECT_EQ(&TvStringManager::Get(), manager.get());
        EXPECT_EQ(Str(TvGetString(kDial, kSave, "built in")), "from the file");
    }
    EXPECT_NE(&TvStringManager::Get(), nullptr) << "a destroyed manager is no longer current";
    EXPECT_EQ(Str(TvGetString(kDial, kSave, "built in")), "built in");
}

} // namespace
