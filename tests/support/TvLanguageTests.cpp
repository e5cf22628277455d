/*
 * Checks how a locale name turns into a three-letter language code, and how the user's language
 * follows from a setting and the environment. The first table goes straight to TvLanguageOfLocale.
 * The second installs LC_ALL, LC_MESSAGES and LANG for one row at a time and then asks
 * TvChooseLanguage. Those variables belong to the whole process, so each row must put them back
 * before the next begins.
 */
#include "support/TvLanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Str(const TvStringEx& s) {
    return std::string(s.View());
}

TEST(TvLanguage, OfLocale) {
    struct Case {
        const char* locale;
        const char* language;
    };
    // Territory, encoding, modifier and letter case make no difference: "DE_de" and "de_DE.UTF-8"
    // both give "deu". The C and POSIX locales, unknown codes and malformed ones such as "german"
    // give an empty string, not a default language.
    const Case kCases[] = {
        {"de_DE.UTF-8", "deu"},
        {"de_AT", "deu"},
        {"de", "deu"},
        {"DE_de", "deu"},
        {"en_GB.UTF-8", "eng"},
        {"fr_CA@euro", "fra"},
        {"pt-BR", "por"},
        {"nb_NO.UTF-8", "nob"},
        {"fil_PH", "fil"},
        {"deu", "deu"},
        {"C", ""},
        {"POSIX", ""},
        {"C.UTF-8", ""},
        {"", ""},
        {"xx_YY", ""},
        {"d3_DE", ""},
        {"german", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(Str(TvLanguageOfLocale(c.locale)), c.language);
    }
}

// Sets the three locale variables for the scope and puts the old values back.
class LocaleEnvironment {
public:
    LocaleEnvironment(const char* all, const char* messages, const char* lang) {
        Set("LC_ALL", all);
        Set("LC_MESSAGES", messages);
        Set("LANG", lang);
    }
    ~LocaleEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value.has_value)
                setenv(name.c_str(), value.text.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    struct Saved {
        bool has_value;
        std::string text;
    };
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old text is copied before setenv runs, which may invalidate the pointer from getenv.
        // The flag keeps a variable that was unset apart from one that was set to "".
        m_saved.push_back({name, {old != nullptr, old ? old : ""}});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    std::vector<std::pair<std::string, Saved>> m_saved;
};

TEST(TvLanguage, TheUsersLocaleAsTheCLibraryResolvesIt) {
    struct Case {
        const char* name;
        const char* all;
        const char* messages;
        const char* lang;
        const char* setting;
        const char* language;
    };
    // A C locale in LC_ALL still beats LANG, so that row gives "eng" and not "deu". A setting that
    // names no language falls back to the environment: "Klingon!" gives LANG's "deu".
    const Case kCases[] = {
        {"LANG alone", nullptr, nullptr, "de_DE.UTF-8", "", "deu"},
        {"LC_MESSAGES before LANG", nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "", "fra"},
        {"LC_ALL before both", "it_IT.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "", "ita"},
        {"empty values are unset", "", "", "de_DE.UTF-8", "", "deu"},
        {"nothing set", nullptr, nullptr, nullptr, "", "eng"},
        {"C locale", "C", nullptr, "de_DE.UTF-8", "", "eng"},
        {"setting wins", nullptr, nullptr, "de_DE.UTF-8", "fra", "fra"},
        {"setting as a locale name", nullptr, nullptr, "fr_FR", "de_CH", "deu"},
        {"unusable setting", nullptr, nullptr, "de_DE.UTF-8", "Klingon!", "deu"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LocaleEnvironment env(c.all, c.messages, c.lang);
        EXPECT_EQ(Str(TvChooseLanguage(c.setting)), c.language);
    }
}

} // namespace
