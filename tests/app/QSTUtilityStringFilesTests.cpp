// The program's string files against the program: the English file holds exactly the texts the
// code looks up, with the code's own built-in texts; the German file translates every one of
// them; the texts fit where they are shown; and start-up loads the language the user asked for.
#include "app/QSTUtilitySettingKeys.h"
#include "app/QSTUtilityStrings.h"
#include "app/QSTUtilityTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/TvPrefStorage.h"
#include "common/TempFolder.h"
#include "support/TvFile.h"
#include "support/TvStringBox.h"
#include "support/TvStringEntry.h"
#include "support/TvStringFactory.h"
#include "support/TvStringGroup.h"
#include "support/TvXMLParser.h"
#include "support/expat/TvXMLParserExpat.h"

namespace fs = std::filesystem;

namespace {

using Key = std::pair<std::uint32_t, std::uint32_t>;
using Texts = std::map<Key, std::string>;

const fs::path kStrings = fs::path(QST_SOURCE_DIR) / "resources/strings";
const fs::path kEnglish = kStrings / "qst-control.eng.lang";
const fs::path kGerman = kStrings / "qst-control.deu.lang";

// Renders a packed code for failure messages, highest byte first. A byte outside printable ASCII
// becomes a backslash and its number, so code 0 prints as '\0\0\0\0' and does not put raw zero
// bytes in the output.
std::string Code(std::uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>(code >> shift);
        text += (c >= 0x20 && c < 0x7F) ? std::string(1, c) : "\\" + std::to_string(int(c));
    }
    return "'" + text + "'";
}

std::string Name(const Key& key) {
    return Code(key.first) + "/" + Code(key.second);
}

// Every entry of a string file in the one language it must hold; a second entry for the same
// codes, or a text in another language, fails the test.
Texts ReadFile(const fs::path& path, const char* language) {
    TvXMLParserExpat::Install();
    TvFile file(TvStringEx(path.c_str()));
    EXPECT_EQ(file.Open(true, 0, false, false), kTvOK) << path;
    TvStringFactory factory;
    TvXMLObject* root = nullptr;
    EXPECT_EQ(TvXMLParser::ParseFile(&file, factory, root, false, true), kTvOK) << path;
    // The tree is owned from here on, so it is freed on the early return below as well as at the
    // end.
    std::unique_ptr<TvXMLObject> tree(root);
    Texts texts;
    // The EXPECT checks above do not stop the function, so a failed open or parse gets here with a
    // null root. The empty map that goes back lets the calling test carry on and report every text
    // as missing.
    if (!tree || !tree->IsA(TvStringBox::kElementName)) {
        ADD_FAILURE() << path << " is no string file";
        return texts;
    }
    const std::uint32_t wanted = TvPackLanguage(language);
    // The static casts hold only while a string box has nothing but groups as children and a group
    // nothing but entries.
    for (std::uint32_t g = 0; g < tree->GetChildCount(); ++g) {
        const auto* group = static_cast<const TvStringGroup*>(tree->GetChild(g));
        for (std::uint32_t e = 0; e < group->GetChildCount(); ++e) {
            const auto* entry = static_cast<const TvStringEntry*>(group->GetChild(e));
            const Key key{group->GetGroupCode(), entry->GetID()};
            const TvStringEx* text = entry->GetText(wanted);
            EXPECT_TRUE(text && entry->GetTexts().GetCount() == 1 && !entry->IsEncoded())
                << Name(key) << " in " << path.filename() << " must hold one plain " << language
                << " text";
            // emplace keeps the first entry of a key and reports the second through its false
            // flag. An entry without the wanted language is stored as an empty text, so its key
            // still counts as present in the callers' comparisons.
            EXPECT_TRUE(texts.emplace(key, text ? std::string(text->View()) : "").second)
                << Name(key) << " twice in " << path.filename();
        }
    }
    return texts;
}

// Puts the built-in table into the same map shape that ReadFile returns, so the two can be
// compared key by key. The duplicate check has to happen here, because the map would otherwise
// silently drop the second entry.
Texts ProgramTexts() {
    Texts texts;
    for (const QSTUtilityTextEntry& t : QSTUtilityAllTexts()) {
        const Key key{t.group, t.entry};
        EXPECT_TRUE(texts.emplace(key, t.text).second) << Name(key) << " twice in the program";
    }
    return texts;
}

// Two passes make the key sets equal: the first finds texts the file lacks or words differently,
// the second finds entries the program does not know. Only non-fatal checks are used, so one run
// lists every difference.
TEST(QSTUtilityStringFiles, TheEnglishFileHoldsExactlyTheProgramsTexts) {
    const Texts file = ReadFile(kEnglish, "eng");
    const Texts program = ProgramTexts();
    for (const auto& [key, text] : program) {
        const auto found = file.find(key);
        if (found == file.end())
            ADD_FAILURE() << Name(key) << " \"" << text << "\" is missing from " << kEnglish;
        else
            EXPECT_EQ(found->second, text) << Name(key) << ": the file and the built-in text";
    }
    // Texts were already compared in the first pass, so the key is enough here.
    for (const auto& [key, text] : file) {
        EXPECT_TRUE(program.count(key))
            << Name(key) << " \"" << text << "\" is in the file but not in kQSTUtilityTexts";
    }
}

