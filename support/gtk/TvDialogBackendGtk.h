#pragma once
// The dialog layer on GTK: dialogs from GtkBuilder templates (TvDlgImplGtk), message boxes as
// GtkMessageDialog with the check box in the message area, and the open and save dialogs as
// GtkFileChooserDialog. Split by concern: TvDialogBackendGtk.cpp (install, centring),
// TvMessageBoxGtk.cpp, TvFileDialogGtk.cpp. GTK must be initialised before any is shown.
#include <gtk/gtk.h>

#include "support/TvDialogBackend.h"

class TvDialogBackendGtk : public ITvDialogBackend {
public:
    // Makes the process-wide GTK back end the installed one.
    static void Install();
    static TvDialogBackendGtk& Get();

    // The GtkWindow a handle names, or null when it is none.
    static GtkWindow* AsWindow(TvWindowHandle handle);
    // Moves window so it is centred on reference (null or hidden: the screen) and lies within
    // the work area of the reference's monitor.
    static void CenterOn(GtkWindow* window, GtkWindow* reference);

    std::unique_ptr<TvDlgImpl> CreateDialog(TvDialog& owner, TvDlgModule module,
                                            std::int32_t templateId,
                                            TvWindowHandle parent) override;
    std::int32_t ShowMessageBox(TvMessageBoxRequest& request) override;
    bool ShowFileDialog(TvFileDialogRequest& request) override;
    void CenterWindow(TvWindowHandle window, TvWindowHandle reference) override;
};
