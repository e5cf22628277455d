/*
 * Keeps an image index for a GtkImage and loads its picture from a program resource or a theme
 * icon. The index and the picture are independent here: SetValue stores any number and queues a
 * redraw, and Command changes the picture without touching the index.
 */
#include "support/gtk/TvStaticImageAdapterGtk.h"

TvStatus TvStaticImageAdapterGtk::SetValue(std::int32_t value) {
    if (m_widget == nullptr)
        return kTvDlgErrNoWindow;
    m_index = value;
    gtk_widget_queue_draw(m_widget);
    return kTvOK;
}

std::int32_t TvStaticImageAdapterGtk::GetValue() {
    if (m_widget == nullptr)
        return Unreadable();
    return static_cast<std::int32_t>(Answer(m_index));
}

std::intptr_t TvStaticImageAdapterGtk::Command(std::int32_t operation, std::intptr_t a1,
                                               std::intptr_t a2, std::intptr_t, std::intptr_t,
                                               std::intptr_t, std::intptr_t) {
    if (m_widget == nullptr)
        return Unsupported();
    // The argument carries a pointer as an integer; it is only read once the operation is known.
    const auto* name = reinterpret_cast<const char*>(a1);
    if (operation == kCmdLoadResource) {
        gsize size = 0;
        // The lookup comes first because gtk_image_set_from_resource returns no result to tell a
        // missing path by.
        if (name == nullptr ||
            !g_resources_get_info(name, G_RESOURCE_LOOKUP_FLAGS_NONE, &size, nullptr, nullptr))
            return Answer(-1, kTvDlgErrOperationFailed);
        gtk_image_set_from_resource(GTK_IMAGE(m_widget), name);
        return Answer(0);
    }
    if (operation == kCmdLoadIcon) {
        if (name == nullptr)
            return Answer(-1, kTvDlgErrOperationFailed);
        gtk_image_set_from_icon_name(GTK_IMAGE(m_widget), name, GTK_ICON_SIZE_DIALOG);
        if (a2 > 0)
            gtk_image_set_pixel_size(GTK_IMAGE(m_widget), static_cast<gint>(a2));
        return Answer(0);
    }
    return Unsupported();
}