// "[1]", "%s" and the access-key marker, which a translation must keep.
std::multiset<std::string> Markers(const std::string& text) {
    // A multiset ignores order but keeps counts. A translation may swap "[1]" and "[2]" to suit
    // its grammar, but one that drops the second of two "%s" fails.
    std::multiset<std::string> markers;
    // The doubled forms must come before the single ones in the alternation. That way "[[1]]"
    // gives "[[" and "]]" and no "[1]", and "&&" counts as one marker instead of two access keys.
    static const std::regex kMarker(R"(\[\[|\]\]|\[[0-9]+\]|%s|&&|&)");
    for (std::sregex_iterator it(text.begin(), text.end(), kMarker), end; it != end; ++it)
        markers.insert(it->str());
    return markers;
}

// The English file is the yardstick here. Since the test above ties it to the program's own table,
// a German file that matches its keys covers the program too.
TEST(QSTUtilityStringFiles, TheGermanFileTranslatesEveryText) {
    const Texts english = ReadFile(kEnglish, "eng");
    const Texts german = ReadFile(kGerman, "deu");
    for (const auto& [key, text] : english) {
        const auto found = german.find(key);
        if (found == german.end()) {
            ADD_FAILURE() << Name(key) << " \"" << text << "\" has no German text";
            // found is the end iterator here, so the checks below must not dereference it.
            continue;
        }
        EXPECT_FALSE(found->second.empty()) << Name(key);
        EXPECT_EQ(Markers(found->second), Markers(text)) << Name(key) << ": " << found->second;
    }
    for (const auto& [key, text] : german)
        EXPECT_TRUE(english.count(key)) << Name(key) << " \"" << text << "\" is only German";
}

// Characters that fit where a text is shown (the editor's columns at its fixed font sizes, the
// no-device notice), in both languages.
TEST(QSTUtilityStringFiles, TextsFitWhereTheyAreShown) {
    struct Limit {
        std::uint32_t group;
        std::uint32_t entry; // 0: every entry of the group
        std::size_t characters;
    };
    // A whole group shares one limit where its entry is 0, while the CTHR rows each set their own.
    // A text whose group and entry match no row has no limit.
    const Limit kLimits[] = {
        {TvFourCC("BTNS"), 0, 12},
        {TvFourCC("MSGT"), 0, 17},
        {TvFourCC("SWTC"), 0, 15},
        {TvFourCC("MMC_"), 0, 28},
        {TvFourCC("MIDI"), 0, 28},
        {TvFourCC("SELC"), 0, 5},
        {TvFourCC("CTHR"), TvFourCC("CTRL"), 12},
        {TvFourCC("CTHR"), TvFourCC("MCMD"), 16},
        {TvFourCC("CTHR"), TvFourCC("VALU"), 26},
        {TvFourCC("CTHR"), TvFourCC("PORT"), 5},
        {TvFourCC("CTHR"), TvFourCC("CHNL"), 8},
        {TvFourCC("CTHR"), TvFourCC("SWTC"), 15},
        {TvFourCC("CTHR"), TvFourCC("CC__"), 5},
        {TvFourCC("CTHR"), TvFourCC("VAL_"), 5},
        {TvFourCC("GUI_"), TvFourCC("NODV"), 28},
    };
    for (const auto& [path, language] : {std::pair{kEnglish, "eng"}, std::pair{kGerman, "deu"}}) {
        for (const auto& [key, text] : ReadFile(path, language)) {
            for (const Limit& limit : kLimits) {
                // There is no break after a match, so a text that falls under several rows is held
                // to each of them.
                if (key.first != limit.group || (limit.entry && key.second != limit.entry))
                    continue;
                // The length is taken from TvStringEx, which counts characters, and not from
                // std::string, which counts bytes. A German umlaut takes two bytes in UTF-8 but
                // only one place in a column.
                EXPECT_LE(TvStringEx(text.c_str()).GetLength(), limit.characters)
                    << Name(key) << " \"" << text << "\" (" << language << ")";
            }
        }
    }
}

// Turns the characters between the quotes in a source file into the code the compiler would see. A
// leading zero byte is written there as the two characters \0, so \0ABC has five characters in the
// source but gives four bytes. Anything that does not come to four bytes gives 0.
std::uint32_t CodeOfLiteral(const std::string& literal) {
    // The fifth element passed to TvFourCC below stands in for the terminating zero that a
    // four-letter literal carries.
    const std::string bytes =
        literal.rfind("\\0", 0) == 0 ? std::string(1, '\0') + literal.substr(2) : literal;
    return bytes.size() == 4 ? TvFourCC({bytes[0], bytes[1], bytes[2], bytes[3], 0}) : 0;
}

