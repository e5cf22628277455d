// A drag source of another X client for the drop tests: a small window that offers the URIs
// given on its command line as text/uri-list. It says on standard output when a drag begins,
// every action the drop target shows while the drag is over it, and how the drag ended.
//   qst-test-drag-source X Y URI...
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<gchar*> g_uris;

void Say(const char* format, int value) {
    std::printf(format, value);
    std::printf("\n");
    std::fflush(stdout);
}

void OnActionChanged(GdkDragContext*, GdkDragAction action, gpointer) {
    Say("action %d", static_cast<int>(action));
}

void OnDragBegin(GtkWidget*, GdkDragContext* context, gpointer) {
    g_signal_connect(context, "action-changed", G_CALLBACK(OnActionChanged), nullptr);
    Say("begin %d", 0);
}

void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer) {
    gtk_selection_data_set_uris(selection, g_uris.data());
    Say("data %d", 0);
}

gboolean OnDragFailed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) {
    Say("failed %d", static_cast<int>(result));
    return TRUE; // no animation back to the source
}

void OnDragEnd(GtkWidget*, GdkDragContext* context, gpointer) {
    Say("end %d", static_cast<int>(gdk_drag_context_get_selected_action(context)));
}

} // namespace

int main(int argc, char** argv) {
    g_setenv("GDK_GL", "disable", FALSE);
    gtk_init(&argc, &argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: qst-test-drag-source X Y URI...\n");
        return 2;
    }
    for (int i = 3; i < argc; ++i)
        g_uris.push_back(argv[i]);
    g_uris.push_back(nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "qst-test-drag-source");
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 100);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    const GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-begin", G_CALLBACK(OnDragBegin), nullptr);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(OnDataGet), nullptr);
    g_signal_connect(box, "drag-failed", G_CALLBACK(OnDragFailed), nullptr);
    g_signal_connect(box, "drag-end", G_CALLBACK(OnDragEnd), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    Say("ready %d", 0);
    gtk_main();
    return 0;
}
