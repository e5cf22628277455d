// bare-gtk-window: a GTK 3 window as the editor's is made (a menu bar with File, Edit and Help
// over a drawing area of the editor's size, OpenGL off) that paints one fill and does nothing
// else: what any GTK 3 program costs to start and to keep, for bench_startup to compare the
// editor with.
//
//   bare-gtk-window [WIDTH HEIGHT]
#include <gtk/gtk.h>

#include <cstdlib>
#include <initializer_list>

namespace {

gboolean Paint(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 0.17, 0.18, 0.2);
    cairo_paint(cr);
    return TRUE;
}

GtkWidget* MenuBar() {
    GtkWidget* bar = gtk_menu_bar_new();
    for (const char* title : {"_File", "_Edit", "_Help"}) {
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(title);
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Item"));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
    }
    return bar;
}

} // namespace

int main(int argc, char** argv) {
    // As the editor does: Mesa's software driver would cost tens of milliseconds and megabytes.
    g_setenv("GDK_GL", "disable", FALSE);
    gtk_init(&argc, &argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 739;
    const int height = argc > 2 ? std::atoi(argv[2]) : 628;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare GTK window");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), MenuBar(), FALSE, FALSE, 0);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, width, height);
    g_signal_connect(area, "draw", G_CALLBACK(Paint), nullptr);
    gtk_box_pack_start(GTK_BOX(box), area, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