// Lookups written with literal codes anywhere in the program's sources, such as
// GetString(TvFourCC("DIAL"), TvFourCC("NODV"), ...) or QSTText("DIAL", "NODV").
TEST(QSTUtilityStringFiles, EveryLookupInTheSourcesIsInTheEnglishFile) {
    const Texts english = ReadFile(kEnglish, "eng");
    // The closing bracket and the second TvFourCC( are optional, which lets one pattern cover both
    // call forms. It matches any such pair of literals, whatever function they are passed to. The
    // raw string needs its own delimiter because the pattern itself contains a bracket followed by
    // a quote.
    static const std::regex kPair(
        R"re((?:TvFourCC\(|QSTText\()\s*"((?:\\0|[^"\\]){4})"\s*\)?\s*,\s*(?:TvFourCC\()?\s*"((?:\\0|[^"\\]){4})")re");
    std::size_t seen = 0;
    // The tests folder is not in the list, so codes used only by tests need no entry in the file.
    // A folder that does not exist makes the iterator throw, which fails the test.
    for (const char* folder : {"app", "device", "support", "xg", "tools"}) {
        for (const auto& item :
             fs::recursive_directory_iterator(fs::path(QST_SOURCE_DIR) / folder)) {
            const std::string extension = item.path().extension();
            if (extension != ".cpp" && extension != ".h")
                continue;
            std::ifstream in(item.path());
            std::stringstream buffer;
            buffer << in.rdbuf();
            // The file is searched as one string because a lookup may be broken over two lines,
            // and \s also matches the line break. The string needs a name: the regex iterator
            // keeps pointing into it throughout the loop.
            const std::string source = buffer.str();
            for (std::sregex_iterator it(source.begin(), source.end(), kPair), end; it != end;
                 ++it) {
                const Key key{CodeOfLiteral((*it)[1]), CodeOfLiteral((*it)[2])};
                ++seen;
                EXPECT_TRUE(english.count(key))
                    << item.path().lexically_relative(QST_SOURCE_DIR) << " looks up " << Name(key)
                    << ", which " << kEnglish.filename() << " lacks";
            }
        }
    }
    // Without this floor, a pattern that had stopped matching would let the test pass with nothing
    // checked.
    EXPECT_GT(seen, 20u) << "the scan no longer finds the lookups";
}

// Compares the copies in the build tree with the sources, so a stale or forgotten copy is noticed.
TEST(QSTUtilityStringFiles, TheBuildStagesTheFilesIntoTheResourceFolder) {
    const fs::path staged = fs::path(QST_BINARY_DIR) / "share/Tavrin/QST/res";
    for (const fs::path& source : {kEnglish, kGerman}) {
        std::ifstream a(source), b(staged / source.filename());
        std::stringstream textA, textB;
        textA << a.rdbuf();
        textB << b.rdbuf();
        // A file that cannot be opened reads as empty, and two missing files would compare equal.
        // The staged copy therefore has to have content first.
        EXPECT_FALSE(textB.str().empty()) << staged / source.filename();
        EXPECT_EQ(textA.str(), textB.str()) << source.filename();
    }
}

