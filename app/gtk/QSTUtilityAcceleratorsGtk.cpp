#include "app/gtk/QSTUtilityAcceleratorsGtk.h"

#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityCommandIds.h"

namespace {

struct Accelerator {
    guint key;
    GdkModifierType modifiers;
    std::uint32_t command;
};

constexpr auto kCtrl = GDK_CONTROL_MASK;
constexpr auto kCtrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
constexpr auto kAlt = GDK_MOD1_MASK;
constexpr auto kNone = static_cast<GdkModifierType>(0);

constexpr Accelerator kAccelerators[] = {
    {GDK_KEY_question, kAlt, kCmdAbout}, {GDK_KEY_x, kAlt, kCmdExit},
    {GDK_KEY_n, kCtrl, kCmdNew},         {GDK_KEY_o, kCtrl, kCmdOpen},
    {GDK_KEY_s, kCtrl, kCmdSave},        {GDK_KEY_s, kCtrlShift, kCmdSaveAs},
    {GDK_KEY_F1, kNone, kCmdHelp},       {GDK_KEY_comma, kCtrl, kCmdPreferences},
    {GDK_KEY_z, kCtrl, kCmdUndo},        {GDK_KEY_z, kCtrlShift, kCmdRedo},
};

struct Binding {
    QSTUtilityAppShell* shell;
    std::uint32_t command;
};

gboolean Run(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
    const auto* binding = static_cast<const Binding*>(data);
    return binding->shell->OnMenuCommand(binding->command);
}

void Connect(GtkAccelGroup* group, guint key, GdkModifierType modifiers, QSTUtilityAppShell& shell,
             std::uint32_t command) {
    auto* binding = new Binding{&shell, command};
    GClosure* closure = g_cclosure_new(G_CALLBACK(Run), binding, [](gpointer data, GClosure*) {
        delete static_cast<Binding*>(data);
    });
    gtk_accel_group_connect(group, key, modifiers, GTK_ACCEL_VISIBLE, closure);
}

} // namespace

GtkAccelGroup* QSTUtilityInstallAccelerators(GtkWindow* window, QSTUtilityAppShell& shell) {
    GtkAccelGroup* group = gtk_accel_group_new();
    for (const Accelerator& a : kAccelerators)
        Connect(group, a.key, a.modifiers, shell, a.command);
    for (std::uint32_t i = 0; i <= kCmdRecentLast - kCmdRecentFirst; ++i)
        Connect(group, GDK_KEY_0 + i, kCtrl, shell, kCmdRecentFirst + i);
    gtk_window_add_accel_group(window, group);
    g_object_unref(group); // the window keeps it
    return group;
}

bool QSTUtilityShownAccelerator(std::uint32_t commandId, guint& key, GdkModifierType& modifiers) {
    if (commandId >= kCmdRecentFirst && commandId <= kCmdRecentLast) {
        key = GDK_KEY_0 + (commandId - kCmdRecentFirst);
        modifiers = kCtrl;
        return true;
    }
    if (commandId == kCmdAbout || commandId == kCmdExit)
        return false;
    for (const Accelerator& a : kAccelerators) {
        if (a.command == commandId) {
            key = a.key;
            modifiers = a.modifiers;
            return true;
        }
    }
    return false;
}
