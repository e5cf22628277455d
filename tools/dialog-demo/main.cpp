// dialog-demo: the start-up and preference dialogs and the save dialog in a window of their own,
// the way the editor's start-up shows them with no controller attached. Until the editor shows
// them itself, this is what the Xvfb script (run-under-xvfb.sh) drives with real X input.
//   dialog-demo --settings=FILE [--controller]
// Prints what happened on standard output, one line per event, and the place of every control
// of each dialog shown ("control dialog=<title> id=<id> x=<x> y=<y>", the centre in screen
// pixels) so that a script can click them.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "app/QSTUtilityPatchFileDialogs.h"
#include "app/QSTUtilityStartupDialogs.h"
#include "app/QSTUtilityStrings.h"
#include "app/QSTUtilityTexts.h"
#include "app/TvPrefStorage.h"
#include "support/expat/TvXMLParserExpat.h"
#include "support/gtk/TvDialogBackendGtk.h"
#include "support/gtk/TvDlgImplGtk.h"
#include "xg/gtk/XGWindowPortGtk.h"

namespace {

struct Demo {
    std::unique_ptr<TvPrefStorage> settings;
    GtkWidget* window = nullptr;
    std::string title;
};

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void ForEachWidget(GtkWidget* widget, const std::function<void(GtkWidget*)>& visit) {
    visit(widget);
    if (!GTK_IS_CONTAINER(widget))
        return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c != nullptr; c = c->next)
        ForEachWidget(GTK_WIDGET(c->data), visit);
    g_list_free(children);
}

void ReportPlace(GtkWindow* dialog, GtkWidget* widget, const std::string& name) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(dialog, &x, &y);
    int wx = 0;
    int wy = 0;
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    gtk_widget_translate_coordinates(widget, GTK_WIDGET(dialog), 0, 0, &wx, &wy);
    Say("control dialog=" + std::string(gtk_window_get_title(dialog)) + " id=" + name + " x=" +
        std::to_string(x + wx + a.width / 2) + " y=" + std::to_string(y + wy + a.height / 2));
}

// Each dialog once it has its size: the centre of each control, by id (a message box's check
// box is "check").
gboolean ReportDialogs(gpointer) {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        GtkWindow* dialog = GTK_WINDOW(item->data);
        // Marked on the object: a new dialog may take the address of one gone.
        if (!GTK_IS_DIALOG(dialog) || !gtk_widget_get_mapped(GTK_WIDGET(dialog)) ||
            g_object_get_data(G_OBJECT(dialog), "dialog-demo-reported") != nullptr)
            continue;
        g_object_set_data(G_OBJECT(dialog), "dialog-demo-reported", dialog);
        ForEachWidget(GTK_WIDGET(dialog), [&](GtkWidget* w) {
            if (!gtk_widget_get_visible(w))
                return;
            const std::int32_t id = TvDlgImplGtk::WidgetId(w);
            if (id > 0)
                ReportPlace(dialog, w, std::to_string(id));
            else if (GTK_IS_MESSAGE_DIALOG(dialog) && GTK_IS_CHECK_BUTTON(w))
                ReportPlace(dialog, w, "check");
        });
        Say("dialog shown " + std::string(gtk_window_get_title(dialog)));
    }
    g_list_free(toplevels);
    return G_SOURCE_CONTINUE;
}

void SaveAs(Demo& demo) {
    TvStringEx path;
    if (QSTUtilityChoosePatchToSave(*demo.settings, demo.window, "", path))
        Say("save chosen " + std::string(path.View()));
    else
        Say("save cancelled");
    Say("title " + std::string(gtk_window_get_title(GTK_WINDOW(demo.window))));
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto& demo = *static_cast<Demo*>(data);
    const guint mods = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
    if (mods == GDK_CONTROL_MASK && event->keyval == GDK_KEY_comma) {
        QSTUtilityShowPreferences(*demo.settings, demo.window);
        Say("preferences closed");
        return TRUE;
    }
    if (mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) &&
        (event->keyval == GDK_KEY_S || event->keyval == GDK_KEY_s)) {
        SaveAs(demo);
        return TRUE;
    }
    return FALSE;
}

gboolean StartMessage(gpointer data) {
    auto& demo = *static_cast<Demo*>(data);
    QSTUtilityShowStartMessage(*demo.settings, demo.window);
    Say("ready");
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
    std::string settingsPath;
    bool controller = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--settings=", 11) == 0)
            settingsPath = argv[i] + 11;
        else if (std::strcmp(argv[i], "--controller") == 0)
            controller = true;
    }
    if (settingsPath.empty()) {
        std::fprintf(stderr, "usage: dialog-demo --settings=FILE [--controller]\n");
        return 2;
    }
    XGWindowPortGtk::PrepareGtk();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "dialog-demo: no display\n");
        return 1;
    }
    TvXMLParserExpat::Install();
    TvDialogBackendGtk::Install();
    Demo demo;
    demo.settings = std::make_unique<TvPrefStorage>(TvStringEx(settingsPath.c_str()));
    auto strings = QSTUtilityLoadStrings(*demo.settings, QSTUtilityResourceFolder());
    g_timeout_add(50, &ReportDialogs, nullptr);

    // Start-up without a controller: ask before the main window is shown.
    ControllerModel model = kModelDravik;
    if (!controller)
        model = QSTUtilityChooseModelWithoutController(*demo.settings);
    Say(std::string("model ") + (model == kModelPellor ? "Pellor" : "Dravik"));

    demo.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    demo.title = std::string(QSTGetText(QSTText("APP_", "TITL")).View()) + " - " +
                 std::string(QSTGetText(QSTText("APP_", "UNTI")).View()) + "*";
    gtk_window_set_title(GTK_WINDOW(demo.window), demo.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(demo.window), 640, 420);
    gtk_window_move(GTK_WINDOW(demo.window), 100, 80);
    GtkWidget* label = gtk_label_new(model == kModelPellor ? "QST Pellor MkII" : "QST Dravik MkII");
    gtk_container_add(GTK_CONTAINER(demo.window), label);
    g_signal_connect(demo.window, "key-press-event", G_CALLBACK(OnKey), &demo);
    g_signal_connect(demo.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(demo.window);
    g_idle_add(&StartMessage, &demo);
    gtk_main();
    return 0;
}
