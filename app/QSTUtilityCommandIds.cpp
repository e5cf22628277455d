/*
 * Finds a command's event index as its position in a fixed array, whose order must therefore match
 * QSTUtilityCommandIndex: kCmdOpen stands fourth and gives 3.
 */
#include "app/QSTUtilityCommandIds.h"

#include <iterator>

std::int32_t CommandIndexFromId(std::uint32_t commandId) {
    static constexpr std::uint32_t kIdsByIndex[] = {
        kCmdAbout,         kCmdSave, kCmdSaveAs,      kCmdOpen, kCmdNew,
        kCmdOnlineSupport, kCmdHelp, kCmdPreferences, kCmdUndo, kCmdRedo};
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(std::size(kIdsByIndex)); ++i)
        if (kIdsByIndex[i] == commandId)
            return i;
    return -1;
}
