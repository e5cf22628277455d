#pragma once
// Documents and web pages opened through GTK (gtk_show_uri_on_window, with GIO's default
// handler as the fallback when GTK has no display or cannot launch it).
#include "support/TvShellOpen.h"

typedef struct _GtkWindow GtkWindow;

class TvShellOpenerGtk : public ITvShellOpener {
public:
    [[nodiscard]] TvStatus OpenURI(const char* uri) override;
    // The window a launched program is started for (its display, and on a portal its parent);
    // null: the default display. Not owned; clear it before the window goes.
    void SetParent(GtkWindow* parent) { m_parent = parent; }

private:
    GtkWindow* m_parent = nullptr;
};

// Installs the process's GTK opener and returns it (made once).
TvShellOpenerGtk& TvShellOpenInstallGtk();