// Gives each test its own resource folder, a settings store whose file does not exist yet, and an
// environment without locale variables. A test then picks the language through a variable or a
// setting and calls Load.
class StartUpStrings : public ::testing::Test {
protected:
    void SetUp() override {
        TvXMLParserExpat::Install();
        fs::create_directories(m_folder / "res/more");
        fs::copy_file(kEnglish, m_folder / "res" / kEnglish.filename());
        // The German file goes into a subfolder, so loading both files also shows that the search
        // goes below the top folder.
        fs::copy_file(kGerman, m_folder / "res/more" / kGerman.filename());
        m_settings = std::make_unique<TvPrefStorage>(TvStringEx((m_folder / "s.ini").c_str()));
        // These variables belong to the whole process. Any of them left over from the machine
        // running the tests could decide the language in place of the test.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv, which may invalidate the pointer from getenv.
            // nullopt records that a variable was not set at all, which is different from being
            // set to an empty text.
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    // Puts each variable back as it was, or removes it if it was not set before, so later tests in
    // the same process see the original environment.
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // The caller must keep the returned manager: it answers QSTGetText while it lives, and the
    // built-in texts take over once it is destroyed.
    std::unique_ptr<TvStringManager> Load() {
        return QSTUtilityLoadStrings(*m_settings, TvStringEx((m_folder / "res").c_str()));
    }

    // The order of these members matters. m_folder is initialised from m_temp, and m_settings is
    // destroyed before the folder that holds its file.
    const TempFolder m_temp{"qst-startup-strings"};
    const fs::path m_folder = m_temp.Path();
    std::unique_ptr<TvPrefStorage> m_settings;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(StartUpStrings, AGermanLocaleShowsEveryTextInGerman) {
    setenv("LANG", "de_DE.UTF-8", 1);
    auto manager = Load();
    // Loading also makes the manager the one that the global lookups use.
    EXPECT_EQ(&TvStringManager::Get(), manager.get());
    EXPECT_EQ(manager->GetLoadedFileCount(), 2u);
    // The expected texts come from a separate parse of the source file. The "?" default would show
    // up in the comparison if a lookup found nothing.
    for (const auto& [key, text] : ReadFile(kGerman, "deu"))
        EXPECT_EQ(std::string(manager->GetString(key.first, key.second, "?").View()), text)
            << Name(key);
    // Only the first nine characters, the length of "WICHTIG: ", are compared, so the rest of the
    // message may be reworded.
    EXPECT_EQ(
        std::string(
            QSTGetFormattedText(QSTText("DIAL", "LNCH"), {TvStringEx("\n")}).View().substr(0, 9)),
        "WICHTIG: ");
    manager.reset();
    EXPECT_EQ(std::string(QSTGetText(QSTText("DIAL", "SAVe")).View()),
              "There was an error saving the patch file.")
        << "without a manager the built-in texts answer";
}

TEST_F(StartUpStrings, TheSettingOverridesTheLocale) {
    setenv("LANG", "de_DE.UTF-8", 1);
    ASSERT_TRUE(QSTWriteSetting(*m_settings, kQSTSettingLanguage, TvStringEx("eng")));
    // This manager is still alive when the second one is loaded below, and from then on the newer
    // one answers the lookups.
    auto english = Load();
    EXPECT_EQ(english->GetLanguage(), kTvLanguageEnglish);
    EXPECT_EQ(std::string(QSTGetText(QSTText("MENU", "FILE")).View()), "&File");

    // With LANG gone, German can only come from the setting.
    unsetenv("LANG");
    ASSERT_TRUE(QSTWriteSetting(*m_settings, kQSTSettingLanguage, TvStringEx("deu")));
    auto german = Load();
    EXPECT_EQ(std::string(QSTGetText(QSTText("MENU", "FILE")).View()), "&Datei");
}

TEST_F(StartUpStrings, ALanguageWithoutAFileFallsBackToEnglish) {
    setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    auto manager = Load();
    // The manager keeps reporting the language that was asked for, even though each lookup below
    // answers in English.
    EXPECT_EQ(manager->GetLanguage(), TvPackLanguage("fra"));
    EXPECT_EQ(std::string(QSTGetText(QSTText("MENU", "FILE")).View()), "&File");
    EXPECT_EQ(std::string(TvGetString(TvFourCC("BTNS"), TvFourCC("RVRB"), "x").View()), "Reverb");
}

// A string file far beyond any of ours is not read (it would cost start-up seconds and hundreds
// of megabytes); one line on standard error names it, and the other files still load.
TEST_F(StartUpStrings, AStringFileOfSeveralMegabytesIsRefusedWithOneLine) {
    // This file is well-formed and holds its own text for MENU/FILE, so if it were loaded it could
    // show up in the lookup below as "&Huge".
    const fs::path huge = m_folder / "res" / "zz-huge.lang";
    {
        // The inner block closes the stream, so the whole file is on disk before Load looks at it.
        std::ofstream out(huge);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<TvStringBox Name=\"huge\" Version=\"9.90\"><TvStringGroup ID=\"MENU\">"
               "<TvStringEntry ID=\"FILE\" eng=\"&amp;Huge\"/>\n";
        // Texts of the cut length, as a file made to hurt would hold.
        const std::string text(TvStringManager::kMaxTextChars, 'x');
        constexpr std::size_t kFiveMiB = 5 << 20;
        // The number of entries is 5 MiB divided by the text length, rounded down. The texts alone
        // thus come to within one text of 5 MiB, and the markup is added to that.
        for (std::size_t id = 1; id <= kFiveMiB / text.size(); ++id)
            out << "<TvStringEntry ID=\"" << id << "\" eng=\"" << text << "\"/>\n";
        out << "</TvStringGroup></TvStringBox>\n";
    }
    testing::internal::CaptureStderr();
    auto manager = Load();
    const std::string said = testing::internal::GetCapturedStderr();
    // The two real files are counted and the huge one is not.
    EXPECT_EQ(manager->GetLoadedFileCount(), 2u);
    EXPECT_EQ(std::string(QSTGetText(QSTText("MENU", "FILE")).View()), "&File");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(huge.string()), std::string::npos) << said;
}

} // namespace
