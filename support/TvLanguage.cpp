/*
 * Turns a locale name or a setting into a three-letter language code. A setting is tried first,
 * then the locale from the environment goes through the same conversion, and "eng" is the answer
 * when both come back empty. An empty string is what tells one step that the step before it found
 * no language.
 */
#include "support/TvLanguage.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

struct LanguageCode {
    const char* two;
    const char* three;
};

// ISO 639-1 to ISO 639-2/T for the languages a translation is likely to come in.
constexpr LanguageCode kLanguages[] = {
    {"ar", "ara"}, {"bg", "bul"}, {"ca", "cat"}, {"cs", "ces"}, {"da", "dan"}, {"de", "deu"},
    {"el", "ell"}, {"en", "eng"}, {"es", "spa"}, {"et", "est"}, {"eu", "eus"}, {"fa", "fas"},
    {"fi", "fin"}, {"fr", "fra"}, {"ga", "gle"}, {"gl", "glg"}, {"he", "heb"}, {"hi", "hin"},
    {"hr", "hrv"}, {"hu", "hun"}, {"id", "ind"}, {"is", "isl"}, {"it", "ita"}, {"ja", "jpn"},
    {"ko", "kor"}, {"lt", "lit"}, {"lv", "lav"}, {"nb", "nob"}, {"nl", "nld"}, {"nn", "nno"},
    {"no", "nor"}, {"pl", "pol"}, {"pt", "por"}, {"ro", "ron"}, {"ru", "rus"}, {"sk", "slk"},
    {"sl", "slv"}, {"sr", "srp"}, {"sv", "swe"}, {"th", "tha"}, {"tr", "tur"}, {"uk", "ukr"},
    {"vi", "vie"}, {"zh", "zho"},
};

bool AllLowerLetters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

} // namespace

TvStringEx TvLanguageOfLocale(std::string_view locale) {
    // With none of these separators in the name, substr gets npos and keeps it whole; "pt-BR" and
    // "pt_BR.UTF-8" both leave "pt".
    std::string language(locale.substr(0, locale.find_first_of("_.@-")));
    std::transform(language.begin(), language.end(), language.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    if (!AllLowerLetters(language))
        return {};
    // Three letters pass without a look at the table, so "FIL" gives "fil". An empty name or
    // "posix" gets past the letter test too, but matches no two-letter code below.
    if (language.size() == 3)
        return TvStringEx(std::string_view(language));
    for (const LanguageCode& code : kLanguages) {
        if (language == code.two)
            return TvStringEx(code.three);
    }
    return {};
}

TvStringEx TvUserMessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && value[0] != '\0')
            return TvStringEx(value);
    }
    return {};
}

TvStringEx TvChooseLanguage(std::string_view setting) {
    TvStringEx language = TvLanguageOfLocale(setting);
    if (language.IsEmpty())
        language = TvLanguageOfLocale(TvUserMessagesLocale().View());
    return language.IsEmpty() ? TvStringEx("eng") : language;
}
