// The open and save dialogs of TvDialogBackendGtk.
#include "support/gtk/TvDialogBackendGtk.h"

#include <fnmatch.h>

#include <string>
#include <vector>

#include "support/TvDialogRules.h"
#include "support/TvFileSystem.h"
#include "support/TvFourCC.h"
#include "support/TvStringManager.h"
#include "support/gtk/TvDialogTraceGtk.h"

namespace {

constexpr std::uint32_t kGroupButtons = TvFourCC("BASE");
constexpr std::uint32_t kGroupDialogs = TvFourCC("DIAL");

// The default text carries its access key as "&"; the conversion to GTK's underline form comes
// after the lookup, so a text from the string files is converted too.
TvStringEx ButtonText(const char* defaultText, std::uint32_t entry) {
    return TvAccessKeyToUnderline(TvGetString(kGroupButtons, entry, defaultText));
}

// Patterns match file names without regard to case, as they do where patch files come from.
gboolean MatchesAny(const GtkFileFilterInfo* info, gpointer data) {
    const auto* patterns = static_cast<const std::vector<std::string>*>(data);
    if (info->display_name == nullptr)
        return FALSE;
    for (const std::string& pattern : *patterns) {
        // Without FNM_PERIOD a leading dot is an ordinary character, so "*.txt" also matches
        // ".txt". One matching pattern is enough.
        if (fnmatch(pattern.c_str(), info->display_name, FNM_CASEFOLD) == 0)
            return TRUE;
    }
    return FALSE;
}

void AddFilters(GtkFileChooser* chooser, const TvStringEx& filter) {
    for (const TvFileFilterEntry& entry : TvParseFileFilter(filter)) {
        // The list must outlive this function, because GTK calls MatchesAny for as long as the
        // filter exists. The filter owns it and frees it through the destroy callback passed
        // below.
        auto* patterns = new std::vector<std::string>;
        for (const TvStringEx& pattern : entry.patterns)
            patterns->emplace_back(pattern.View());
        GtkFileFilter* gtkFilter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtkFilter, entry.description.CStr());
        // GTK fills in only the fields of the info that are asked for here, and MatchesAny reads
        // the display name alone.
        gtk_file_filter_add_custom(
            gtkFilter, GTK_FILE_FILTER_DISPLAY_NAME, &MatchesAny, patterns,
            [](gpointer p) { delete static_cast<std::vector<std::string>*>(p); });
        // A new filter has a floating reference, which the chooser takes over, so nothing is
        // released here.
        gtk_file_chooser_add_filter(chooser, gtkFilter);
    }
}

// The folder itself, else its nearest existing parent; the documents folder for none.
TvStringEx StartFolder(const TvStringEx& requested) {
    TvFileSystem& files = TvFileSystem::Get();
    TvStringEx folder = requested;
    // The documents folder is looked up only for an empty request. If that fails, the empty result
    // makes NewChooser set no folder, and the chooser starts where GTK puts it.
    if (folder.IsEmpty() && TvFailed(files.GetSystemFolder(TvFileSystem::kDocumentsFolder,
                                                           TvFileSystem::kCurrentUser, folder)))
        return TvStringEx();
    while (!folder.IsEmpty() && !files.IsDirectory(folder)) {
        const TvStringEx parent = TvParentFolder(folder);
        // Each step must shorten the path. A parent as long as the folder itself, as a root may
        // give, would otherwise keep the loop running for ever.
        if (parent.GetByteLength() >= folder.GetByteLength())
            return TvStringEx();
        folder = parent;
    }
    return folder;
}

