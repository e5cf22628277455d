#pragma once
// Every menu and keyboard command in one table: its identifier, the index its menu-command event
// carries (argument a of event type 1), the menu that shows it, its text, its keys and what it
// runs. The menu bar, the accelerators and the shell's dispatch are loops over this table, and a
// test checks it without a display.
//
// A new command is one row in kQSTUtilityCommands and its handler: give it an identifier of its
// own (named here when other code refers to it), the next free index when it runs from the
// event queue (kRunsAtOnce when it must act inside the window's own call, as Exit does), its
// menu (kMenuNone for a key alone), its text from app/QSTUtilityTexts.h and its keys. A new menu is
// one row in kQSTUtilityMenus. Rows stand in the order the menus show them.
#include <cstdint>
#include <span>

#include "app/IQSTUtilityCommands.h"
#include "app/IQSTUtilityMainWindow.h"
#include "app/QSTUtilityTexts.h"

class IQSTUtilityControllerLink;
class QSTUtilityPatchDocument;

enum QSTUtilityCommandId : std::uint32_t {
    kCmdExit = 40002,
    kCmdAbout = 40005,
    kCmdSave = 40011,
    kCmdSaveAs = 40016,
    kCmdOpen = 40020,
    kCmdNew = 40024,
    kCmdRecentFirst = 40030, // 40030 to 40039: Open Recent, entries 0 to 9
    kCmdRecentLast = 40039,
    kCmdOnlineSupport = 40041,
    kCmdHelp = 40043,
    kCmdPreferences = 40047,
    // The Edit menu, this program's own.
    kCmdUndo = 40060,
    kCmdRedo = 40061,
    // Looks for the controller again (a MIDI bridge started after the editor, say).
    kCmdFindController = 40062,
    // Exit's second key: Exit shows Ctrl+Q, which a Linux user expects, and Alt+X works too.
    kCmdExitAltX = 40063,
    // Copy and paste of a control's settings, and one channel for every control.
    kCmdCopyControl = 40080,
    kCmdPasteControl = 40081,
    kCmdSetChannelForAll = 40082,
    // The View menu.
    kCmdMIDIMonitor = 40070,
    // The editor beside the controller.
    kCmdCompareWithController = 40090,
    kCmdRevertToController = 40091,
    kCmdRestoreBackup = 40092,
};

// What a handler acts on: the parts start-up plugged into the shell. Any may be null; a handler
// whose part is missing does nothing.
struct QSTUtilityCommandContext {
    IQSTUtilityCommands* commands = nullptr;
    IQSTUtilityMainWindow* window = nullptr;
    IQSTUtilityControllerLink* link = nullptr;
    const QSTUtilityPatchDocument* document = nullptr;
};

// entry: the command's place in its run of identifiers (the recent entry), 0 for the others.
using QSTUtilityCommandHandler = void (*)(const QSTUtilityCommandContext& context,
                                          std::uint32_t entry);
// Whether the item can be chosen now; asked each time its menu opens.
using QSTUtilityCommandEnabled = bool (*)(const QSTUtilityCommandContext& context);

enum QSTUtilityMenu : std::uint8_t { kMenuNone, kMenuFile, kMenuEdit, kMenuView, kMenuHelp };

struct QSTUtilityMenuTitle {
    QSTUtilityMenu menu;
    QSTUtilityText text;
};

// The menu bar, left to right.
inline constexpr QSTUtilityMenuTitle kQSTUtilityMenus[] = {
    {kMenuFile, QSTText("MENU", "FILE")},
    {kMenuEdit, QSTText("MENU", "EDIT")},
    {kMenuView, QSTText("MENU", "VIEW")},
    {kMenuHelp, QSTText("MENU", "HELP")},
};

// A key and its modifiers. code is a character (letters in lower case: Shift is a modifier) or
// a function key; 0 is no key.
struct QSTUtilityKey {
    std::uint32_t code = 0;
    std::uint8_t modifiers = 0;
    constexpr bool operator==(const QSTUtilityKey&) const = default;
};

inline constexpr std::uint8_t kKeyCtrl = 1;
inline constexpr std::uint8_t kKeyShift = 2;
inline constexpr std::uint8_t kKeyAlt = 4;
// Function keys lie past the last character: F1 is kKeyF1, F2 kKeyF1 + 1, ...
inline constexpr std::uint32_t kKeyF1 = 0x110001;

