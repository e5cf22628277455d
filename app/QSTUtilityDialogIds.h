#pragma once
// The program's dialog templates (resources/ui/<template>.ui, compiled into the program) and the
// ids of their controls.
#include <cstdint>

#include "support/TvDialog.h"

// The GResource folder of the templates.
inline constexpr TvDlgModule kQSTDialogModule = "/tavrin/qst/dialogs";

inline constexpr std::int32_t kQSTNoHWDialogTemplate = 114;
inline constexpr std::int32_t kQSTPrefsDialogTemplate = 120;
inline constexpr std::int32_t kQSTSetChannelDialogTemplate = 126;

// The no-hardware dialog.
inline constexpr std::int32_t kQSTNoHWUseDravik = 1003; // radio group: Dravik 0, Pellor 1
inline constexpr std::int32_t kQSTNoHWUsePellor = 1004;
inline constexpr std::int32_t kQSTNoHWEveryTime = 1007;

// The preferences dialog.
inline constexpr std::int32_t kQSTPrefsShowStartMsg = 1008;
inline constexpr std::int32_t kQSTPrefsPrompt = 1009; // radio group: prompt 0, Dravik 1, Pellor 2
inline constexpr std::int32_t kQSTPrefsUseDravik = 1010;
inline constexpr std::int32_t kQSTPrefsUsePellor = 1011;
// The controller's ports: drop-down lists whose first item is "Found automatically".
inline constexpr std::int32_t kQSTPrefsInPort = 1012;
inline constexpr std::int32_t kQSTPrefsOutPort = 1013;
inline constexpr std::int32_t kQSTPrefsPortsText = 1101;
inline constexpr std::int32_t kQSTPrefsInPortLabel = 1102;
inline constexpr std::int32_t kQSTPrefsOutPortLabel = 1103;

// Set Channel for All Controls: drop-down lists whose first item keeps each control's own.
inline constexpr std::int32_t kQSTSetChannelLabel = 1201;
inline constexpr std::int32_t kQSTSetChannelList = 1202;
inline constexpr std::int32_t kQSTSetPortLabel = 1203;
inline constexpr std::int32_t kQSTSetPortList = 1204;

// The explanation above the radio buttons in both: a static text, named only so that its
// localized text can be set.
inline constexpr std::int32_t kQSTDialogExplanation = 1100;

// Compare with Controller: the differences in a read-only text, and which side wins.
inline constexpr std::int32_t kQSTCompareDialogTemplate = 130;
inline constexpr std::int32_t kQSTCompareExplanation = 1200;
inline constexpr std::int32_t kQSTCompareList = 1201;
inline constexpr std::int32_t kQSTCompareSendEditor = 1202;
inline constexpr std::int32_t kQSTCompareTakeController = 1203;

// Restore Backup: a drop-down list of the backups, newest first; OK loads the one chosen.
inline constexpr std::int32_t kQSTBackupDialogTemplate = 131;
inline constexpr std::int32_t kQSTBackupExplanation = 1210;
inline constexpr std::int32_t kQSTBackupList = 1211;
