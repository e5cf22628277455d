#pragma once
// The language of the program's texts: a three-letter code as the string files name their
// languages ("eng", "deu", "fra": the ISO 639-2 terminology codes), taken from a setting or from
// the user's locale, with "eng" when neither names a language.
#include <string_view>

#include "support/TvStringEx.h"

// The code of a locale name's language: "de_DE.UTF-8" and "de" give "deu"; a three-letter
// language ("deu_CH", "fil_PH") is kept. Empty for "C", "POSIX", an empty or unknown name.
TvStringEx TvLanguageOfLocale(std::string_view locale);

// The locale of messages as the C library resolves it: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty.
TvStringEx TvUserMessagesLocale();

// The language to show: the setting when it names one (a code or a locale name), else the
// user's locale, else "eng".
TvStringEx TvChooseLanguage(std::string_view setting);