constexpr QSTUtilityKey KeyCtrl(char32_t c) {
    return {c, kKeyCtrl};
}
constexpr QSTUtilityKey KeyCtrlShift(char32_t c) {
    return {c, kKeyCtrl | kKeyShift};
}
constexpr QSTUtilityKey KeyAlt(char32_t c) {
    return {c, kKeyAlt};
}
inline constexpr QSTUtilityKey kKeyNone{};
inline constexpr QSTUtilityKey kKeyFunction1{kKeyF1};
inline constexpr QSTUtilityKey kKeyFunction5{kKeyF1 + 4};

// How a row stands in its menu.
enum QSTUtilityItemFlags : std::uint8_t {
    kItemPlain = 0,
    kItemAfterSeparator = 1,
    // The item does not show its keys beside its text (they work all the same).
    kItemKeyHidden = 2,
    // A sub-menu of the recent patches, one identifier and key per entry, rebuilt each time
    // its menu opens.
    kItemRecentPatches = 4,
    // The item's keys belong to a text field while one is being edited (Ctrl+C, Ctrl+V): the
    // command does not take them then.
    kItemKeyYieldsToText = 8,
    // An item with a check mark, set from the row's `checked` each time its menu opens.
    kItemCheck = 16,
};

struct QSTUtilityCommand {
    std::uint32_t id; // the first identifier of the row's run (Open Recent's entries)
    std::int32_t index;
    QSTUtilityMenu menu;
    std::uint8_t flags; // QSTUtilityItemFlags
    QSTUtilityText text;
    QSTUtilityKey key; // of the first identifier; see KeyOf
    QSTUtilityCommandHandler run;
    QSTUtilityCommandEnabled enabled = nullptr; // null: always
    QSTUtilityCommandEnabled checked = nullptr; // the check mark of a kItemCheck row

    constexpr std::uint32_t Count() const {
        return (flags & kItemRecentPatches) != 0 ? kCmdRecentLast - kCmdRecentFirst + 1 : 1;
    }
    // The key of entry `entry` of the run (no key stays none).
    constexpr QSTUtilityKey KeyOf(std::uint32_t entry) const {
        return key.code == 0 ? key : QSTUtilityKey{key.code + entry, key.modifiers};
    }
    constexpr bool KeyShown() const { return key.code != 0 && (flags & kItemKeyHidden) == 0; }
};

// The index of a command that runs at once instead of through the event queue.
inline constexpr std::int32_t kRunsAtOnce = -1;

// A command of the document commands; its result (a save that did not happen) is theirs.
template <auto kMethod> void QSTUtilityRun(const QSTUtilityCommandContext& context, std::uint32_t) {
    if (context.commands != nullptr)
        (void)(context.commands->*kMethod)();
}
void QSTUtilityRunOpenRecent(const QSTUtilityCommandContext& context, std::uint32_t entry);
// Asks the window to close, as its close box does.
void QSTUtilityRunExit(const QSTUtilityCommandContext& context, std::uint32_t entry);
bool QSTUtilityCanUndo(const QSTUtilityCommandContext& context);
bool QSTUtilityCanRedo(const QSTUtilityCommandContext& context);
// A row is selected and no text field is being edited (paste: and something was copied);
// the channel for all: the editor shows rows. None while a load waits for the controller.
bool QSTUtilityCanCopyControl(const QSTUtilityCommandContext& context);
bool QSTUtilityCanPasteControl(const QSTUtilityCommandContext& context);
bool QSTUtilityCanSetChannelForAll(const QSTUtilityCommandContext& context);
bool QSTUtilityIsMIDIMonitorShown(const QSTUtilityCommandContext& context);
// A controller is connected and no load waits for it.
bool QSTUtilityCanAskController(const QSTUtilityCommandContext& context);

