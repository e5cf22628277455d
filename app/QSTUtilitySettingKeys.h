#pragma once
// Every setting the program keeps in its settings file, with its section, key, type and
// default. Settings are read and written only through these entries and QSTReadSetting /
// QSTWriteSetting, so a name or a default lives in one place. A new setting is one line below.
#include <cstdint>

#include "support/TvArray.h"
#include "support/TvStringEx.h"

class TvPrefStorage;

struct QSTTextSetting {
    const char* section;
    const char* key;
    const char* defaultText;
};
struct QSTBoolSetting {
    const char* section;
    const char* key;
    bool defaultValue;
};
struct QSTIntSetting {
    const char* section;
    const char* key;
    std::uint32_t defaultValue;
};
// A text whose default is found when it is read (a folder of the user's).
struct QSTFolderSetting {
    const char* section;
    const char* key;
    TvStringEx (*defaultValue)();
};
// A numbered list: keys "<prefix>0" to "<prefix><count - 1>", most recent first.
struct QSTListSetting {
    const char* section;
    const char* keyPrefix;
    std::uint32_t count;
};

// <documents>/Tavrin/QST/Presets (the documents folder is made when missing); empty when there
// is no documents folder.
TvStringEx QSTUtilityDefaultPatchFolder();

// The ports of the last connected controller, written at shutdown.
inline constexpr QSTTextSetting kQSTSettingInPort{"Device", "Pref_InPort", ""};
inline constexpr QSTTextSetting kQSTSettingOutPort{"Device", "Pref_OutPort", ""};
// Show the no-hardware dialog when no controller answers at start-up.
inline constexpr QSTBoolSetting kQSTSettingPromptIfNoHW{"Device", "PromptIfNoHW", true};
// The model assumed without a controller: 0x110002 Dravik, 0x110001 Pellor.
inline constexpr QSTIntSetting kQSTSettingPrefDevice{"Device", "PrefDevice", 0x110002};
// The model the editor showed when it last ended (0: none yet): the window opens with it while
// the controller is looked for.
inline constexpr QSTIntSetting kQSTSettingLastModel{"Device", "LastModel", 0};
// "JACK" selects JACK MIDI; anything else ALSA (the command line wins).
inline constexpr QSTTextSetting kQSTSettingMIDISystem{"Device", "MIDISystem", ""};
inline constexpr QSTBoolSetting kQSTSettingStartMsg{"Dialogs", "StartMsg", true};
// The folder the open and save dialogs start in.
inline constexpr QSTFolderSetting kQSTSettingCurDir{"FileDialogs", "Cur_Dir",
                                                    &QSTUtilityDefaultPatchFolder};
inline constexpr QSTListSetting kQSTSettingRecentPatches{"Patches", "RecentPatch_", 10};
// The editor selects the control that the controller just sent a message of (its row and its
// button); "0" turns that off.
inline constexpr QSTBoolSetting kQSTSettingFollowController{"Editor", "FollowController", true};
// The MIDI monitor pane below the controls is shown (View > MIDI Monitor).
inline constexpr QSTBoolSetting kQSTSettingMIDIMonitor{"Editor", "MIDIMonitor", false};
// A three-letter code such as "deu" or a locale name such as "de_DE"; empty follows the locale.
inline constexpr QSTTextSetting kQSTSettingLanguage{"General", "Language", ""};
// The address Online Support opens; empty opens the manual's Troubleshooting chapter.
inline constexpr QSTTextSetting kQSTSettingSupportPage{"General", "SupportPage", ""};

// A missing or empty key reads as the default; found (when given) says whether it was there.
TvStringEx QSTReadSetting(TvPrefStorage& store, const QSTTextSetting& setting,
                          bool* found = nullptr);
bool QSTReadSetting(TvPrefStorage& store, const QSTBoolSetting& setting, bool* found = nullptr);
std::uint32_t QSTReadSetting(TvPrefStorage& store, const QSTIntSetting& setting,
                             bool* found = nullptr);
TvStringEx QSTReadSetting(TvPrefStorage& store, const QSTFolderSetting& setting,
                          bool* found = nullptr);
// Every entry in key order; missing and empty ones are skipped.
TvArray<TvStringEx> QSTReadSetting(TvPrefStorage& store, const QSTListSetting& setting);

// False when the write failed.
bool QSTWriteSetting(TvPrefStorage& store, const QSTTextSetting& setting, const TvStringEx& text);
bool QSTWriteSetting(TvPrefStorage& store, const QSTBoolSetting& setting, bool value);
bool QSTWriteSetting(TvPrefStorage& store, const QSTIntSetting& setting, std::uint32_t value);
bool QSTWriteSetting(TvPrefStorage& store, const QSTFolderSetting& setting,
                     const TvStringEx& folder);
// The first min(entries, count) entries as keys 0, 1, ...; keys after them are left as they are.
bool QSTWriteSetting(TvPrefStorage& store, const QSTListSetting& setting,
                     const TvArray<TvStringEx>& entries);
