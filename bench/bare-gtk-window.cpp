// bare-gtk-window: a GTK 3 window of the editor's size that paints one fill and does nothing
// else: what any GTK 3 program costs to start and to keep, for bench_startup to compare the
// editor with.
//
//   bare-gtk-window [WIDTH HEIGHT]
#include <gtk/gtk.h>

#include <cstdlib>

namespace {

gboolean Paint(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 0.17, 0.18, 0.2);
    cairo_paint(cr);
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 739;
    const int height = argc > 2 ? std::atoi(argv[2]) : 628;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare GTK window");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, width, height);
    g_signal_connect(area, "draw", G_CALLBACK(Paint), nullptr);
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
