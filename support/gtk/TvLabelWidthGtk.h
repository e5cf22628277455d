#pragma once
// Texts come from string files, which may hold anything up to the cut length: a label must not
// make its window wider than the screen. A long text that does not wrap is shortened with an
// ellipsis at a width of its own; one that wraps is wrapped within words too, at that width.
#include <gtk/gtk.h>

// Wide enough for every text of the program's own string files.
constexpr int kTvMaxLabelChars = 80;

void TvBoundLabelWidthGtk(GtkLabel* label, int maxChars = kTvMaxLabelChars);
// The label a button, check box, radio button, menu item or frame shows its text in, if any.
void TvBoundChildLabelWidthGtk(GtkWidget* widget, int maxChars = kTvMaxLabelChars);
// Every label in the widget and below it, the inner ones of dialogs included.
void TvBoundLabelWidthsGtk(GtkWidget* widget, int maxChars = kTvMaxLabelChars);
