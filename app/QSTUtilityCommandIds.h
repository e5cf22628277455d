#pragma once
// The menu and accelerator command identifiers and the command indexes that menu-command
// events carry (argument a of event type 1).
#include <cstdint>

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
};

enum QSTUtilityCommandIndex : std::int32_t {
    kCmdIndexAbout = 0,
    kCmdIndexSave = 1,
    kCmdIndexSaveAs = 2,
    kCmdIndexOpen = 3,
    kCmdIndexNew = 4,
    kCmdIndexOnlineSupport = 5,
    kCmdIndexHelp = 6,
    kCmdIndexPreferences = 7,
    kCmdIndexUndo = 8,
    kCmdIndexRedo = 9,
};

// The command index of a menu identifier, or -1 for an identifier that is not a command of
// the event table (Exit, the recent entries and unknown ones).
std::int32_t CommandIndexFromId(std::uint32_t commandId);
