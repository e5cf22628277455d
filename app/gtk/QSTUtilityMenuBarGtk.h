#pragma once
// The main window's menu bar and keyboard accelerators on GTK: File (New, Open..., Open Recent,
// Save, Save As..., Preferences..., Exit), Edit (Undo, Redo) and Help (Open Help, Online Support,
// About). Every item carries its command identifier and runs it through the shell, as the
// window's accelerators do (QSTUtilityAcceleratorsGtk.h; the items show their keys). "Open Recent"
// is rebuilt from the recent list each time the File menu opens, Undo and Redo are greyed out when
// there is nothing to take back or do again each time the Edit menu opens. User-interface thread
// only.
#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "support/TvStringEx.h"

class QSTUtilityAppShell;

// Our texts mark access keys with "&" ("&&" for the character itself); GTK with "_".
std::string QSTUtilityMnemonicGtk(const TvStringEx& text);

class QSTUtilityMenuBarGtk {
public:
    // Builds the bar with the localized texts of the moment. The shell must outlive the bar;
    // the bar's widgets belong to the window once the caller packs GetWidget() into it.
    explicit QSTUtilityMenuBarGtk(QSTUtilityAppShell& shell);
    QSTUtilityMenuBarGtk(const QSTUtilityMenuBarGtk&) = delete;
    QSTUtilityMenuBarGtk& operator=(const QSTUtilityMenuBarGtk&) = delete;

    GtkWidget* GetWidget() const { return m_bar; }
    // What opening the File and the Edit menu does.
    void RebuildRecentMenu();
    void UpdateEditItems();
    // The item with the command identifier (the first recent entry is 40030), or null.
    GtkWidget* FindItem(std::uint32_t commandId) const;

private:
    GtkWidget* AddMenu(const TvStringEx& title);
    GtkWidget* AddItem(GtkWidget* menu, const TvStringEx& text, std::uint32_t commandId);
    void AddSeparator(GtkWidget* menu);
    void BuildFileMenu();
    void BuildEditMenu();
    void BuildHelpMenu();
    void ShowAccelerator(GtkWidget* item, std::uint32_t commandId);
    static void OnActivate(GtkMenuItem* item, gpointer self);
    static void OnFileMenuShow(GtkWidget* menu, gpointer self);
    static void OnEditMenuShow(GtkWidget* menu, gpointer self);

    QSTUtilityAppShell& m_shell;
    GtkWidget* m_bar = nullptr;
    GtkWidget* m_recentMenu = nullptr;
    GtkWidget* m_undo = nullptr;
    GtkWidget* m_redo = nullptr;
};
