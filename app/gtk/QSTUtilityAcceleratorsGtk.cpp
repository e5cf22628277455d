/*
 * Binds each key of the command table to a call of the shell's OnMenuCommand. The installer walks
 * the table, translates each key to GTK's form and connects one closure per key, which owns the
 * small record naming shell and command.
 */
#include "app/gtk/QSTUtilityAcceleratorsGtk.h"

#include "app/IQSTUtilityWindowMessages.h"

namespace {

struct Binding {
    IQSTUtilityWindowMessages* shell;
    std::uint32_t command;
};

gboolean Run(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
    const auto* binding = static_cast<const Binding*>(data);
    return binding->shell->OnMenuCommand(binding->command);
}

// The closure's finalizer deletes the binding, so it lives until GTK lets go of the closure. The
// shell is kept as a bare pointer.
void Connect(GtkAccelGroup* group, guint key, GdkModifierType modifiers,
             IQSTUtilityWindowMessages& shell, std::uint32_t command) {
    auto* binding = new Binding{&shell, command};
    GClosure* closure = g_cclosure_new(G_CALLBACK(Run), binding, [](gpointer data, GClosure*) {
        delete static_cast<Binding*>(data);
    });
    gtk_accel_group_connect(group, key, modifiers, GTK_ACCEL_VISIBLE, closure);
}

} // namespace

// On false, neither output is written. Function keys map by their distance from F1, so kKeyF1 + 4
// gives GDK_KEY_F5; other codes are taken as Unicode characters.
bool QSTUtilityKeyGtk(QSTUtilityKey key, guint& keyval, GdkModifierType& modifiers) {
    if (key.code == 0)
        return false;
    keyval =
        key.code >= kKeyF1 ? GDK_KEY_F1 + (key.code - kKeyF1) : gdk_unicode_to_keyval(key.code);
    int mask = 0;
    if ((key.modifiers & kKeyCtrl) != 0)
        mask |= GDK_CONTROL_MASK;
    if ((key.modifiers & kKeyShift) != 0)
        mask |= GDK_SHIFT_MASK;
    if ((key.modifiers & kKeyAlt) != 0)
        mask |= GDK_MOD1_MASK;
    modifiers = static_cast<GdkModifierType>(mask);
    return true;
}

GtkAccelGroup* QSTUtilityInstallAccelerators(GtkWindow* window, IQSTUtilityWindowMessages& shell) {
    GtkAccelGroup* group = gtk_accel_group_new();
    for (const QSTUtilityCommand& command : kQSTUtilityCommands) {
        // A table command may cover several entries with consecutive ids: entry 2 runs command.id
        // + 2.
        for (std::uint32_t entry = 0; entry < command.Count(); ++entry) {
            guint key = 0;
            GdkModifierType modifiers{};
            if (QSTUtilityKeyGtk(command.KeyOf(entry), key, modifiers))
                Connect(group, key, modifiers, shell, command.id + entry);
        }
    }
    gtk_window_add_accel_group(window, group);
    g_object_unref(group); // the window keeps it
    return group;
}
