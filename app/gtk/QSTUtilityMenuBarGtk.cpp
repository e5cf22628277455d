#include "app/gtk/QSTUtilityMenuBarGtk.h"

#include <functional>

#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityCommandIds.h"
#include "app/QSTUtilityTexts.h"
#include "app/gtk/QSTUtilityAcceleratorsGtk.h"

namespace {

constexpr const char* kCommandKey = "qst-command";
// A recent path longer than this is shortened in the middle on screen (its tooltip is whole).
constexpr int kMaxRecentChars = 80;

std::uint32_t CommandOf(GtkWidget* item) {
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kCommandKey));
}

} // namespace

std::string QSTUtilityMnemonicGtk(const TvStringEx& text) {
    std::string out;
    const std::string in = text.CStr();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '&' && i + 1 < in.size() && in[i + 1] == '&')
            out += in[++i];
        else if (in[i] == '&')
            out += '_';
        else if (in[i] == '_')
            out += "__";
        else
            out += in[i];
    }
    return out;
}

QSTUtilityMenuBarGtk::QSTUtilityMenuBarGtk(QSTUtilityAppShell& shell)
    : m_shell(shell), m_bar(gtk_menu_bar_new()) {
    BuildFileMenu();
    BuildEditMenu();
    BuildHelpMenu();
    gtk_widget_show_all(m_bar);
}

GtkWidget* QSTUtilityMenuBarGtk::AddMenu(const TvStringEx& title) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(QSTUtilityMnemonicGtk(title).c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(m_bar), top);
    return menu;
}

GtkWidget* QSTUtilityMenuBarGtk::AddItem(GtkWidget* menu, const TvStringEx& text,
                                         std::uint32_t commandId) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(QSTUtilityMnemonicGtk(text).c_str());
    g_object_set_data(G_OBJECT(item), kCommandKey, GUINT_TO_POINTER(commandId));
    g_signal_connect(item, "activate", G_CALLBACK(OnActivate), this);
    ShowAccelerator(item, commandId);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

// The keys are the window's accelerators; the label only shows them.
void QSTUtilityMenuBarGtk::ShowAccelerator(GtkWidget* item, std::uint32_t commandId) {
    guint key = 0;
    GdkModifierType modifiers{};
    if (!QSTUtilityShownAccelerator(commandId, key, modifiers))
        return;
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    if (GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
}

void QSTUtilityMenuBarGtk::AddSeparator(GtkWidget* menu) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

void QSTUtilityMenuBarGtk::BuildFileMenu() {
    GtkWidget* menu = AddMenu(QSTGetText(QSTText("MENU", "FILE")));
    AddItem(menu, QSTGetText(QSTText("MENU", "NEW_")), kCmdNew);
    AddItem(menu, QSTGetText(QSTText("MENU", "OPEN")), kCmdOpen);
    GtkWidget* recent = gtk_menu_item_new_with_mnemonic(
        QSTUtilityMnemonicGtk(QSTGetText(QSTText("MENU", "RCNT"))).c_str());
    m_recentMenu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(recent), m_recentMenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), recent);
    AddItem(menu, QSTGetText(QSTText("MENU", "SAVE")), kCmdSave);
    AddItem(menu, QSTGetText(QSTText("MENU", "SVAS")), kCmdSaveAs);
    AddSeparator(menu);
    AddItem(menu, QSTGetText(QSTText("MENU", "PREF")), kCmdPreferences);
    AddSeparator(menu);
    AddItem(menu, QSTGetText(QSTText("MENU", "EXIT")), kCmdExit);
    g_signal_connect(menu, "show", G_CALLBACK(OnFileMenuShow), this);
    RebuildRecentMenu();
}

void QSTUtilityMenuBarGtk::BuildEditMenu() {
    GtkWidget* menu = AddMenu(QSTGetText(QSTText("MENU", "EDIT")));
    m_undo = AddItem(menu, QSTGetText(QSTText("MENU", "UNDO")), kCmdUndo);
    m_redo = AddItem(menu, QSTGetText(QSTText("MENU", "REDO")), kCmdRedo);
    g_signal_connect(menu, "show", G_CALLBACK(OnEditMenuShow), this);
    UpdateEditItems();
}

