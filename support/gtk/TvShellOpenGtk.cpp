/*
 * Opens a URI in the desktop's default program and turns GLib errors into TvStatus codes. OpenURI
 * sends a file URI with a fragment to OpenFileWithFragment, which finds and launches the handler
 * itself. A plain file URI is first checked for readability, then, like a web address, goes to GTK
 * and, if that fails, to GIO. TvShellOpenInstallGtk registers the one opener object.
 */
#include "support/gtk/TvShellOpenGtk.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string>

#include "support/TvTrace.h"

namespace {

// Owns a GLib error and frees it on every return path. Clear also sets the pointer back to null,
// which GLib requires before the same variable is passed to another call.
struct ErrorBox {
    GError* error = nullptr;
    ~ErrorBox() { Clear(); }
    void Clear() { g_clear_error(&error); }
};

// Codes are compared only within G_IO_ERROR, since other domains reuse the same numbers; errors
// from those give kTvErrGeneral.
TvStatus StatusOf(const GError* error) {
    if (error == nullptr)
        return kTvOK;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_NOT_FOUND:
            return kTvErrNotFound;
        case G_IO_ERROR_PERMISSION_DENIED:
        case G_IO_ERROR_NOT_SUPPORTED:
            return kTvErrAccessDenied;
        default:
            break;
        }
    }
    return kTvErrGeneral;
}

// A file that exists but may not be read would only fail in the program launched for it.
TvStatus CheckReadable(GFile* file) {
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_ACCESS_CAN_READ,
                                        G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    // Any failed query counts as not found, whatever its cause.
    if (info == nullptr)
        return kTvErrNotFound;
    const bool readable = g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_READ);
    g_object_unref(info);
    return readable ? kTvOK : kTvErrAccessDenied;
}

// GIO takes no fragment in a file URI (such as a document's named section): the fragment goes
// to the document's program as part of its URI, or is dropped for one that takes only files.
TvStatus OpenFileWithFragment(const std::string& uri, std::size_t hash) {
    GFile* file = g_file_new_for_uri(uri.substr(0, hash).c_str());
    TvStatus status = CheckReadable(file);
    if (TvSucceeded(status)) {
        ErrorBox box;
        GAppInfo* app = g_file_query_default_handler(file, nullptr, &box.error);
        if (app == nullptr) {
            status = kTvErrAccessDenied;
        } else {
            // A one-element list on the stack: its links are null, and it must not be freed with
            // g_list_free.
            GList one = {};
            if (g_app_info_supports_uris(app)) {
                one.data = const_cast<char*>(uri.c_str());
                g_app_info_launch_uris(app, &one, nullptr, &box.error);
            } else {
                one.data = file;
                g_app_info_launch(app, &one, nullptr, &box.error);
            }
            status = StatusOf(box.error);
            g_object_unref(app);
        }
    }
    g_object_unref(file);
    return status;
}

} // namespace

TvStatus TvShellOpenerGtk::OpenURI(const char* uri) {
    if (uri == nullptr || uri[0] == '\0')
        return kTvErrBadArgument;
    const std::string text = uri;
    const bool isFile = text.compare(0, 7, "file://") == 0;
    const std::size_t hash = text.find('#');
    if (isFile && hash != std::string::npos)
        return OpenFileWithFragment(text, hash);
    if (isFile) {
        GFile* file = g_file_new_for_uri(uri);
        const TvStatus readable = CheckReadable(file);
        g_object_unref(file);
        if (TvFailed(readable))
            return readable;
    }
    ErrorBox box;
    // Without a display the GTK call is skipped, leaving box.error null.
    if (gdk_display_get_default() != nullptr &&
        gtk_show_uri_on_window(m_parent, uri, GDK_CURRENT_TIME, &box.error))
        return kTvOK;
    if (box.error != nullptr)
        TraceFormat(kTvTraceError, "gtk_show_uri_on_window: %s\n", box.error->message);
    box.Clear();
    if (g_app_info_launch_default_for_uri(uri, nullptr, &box.error))
        return kTvOK;
    TraceFormat(kTvTraceError, "no program opens %s: %s\n", uri,
                box.error ? box.error->message : "unknown");
    return StatusOf(box.error);
}

// The static object outlives the call, so the installed pointer stays valid; a repeated call
// installs the same object again.
TvShellOpenerGtk& TvShellOpenInstallGtk() {
    static TvShellOpenerGtk opener;
    TvShellOpenInstall(&opener);
    return opener;
}
