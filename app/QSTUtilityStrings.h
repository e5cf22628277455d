#pragma once
// The program's string tables at start-up: the language (the setting kQSTSettingLanguage, else
// the user's locale, else English) and every string file below the resource folder.
#include <memory>

#include "support/TvStringEx.h"
#include "support/TvStringManager.h"

class TvPrefStorage;

// <all users' data>/Tavrin/QST/res: where the string files and the image bundle live.
TvStringEx QSTUtilityResourceFolder();

TvStringEx QSTUtilityChooseLanguage(TvPrefStorage& settings);

// A manager for the chosen language with every *.lang file below resourceFolder loaded, made
// the process-wide manager (destroying it returns the process to the built-in texts). Needs
// the XML back end installed. A file too large to be a string file of ours is not read, and one
// line on standard error says so.
std::unique_ptr<TvStringManager> QSTUtilityLoadStrings(TvPrefStorage& settings,
                                                       const TvStringEx& resourceFolder);