void QSTUtilityMenuBarGtk::BuildHelpMenu() {
    GtkWidget* menu = AddMenu(QSTGetText(QSTText("MENU", "HELP")));
    AddItem(menu, QSTGetText(QSTText("MENU", "OHLP")), kCmdHelp);
    AddItem(menu, QSTGetText(QSTText("MENU", "SUPP")), kCmdOnlineSupport);
    AddSeparator(menu);
    AddItem(menu, QSTGetText(QSTText("MENU", "ABUT")), kCmdAbout);
}

// An empty list still leaves one greyed "(None)" item, so the sub-menu never looks broken.
void QSTUtilityMenuBarGtk::RebuildRecentMenu() {
    GList* old = gtk_container_get_children(GTK_CONTAINER(m_recentMenu));
    for (GList* item = old; item != nullptr; item = item->next)
        gtk_widget_destroy(GTK_WIDGET(item->data));
    g_list_free(old);
    const TvArray<TvStringEx>& recent = m_shell.Document().GetRecentPatches();
    if (recent.GetCount() == 0) {
        GtkWidget* none =
            AddItem(m_recentMenu, QSTGetText(QSTText("MENU", "NONE")), kCmdRecentFirst);
        gtk_widget_set_sensitive(none, FALSE);
    }
    for (std::uint32_t i = 0; i < recent.GetCount() && i <= kCmdRecentLast - kCmdRecentFirst; ++i) {
        // A path is shown as it is: no access keys, and bytes that are no UTF-8 replaced.
        gchar* text = g_utf8_make_valid(recent[i].CStr(), -1);
        GtkWidget* item = gtk_menu_item_new_with_label(text);
        gtk_widget_set_tooltip_text(item, text);
        g_free(text);
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
        gtk_label_set_max_width_chars(GTK_LABEL(label), kMaxRecentChars);
        g_object_set_data(G_OBJECT(item), kCommandKey, GUINT_TO_POINTER(kCmdRecentFirst + i));
        g_signal_connect(item, "activate", G_CALLBACK(OnActivate), this);
        ShowAccelerator(item, kCmdRecentFirst + i);
        gtk_menu_shell_append(GTK_MENU_SHELL(m_recentMenu), item);
    }
    gtk_widget_show_all(m_recentMenu);
}

void QSTUtilityMenuBarGtk::UpdateEditItems() {
    gtk_widget_set_sensitive(m_undo, m_shell.Document().CanUndo());
    gtk_widget_set_sensitive(m_redo, m_shell.Document().CanRedo());
}

GtkWidget* QSTUtilityMenuBarGtk::FindItem(std::uint32_t commandId) const {
    GtkWidget* found = nullptr;
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* shell) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(shell));
        for (GList* i = items; i != nullptr && found == nullptr; i = i->next) {
            GtkWidget* item = GTK_WIDGET(i->data);
            if (CommandOf(item) == commandId)
                found = item;
            else if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)))
                visit(sub);
        }
        g_list_free(items);
    };
    visit(m_bar);
    return found;
}

void QSTUtilityMenuBarGtk::OnActivate(GtkMenuItem* item, gpointer self) {
    auto* bar = static_cast<QSTUtilityMenuBarGtk*>(self);
    (void)bar->m_shell.OnMenuCommand(CommandOf(GTK_WIDGET(item)));
}

void QSTUtilityMenuBarGtk::OnFileMenuShow(GtkWidget*, gpointer self) {
    static_cast<QSTUtilityMenuBarGtk*>(self)->RebuildRecentMenu();
}

void QSTUtilityMenuBarGtk::OnEditMenuShow(GtkWidget*, gpointer self) {
    static_cast<QSTUtilityMenuBarGtk*>(self)->UpdateEditItems();
}
