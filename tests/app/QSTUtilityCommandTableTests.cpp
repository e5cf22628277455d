// The command table checked without a display: every identifier keeps its event index, no
// identifier, index or key is taken twice, every text is one the string files hold,
// and every identifier of every row, chosen through the shell, runs its own command.
#include "app/QSTUtilityCommandTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityTexts.h"
#include "app/support/FakeProgramWindow.h"
#include "app/support/RecordingCommands.h"

namespace {

TEST(QSTUtilityCommandIds, IdentifiersMapToIndexesInTableOrder) {
    const std::uint32_t ids[] = {40005, 40011, 40016, 40020, 40024,
                                 40041, 40043, 40047, 40060, 40061};
    for (std::int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(CommandIndexFromId(ids[i]), i) << ids[i];
    for (std::uint32_t other : {0u, 40002u, 40030u, 40039u, 40042u, 40048u})
        EXPECT_EQ(CommandIndexFromId(other), -1) << other;
}

TEST(QSTUtilityCommandTable, IdentifiersIndexesAndKeysAreEachTakenOnce) {
    std::map<std::uint32_t, std::uint32_t> ids; // identifier -> row's first identifier
    std::set<std::int32_t> indexes;
    std::map<std::pair<std::uint32_t, std::uint8_t>, std::uint32_t> keys;
    for (const QSTUtilityCommand& c : kQSTUtilityCommands) {
        SCOPED_TRACE(c.id);
        ASSERT_GE(c.Count(), 1u);
        for (std::uint32_t entry = 0; entry < c.Count(); ++entry) {
            EXPECT_TRUE(ids.emplace(c.id + entry, c.id).second) << "identifier taken twice";
            const QSTUtilityKey key = c.KeyOf(entry);
            if (key.code != 0) {
                EXPECT_TRUE(keys.emplace(std::pair(key.code, key.modifiers), c.id + entry).second)
                    << "key " << key.code << " taken twice";
            }
        }
        if (c.index != kRunsAtOnce) {
            EXPECT_TRUE(indexes.insert(c.index).second) << "index taken twice";
        }
    }
    // Event indexes run from 0 without a gap, so an event's index always names a command.
    ASSERT_FALSE(indexes.empty());
    EXPECT_EQ(*indexes.begin(), 0);
    EXPECT_EQ(*indexes.rbegin(), static_cast<std::int32_t>(indexes.size()) - 1);
    for (std::int32_t index : indexes)
        EXPECT_EQ(QSTFindCommandByIndex(index)->index, index);
}

TEST(QSTUtilityCommandTable, EveryCommandIsReachableWithATextOfTheStringFiles) {
    std::set<std::pair<std::uint32_t, std::uint32_t>> texts; // what the string files must hold
    for (const QSTUtilityTextEntry& t : QSTUtilityAllTexts())
        texts.emplace(t.group, t.entry);
    std::set<QSTUtilityMenu> menus;
    for (const QSTUtilityMenuTitle& m : kQSTUtilityMenus) {
        EXPECT_TRUE(menus.insert(m.menu).second);
        EXPECT_TRUE(texts.count({m.text.group, m.text.entry})) << m.text.text;
    }
    for (const QSTUtilityCommand& c : kQSTUtilityCommands) {
        SCOPED_TRACE(c.text.text);
        EXPECT_NE(c.run, nullptr);
        EXPECT_TRUE(c.menu == kMenuNone || menus.count(c.menu)) << "a menu the bar does not show";
        EXPECT_TRUE(c.menu != kMenuNone || c.key.code != 0) << "neither in a menu nor on a key";
        EXPECT_TRUE(texts.count({c.text.group, c.text.entry}));
    }
}

// Each identifier runs its own command: the event ones after the queue is drained, Exit (by
// either of its keys) and the recent entries at once.
TEST(QSTUtilityCommandTable, EachIdentifierRunsItsOwnCommandThroughTheShell) {
    QSTUtilityAppShell shell;
    RecordingCommands commands;
    FakeProgramWindow window;
    shell.SetCommands(&commands);
    shell.SetMainWindow(&window);
    for (const QSTUtilityCommand& c : kQSTUtilityCommands) {
        for (std::uint32_t entry = 0; entry < c.Count(); ++entry) {
            const std::uint32_t id = c.id + entry;
            SCOPED_TRACE(id);
            ASSERT_TRUE(shell.OnMenuCommand(id));
            EXPECT_EQ(shell.GetWaitingEventCount(), c.index == kRunsAtOnce ? 0u : 1u);
            shell.DrainEvents();
            if (id == kCmdExit || id == kCmdExitAltX) {
                EXPECT_EQ(std::exchange(window.closeRequests, 0), 1);
                EXPECT_TRUE(commands.ran.empty());
            } else {
                EXPECT_EQ(commands.ran, std::vector<std::uint32_t>{id});
            }
            commands.ran.clear();
        }
    }
    // Without the parts a command needs it does nothing, and an unknown identifier is not ours.
    shell.SetCommands(nullptr);
    shell.SetMainWindow(nullptr);
    for (const QSTUtilityCommand& c : kQSTUtilityCommands)
        EXPECT_TRUE(shell.OnMenuCommand(c.id));
    shell.DrainEvents();
    EXPECT_FALSE(shell.OnMenuCommand(40001));
}

} // namespace
