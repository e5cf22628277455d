/*
 * Limits how wide labels may ask to be, for one label, for the label directly inside a widget, or
 * for a whole widget tree. The tree walk calls itself through BoundEach and ends in the
 * single-label function, which wraps or shortens the text.
 */
#include "support/gtk/TvLabelWidthGtk.h"

void TvBoundLabelWidthGtk(GtkLabel* label, int maxChars) {
    if (label == nullptr)
        return;
    if (gtk_label_get_line_wrap(label)) {
        gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
        // GTK gives -1 for no limit. A narrower limit stays: with maxChars 80, 40 is kept, while
        // -1 and 100 become 80.
        const int limit = gtk_label_get_max_width_chars(label);
        if (limit < 0 || limit > maxChars)
            gtk_label_set_max_width_chars(label, maxChars);
        return;
    }
    // The length is counted in characters, not bytes, so accented texts are not shortened early.
    const char* text = gtk_label_get_text(label);
    // Short texts keep the size they always had.
    if (text == nullptr || g_utf8_strlen(text, -1) <= maxChars)
        return;
    gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(label, maxChars);
}

namespace {

void BoundEach(GtkWidget* widget, gpointer maxChars) {
    TvBoundLabelWidthsGtk(widget, GPOINTER_TO_INT(maxChars));
}

} // namespace

void TvBoundLabelWidthsGtk(GtkWidget* widget, int maxChars) {
    if (GTK_IS_LABEL(widget))
        TvBoundLabelWidthGtk(GTK_LABEL(widget), maxChars);
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), BoundEach, GINT_TO_POINTER(maxChars));
}

void TvBoundChildLabelWidthGtk(GtkWidget* widget, int maxChars) {
    GtkWidget* label = nullptr;
    if (GTK_IS_FRAME(widget))
        label = gtk_frame_get_label_widget(GTK_FRAME(widget));
    else if (GTK_IS_BIN(widget))
        label = gtk_bin_get_child(GTK_BIN(widget));
    if (label != nullptr && GTK_IS_LABEL(label))
        TvBoundLabelWidthGtk(GTK_LABEL(label), maxChars);
}
