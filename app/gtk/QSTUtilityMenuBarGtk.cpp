/*
 * Builds the menu bar from the command table and keeps its items in step with the shell. The
 * constructor makes one menu per table title and fills it with the rows that name it; each command
 * item carries its identifier as object data, which one shared handler reads back and passes to
 * the shell. Rows whose state can change are remembered beside their widgets, and Open Recent has
 * its own fields because its entries are remade. Showing a top-level menu refreshes this state, so
 * nothing has to notify the bar when the shell's state changes.
 */
#include "app/gtk/QSTUtilityMenuBarGtk.h"

#include <functional>

#include "app/IQSTUtilityWindowMessages.h"
#include "app/QSTUtilityTexts.h"
#include "app/gtk/QSTUtilityAcceleratorsGtk.h"
#include "support/gtk/TvLabelWidthGtk.h"

namespace {

constexpr const char* kCommandKey = "qst-command";
// A recent path longer than this is shortened in the middle on screen (its tooltip is whole).
constexpr int kMaxRecentChars = 80;
// The menu bar sets the window's width: four titles of this length still fit the editor.
constexpr int kMaxTitleChars = 18;

// Gives 0 for an item that carries no identifier: a menu title, a separator or the Open Recent
// item itself.
std::uint32_t CommandOf(GtkWidget* item) {
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kCommandKey));
}

// The keys are the window's accelerators; the label only shows them.
void ShowKey(GtkWidget* item, QSTUtilityKey key) {
    guint keyval = 0;
    GdkModifierType modifiers{};
    if (!QSTUtilityKeyGtk(key, keyval, modifiers))
        return;
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    if (GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keyval, modifiers);
}

} // namespace

// Doubling a "_" keeps GTK from taking it for an access key. For example "A&&B_1 &Go" becomes
// "A&B__1 _Go", which GTK shows as "A&B_1 Go" with G as the access key.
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

QSTUtilityMenuBarGtk::QSTUtilityMenuBarGtk(IQSTUtilityWindowMessages& shell)
    : m_shell(shell), m_bar(gtk_menu_bar_new()) {
    for (const QSTUtilityMenuTitle& title : kQSTUtilityMenus) {
        GtkWidget* menu = AddMenu(QSTGetText(title.text));
        for (const QSTUtilityCommand& command : kQSTUtilityCommands) {
            if (command.menu == title.menu)
                AddCommand(menu, command);
        }
        g_signal_connect(menu, "show", G_CALLBACK(OnMenuShow), this);
    }
    // m_recent is set only when a table row carries kItemRecentPatches, and the rebuild
    // dereferences it.
    if (m_recent != nullptr)
        RebuildRecentMenu();
    UpdateEnabledItems();
    gtk_widget_show_all(m_bar);
}

GtkWidget* QSTUtilityMenuBarGtk::AddMenu(const TvStringEx& title) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(QSTUtilityMnemonicGtk(title).c_str());
    TvBoundChildLabelWidthGtk(top, kMaxTitleChars);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(m_bar), top);
    return menu;
}

void QSTUtilityMenuBarGtk::AddCommand(GtkWidget* menu, const QSTUtilityCommand& command) {
    if ((command.flags & kItemAfterSeparator) != 0)
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    if ((command.flags & kItemRecentPatches) != 0) {
        AddRecentMenu(menu, command);
        return;
    }
    // A row counts as a check item only with both the flag and a function to read its state;
    // otherwise it becomes a plain item.
    const bool check = (command.flags & kItemCheck) != 0 && command.checked != nullptr;
    GtkWidget* item = AddItem(menu, QSTGetText(command.text), command.id,
                              command.KeyShown() ? command.key : kKeyNone, check);
    // The row is kept by address, so command must refer to the table's own entry, not to a
    // temporary copy.
    if (command.enabled != nullptr || check)
        m_enabledAtTimes.emplace_back(item, &command);
}

GtkWidget* QSTUtilityMenuBarGtk::AddItem(GtkWidget* menu, const TvStringEx& text,
                                         std::uint32_t commandId, QSTUtilityKey shownKey,
                                         bool check) {
    const std::string mnemonic = QSTUtilityMnemonicGtk(text);
    GtkWidget* item = check ? gtk_check_menu_item_new_with_mnemonic(mnemonic.c_str())
                            : gtk_menu_item_new_with_mnemonic(mnemonic.c_str());
    TvBoundChildLabelWidthGtk(item);
    g_object_set_data(G_OBJECT(item), kCommandKey, GUINT_TO_POINTER(commandId));
    g_signal_connect(item, "activate", G_CALLBACK(OnActivate), this);
    ShowKey(item, shownKey);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

// The item made here only opens its sub-menu: it gets no identifier and no "activate" handler. Its
// entries get both in RebuildRecentMenu.
void QSTUtilityMenuBarGtk::AddRecentMenu(GtkWidget* menu, const QSTUtilityCommand& command) {
    GtkWidget* recent =
        gtk_menu_item_new_with_mnemonic(QSTUtilityMnemonicGtk(QSTGetText(command.text)).c_str());
    TvBoundChildLabelWidthGtk(recent);
    m_recent = &command;
    m_recentMenu = gtk_menu_new();
    m_recentParent = menu;
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(recent), m_recentMenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), recent);
}

