#pragma once
// The main window's menu bar on GTK, built from the command table (app/QSTUtilityCommandTable.h):
// its menus in order, each item with its text, the keys it shows (the window's accelerators,
// QSTUtilityAcceleratorsGtk.h, are the ones that work) and its command identifier, which it runs
// through the shell. "Open Recent" is rebuilt from the recent list each time the File menu
// opens; items whose command cannot run now (Undo and Redo with nothing to take back or do again)
// are greyed out, and check marks (View > MIDI Monitor) set, each time their menu opens.
// User-interface thread only.
#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/QSTUtilityCommandTable.h"
#include "support/TvStringEx.h"

class IQSTUtilityWindowMessages;

// Our texts mark access keys with "&" ("&&" for the character itself); GTK with "_".
std::string QSTUtilityMnemonicGtk(const TvStringEx& text);

class QSTUtilityMenuBarGtk {
public:
    // Builds the bar with the localized texts of the moment. The shell must outlive the bar;
    // the bar's widgets belong to the window once the caller packs GetWidget() into it.
    explicit QSTUtilityMenuBarGtk(IQSTUtilityWindowMessages& shell);
    QSTUtilityMenuBarGtk(const QSTUtilityMenuBarGtk&) = delete;
    QSTUtilityMenuBarGtk& operator=(const QSTUtilityMenuBarGtk&) = delete;

    GtkWidget* GetWidget() const { return m_bar; }
    // What opening a menu does: the recent list (File), the items' enabled state (every menu).
    void RebuildRecentMenu();
    void UpdateEnabledItems();
    // The item with the command identifier (the first recent entry is 40030), or null.
    GtkWidget* FindItem(std::uint32_t commandId) const;

private:
    GtkWidget* AddMenu(const TvStringEx& title);
    void AddCommand(GtkWidget* menu, const QSTUtilityCommand& command);
    GtkWidget* AddItem(GtkWidget* menu, const TvStringEx& text, std::uint32_t commandId,
                       QSTUtilityKey shownKey, bool check = false);
    void AddRecentMenu(GtkWidget* menu, const QSTUtilityCommand& command);
    static void OnActivate(GtkMenuItem* item, gpointer self);
    static void OnMenuShow(GtkWidget* menu, gpointer self);

    IQSTUtilityWindowMessages& m_shell;
    GtkWidget* m_bar = nullptr;
    // Open Recent: its row, its sub-menu and the menu that holds it.
    const QSTUtilityCommand* m_recent = nullptr;
    GtkWidget* m_recentMenu = nullptr;
    GtkWidget* m_recentParent = nullptr;
    // The items that are enabled only at times or carry a check mark, with their rows.
    std::vector<std::pair<GtkWidget*, const QSTUtilityCommand*>> m_enabledAtTimes;
};