// clang-format off
inline constexpr QSTUtilityCommand kQSTUtilityCommands[] = {
    // id               index        menu       flags                                   text                     key                run                                                   enabled
    {kCmdNew,           4,           kMenuFile, kItemPlain,                             QSTText("MENU", "NEW_"), KeyCtrl('n'),      QSTUtilityRun<&IQSTUtilityCommands::New>},
    {kCmdOpen,          3,           kMenuFile, kItemPlain,                             QSTText("MENU", "OPEN"), KeyCtrl('o'),      QSTUtilityRun<&IQSTUtilityCommands::Open>},
    {kCmdRecentFirst,   kRunsAtOnce, kMenuFile, kItemRecentPatches,                     QSTText("MENU", "RCNT"), KeyCtrl('0'),      QSTUtilityRunOpenRecent},
    {kCmdSave,          1,           kMenuFile, kItemPlain,                             QSTText("MENU", "SAVE"), KeyCtrl('s'),      QSTUtilityRun<&IQSTUtilityCommands::Save>},
    {kCmdSaveAs,        2,           kMenuFile, kItemPlain,                             QSTText("MENU", "SVAS"), KeyCtrlShift('s'), QSTUtilityRun<&IQSTUtilityCommands::SaveAs>},
    {kCmdCompareWithController, 15,  kMenuFile, kItemAfterSeparator,                    QSTText("MENU", "CMPR"), kKeyNone,          QSTUtilityRun<&IQSTUtilityCommands::CompareWithController>, QSTUtilityCanAskController},
    {kCmdRevertToController, 16,     kMenuFile, kItemPlain,                             QSTText("MENU", "RVRT"), kKeyNone,          QSTUtilityRun<&IQSTUtilityCommands::RevertToController>, QSTUtilityCanAskController},
    {kCmdRestoreBackup, 17,          kMenuFile, kItemPlain,                             QSTText("MENU", "RBAK"), kKeyNone,          QSTUtilityRun<&IQSTUtilityCommands::RestoreBackup>},
    {kCmdFindController, 10,         kMenuFile, kItemAfterSeparator,                    QSTText("MENU", "FIND"), kKeyFunction5,     QSTUtilityRun<&IQSTUtilityCommands::LookForController>},
    {kCmdPreferences,   7,           kMenuFile, kItemPlain,                             QSTText("MENU", "PREF"), KeyCtrl(','),      QSTUtilityRun<&IQSTUtilityCommands::ShowPreferences>},
    {kCmdExit,          kRunsAtOnce, kMenuFile, kItemAfterSeparator,                    QSTText("MENU", "EXIT"), KeyCtrl('q'),      QSTUtilityRunExit},
    {kCmdExitAltX,      kRunsAtOnce, kMenuNone, kItemPlain,                             QSTText("MENU", "EXIT"), KeyAlt('x'),       QSTUtilityRunExit},
    {kCmdUndo,          8,           kMenuEdit, kItemPlain,                             QSTText("MENU", "UNDO"), KeyCtrl('z'),      QSTUtilityRun<&IQSTUtilityCommands::Undo>,            QSTUtilityCanUndo},
    {kCmdRedo,          9,           kMenuEdit, kItemPlain,                             QSTText("MENU", "REDO"), KeyCtrlShift('z'), QSTUtilityRun<&IQSTUtilityCommands::Redo>,            QSTUtilityCanRedo},
    {kCmdCopyControl,   11,          kMenuEdit, kItemAfterSeparator | kItemKeyYieldsToText, QSTText("MENU", "CPYC"), KeyCtrl('c'), QSTUtilityRun<&IQSTUtilityCommands::CopyControl>,  QSTUtilityCanCopyControl},
    {kCmdPasteControl,  12,          kMenuEdit, kItemKeyYieldsToText,                   QSTText("MENU", "PSTC"), KeyCtrl('v'),      QSTUtilityRun<&IQSTUtilityCommands::PasteControl>,    QSTUtilityCanPasteControl},
    {kCmdSetChannelForAll, 13,       kMenuEdit, kItemAfterSeparator,                    QSTText("MENU", "CHAL"), kKeyNone,          QSTUtilityRun<&IQSTUtilityCommands::SetChannelForAll>, QSTUtilityCanSetChannelForAll},
    {kCmdMIDIMonitor,   14,          kMenuView, kItemCheck,                             QSTText("MENU", "MMON"), KeyCtrl('m'),      QSTUtilityRun<&IQSTUtilityCommands::ToggleMIDIMonitor>, nullptr, QSTUtilityIsMIDIMonitorShown},
    {kCmdHelp,          6,           kMenuHelp, kItemPlain,                             QSTText("MENU", "OHLP"), kKeyFunction1,     QSTUtilityRun<&IQSTUtilityCommands::OpenHelp>},
    {kCmdOnlineSupport, 5,           kMenuHelp, kItemPlain,                             QSTText("MENU", "SUPP"), kKeyNone,          QSTUtilityRun<&IQSTUtilityCommands::OpenSupportPage>},
    {kCmdAbout,         0,           kMenuHelp, kItemAfterSeparator,                    QSTText("MENU", "ABUT"), KeyAlt('?'),       QSTUtilityRun<&IQSTUtilityCommands::ShowAbout>},
};
// clang-format on

// The row whose run of identifiers holds commandId, or null.
const QSTUtilityCommand* QSTFindCommand(std::uint32_t commandId);
// The row of a menu-command event's index, or null.
const QSTUtilityCommand* QSTFindCommandByIndex(std::int32_t index);
// The event index of a command identifier, or -1 for one that runs at once (Exit, the recent
// entries) or is no command.
std::int32_t CommandIndexFromId(std::uint32_t commandId);