bool ConfirmOverwrite(GtkWindow* chooser, const TvStringEx& path) {
    const TvStringEx name = TvFileSystem::Get().GetFileName(path);
    const TvStringEx text =
        TvGetFormattedString(kGroupDialogs, TvFourCC("OVWR"), {name},
                             "\"[1]\" already exists. Do you want to replace it?");
    // The text goes through "%s" because a file name may contain percent signs, which GTK would
    // otherwise read as format codes.
    GtkWidget* box = gtk_message_dialog_new(chooser, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                            GTK_BUTTONS_NONE, "%s", text.CStr());
    gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(chooser));
    gtk_dialog_add_button(GTK_DIALOG(box), ButtonText("&Yes", TvFourCC("YES_")).CStr(),
                          GTK_RESPONSE_YES);
    gtk_dialog_add_button(GTK_DIALOG(box), ButtonText("&No", TvFourCC("NO__")).CStr(),
                          GTK_RESPONSE_NO);
    // Keeping the file is the answer that loses nothing: Return and Escape give it.
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_NO));
    TvTraceDialogWhenShown(GTK_WINDOW(box));
    const gint answer = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    // Anything but Yes keeps the file, including a box that was closed or destroyed without an
    // answer.
    return answer == GTK_RESPONSE_YES;
}

TvStringEx ChosenFile(GtkFileChooser* chooser) {
    // The name belongs to the caller and is null when nothing usable is selected; that becomes an
    // empty path, and g_free accepts null.
    gchar* file = gtk_file_chooser_get_filename(chooser);
    TvStringEx path(file ? file : "");
    g_free(file);
    return path;
}

GtkWidget* NewChooser(const TvFileDialogRequest& request, bool save) {
    const TvStringEx cancel = ButtonText("Cancel", TvFourCC("CNCL"));
    const TvStringEx accept =
        save ? ButtonText("&Save", TvFourCC("SAVE")) : ButtonText("&Open", TvFourCC("OPEN"));
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        request.title.CStr(), TvDialogBackendGtk::AsWindow(request.owner),
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, cancel.CStr(),
        GTK_RESPONSE_CANCEL, accept.CStr(), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // Only files with a local path can be picked, as ChosenFile asks for a file name and not for a
    // URI.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    // Asked below, about the name with its extension.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    AddFilters(chooser, request.filter);
    const TvStringEx folder = StartFolder(request.initialFolder);
    if (!folder.IsEmpty())
        gtk_file_chooser_set_current_folder(chooser, folder.CStr());
    // GTK allows a suggested name only in a save chooser.
    if (save)
        gtk_file_chooser_set_current_name(chooser, request.defaultName.CStr());
    return dialog;
}

} // namespace

bool TvDialogBackendGtk::ShowFileDialog(TvFileDialogRequest& request) {
    const bool save = (request.mode & kTvFileDialogSave) != 0;
    GtkWidget* dialog = NewChooser(request, save);
    // The extra reference keeps the pointer valid if the owner is destroyed during the run and
    // takes the dialog with it. It is given back at the end, after gtk_widget_destroy, which does
    // no harm to a dialog already destroyed.
    g_object_ref_sink(dialog);
    CenterOn(GTK_WINDOW(dialog), AsWindow(request.owner));
    TvTraceDialogWhenShown(GTK_WINDOW(dialog));
    // The chooser takes its remembered size when it maps: fit and centre it again then.
    gtk_widget_show(dialog);
    CenterOn(GTK_WINDOW(dialog), AsWindow(request.owner));
    bool chosen = false;
    // A refused name runs the same dialog again, so the user keeps the folder and can correct the
    // name. Every response other than accept, a destroyed dialog included, ends the loop with
    // chosen still false.
    while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        TvStringEx path = ChosenFile(GTK_FILE_CHOOSER(dialog));
        if (path.IsEmpty())
            continue;
        if (save) {
            // The extension comes first, so that the folder and overwrite tests below look at the
            // name that is handed back and not at the one typed.
            path = TvApplyDefaultExtension(path, request.defaultExtension);
            // A folder cannot be written as a file, so the user is asked again without a message.
            if (TvFileSystem::Get().IsDirectory(path))
                continue;
            if (TvFileSystem::Get().IsFile(path) && !ConfirmOverwrite(GTK_WINDOW(dialog), path))
                continue;
        }
        // The request is written only here, after all tests have passed: on cancel the caller
        // finds chosenPath and currentFolder as they were.
        request.chosenPath = path;
        request.currentFolder = TvParentFolder(path);
        chosen = true;
        break;
    }
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    return chosen;
}