// An empty list still leaves one greyed "(None)" item, so the sub-menu never looks broken.
void QSTUtilityMenuBarGtk::RebuildRecentMenu() {
    // GTK hands out a new list here, so destroying an item, which also takes it out of the menu,
    // leaves the walk intact. None of these items is in m_enabledAtTimes, which only AddCommand
    // fills, so no pointer there dangles afterwards.
    GList* old = gtk_container_get_children(GTK_CONTAINER(m_recentMenu));
    for (GList* item = old; item != nullptr; item = item->next)
        gtk_widget_destroy(GTK_WIDGET(item->data));
    g_list_free(old);
    const TvArray<TvStringEx>& recent = m_shell.GetRecentPatches();
    const auto shownKey = [this](std::uint32_t entry) {
        return m_recent->KeyShown() ? m_recent->KeyOf(entry) : kKeyNone;
    };
    if (recent.GetCount() == 0) {
        // Greyed, and no key beside it: Ctrl+0 opens nothing then.
        GtkWidget* none =
            AddItem(m_recentMenu, QSTGetText(QSTText("MENU", "NONE")), m_recent->id, kKeyNone);
        gtk_widget_set_sensitive(none, FALSE);
    }
    // Stops at the shorter of the list and the range of identifiers the row reserves, so an entry
    // cannot run into another command's identifier.
    for (std::uint32_t i = 0; i < recent.GetCount() && i < m_recent->Count(); ++i) {
        // A path is shown as it is: no access keys, and bytes that are no UTF-8 replaced.
        gchar* text = g_utf8_make_valid(recent[i].CStr(), -1);
        GtkWidget* item = gtk_menu_item_new_with_label(text);
        gtk_widget_set_tooltip_text(item, text);
        // The label and the tooltip each hold their own copy by now.
        g_free(text);
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
        gtk_label_set_max_width_chars(GTK_LABEL(label), kMaxRecentChars);
        // The identifier encodes the position in the list: with a first identifier of 40030, the
        // third path (i = 2) gets 40032.
        g_object_set_data(G_OBJECT(item), kCommandKey, GUINT_TO_POINTER(m_recent->id + i));
        g_signal_connect(item, "activate", G_CALLBACK(OnActivate), this);
        ShowKey(item, shownKey(i));
        gtk_menu_shell_append(GTK_MENU_SHELL(m_recentMenu), item);
    }
    gtk_widget_show_all(m_recentMenu);
}

void QSTUtilityMenuBarGtk::UpdateEnabledItems() {
    // Taken once, so that every item is judged against the same state.
    const QSTUtilityCommandContext context = m_shell.CommandContext();
    for (const auto& [item, command] : m_enabledAtTimes) {
        if (command->enabled != nullptr)
            gtk_widget_set_sensitive(item, command->enabled(context));
        if (GTK_IS_CHECK_MENU_ITEM(item) && command->checked != nullptr) {
            // Showing the state is no choice of the user's: the command must not run.
            g_signal_handlers_block_by_func(item, reinterpret_cast<gpointer>(OnActivate), this);
            // Changing the state emits "activate", hence the block around it. Blocking matches on
            // function and data, so both calls must name the same pair as the connection in
            // AddItem.
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), command->checked(context));
            g_signal_handlers_unblock_by_func(item, reinterpret_cast<gpointer>(OnActivate), this);
        }
    }
}

// Searches depth first through the sub-menus; once found is set, the loops at every level end, and
// each still frees its list. With an empty recent list, the first recent identifier finds the
// greyed "(None)" item, which carries it too.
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

void QSTUtilityMenuBarGtk::OnMenuShow(GtkWidget* menu, gpointer self) {
    auto* bar = static_cast<QSTUtilityMenuBarGtk*>(self);
    // Rebuilding comes only with the menu that holds Open Recent, while the update after it covers
    // the remembered items of all menus.
    if (menu == bar->m_recentParent)
        bar->RebuildRecentMenu();
    bar->UpdateEnabledItems();
}
