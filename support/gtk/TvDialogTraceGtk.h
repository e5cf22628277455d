#pragma once
// Dialogs in the trace (a --verbose log): when each is shown, its title, then the centre of
// each of its controls in screen pixels: a template's controls by id, a message box's check box
// as "check" and its buttons by their answers. A log then says what the user was asked, and a
// script driving the program with real input knows where to click. Costs nothing without a
// trace sink.
#include <gtk/gtk.h>

// Traces the dialog once it is mapped (every time it is).
void TvTraceDialogWhenShown(GtkWindow* dialog);
