/*
 * Serves a drop-down list's value and numbered commands straight from the GtkListStore behind the
 * widget, keeping no copy of the items. Command turns its integer arguments back into pointers or
 * numbers as the operation requires and calls one handler. Read, Replace and SetData first resolve
 * their index through Item. Command also makes the check for a missing widget, so the handlers
 * rely on being reached through it.
 */
#include "support/gtk/TvComboBoxAdapterGtk.h"

#include <cstdlib>
#include <string>

namespace {

// GtkComboBoxText keeps the text in column 0 and a text id in column 1, where the data lives.
constexpr gint kTextColumn = 0;
constexpr gint kDataColumn = 1;

// The id column holds strings, so data is kept as signed decimal: -5 is stored as "-5" and DataOf
// parses it back to -5.
std::string DataText(std::intptr_t data) {
    return std::to_string(static_cast<long long>(data));
}

std::intptr_t DataOf(GtkTreeModel* model, GtkTreeIter& iter) {
    gchar* text = nullptr;
    // GTK hands out a newly allocated copy of the string, which must be freed here; the -1 ends
    // the column list.
    gtk_tree_model_get(model, &iter, kDataColumn, &text, -1);
    // A row without an id reads as data 0.
    const std::intptr_t data =
        text ? static_cast<std::intptr_t>(std::strtoll(text, nullptr, 10)) : 0;
    g_free(text);
    return data;
}

TvStringEx TextOf(GtkTreeModel* model, GtkTreeIter& iter) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, &iter, kTextColumn, &text, -1);
    TvStringEx result(text ? text : "");
    g_free(text);
    return result;
}

} // namespace

GtkListStore* TvComboBoxAdapterGtk::Store() const {
    return m_widget ? GTK_LIST_STORE(gtk_combo_box_get_model(GTK_COMBO_BOX(m_widget))) : nullptr;
}

std::int32_t TvComboBoxAdapterGtk::Count() const {
    GtkListStore* store = Store();
    // A null parent makes GTK count the top-level rows, which are the items.
    return store ? gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr) : 0;
}

bool TvComboBoxAdapterGtk::Item(std::intptr_t index, GtkTreeIter& iter) const {
    GtkListStore* store = Store();
    // The range is checked at full width before the cast to gint; a 64-bit index of 2^32 would
    // otherwise be cut down to 0 and hit the first item.
    return store != nullptr && index >= 0 && index < Count() &&
           gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store), &iter, nullptr,
                                         static_cast<gint>(index));
}

TvStatus TvComboBoxAdapterGtk::SetValue(std::int32_t value) {
    if (m_widget == nullptr)
        return kTvDlgErrNoWindow;
    // With 3 items, -1 to 2 are accepted, and -1 clears the selection.
    if (value < -1 || value >= Count())
        return kTvDlgErrCannotSet;
    // "changed" tells the dialog when the selection moves.
    gtk_combo_box_set_active(GTK_COMBO_BOX(m_widget), value);
    return kTvOK;
}

std::int32_t TvComboBoxAdapterGtk::GetValue() {
    if (m_widget == nullptr)
        return Unreadable();
    const gint active = gtk_combo_box_get_active(GTK_COMBO_BOX(m_widget));
    // GTK gives -1 when nothing is selected; that goes out through Unreadable, not as an ordinary
    // answer.
    return active < 0 ? Unreadable() : static_cast<std::int32_t>(Answer(active));
}

std::intptr_t TvComboBoxAdapterGtk::Command(std::int32_t operation, std::intptr_t a1,
                                            std::intptr_t a2, std::intptr_t a3, std::intptr_t a4,
                                            std::intptr_t, std::intptr_t) {
    if (m_widget == nullptr)
        return Unsupported();
    switch (operation) {
    case kCmdInsert:
        return Insert(a1, reinterpret_cast<const char*>(a2), a3);
    case kCmdDelete:
        return Delete(a1);
    case kCmdRead:
        return Read(a1, reinterpret_cast<char*>(a2), reinterpret_cast<std::uint32_t*>(a3),
                    reinterpret_cast<std::intptr_t*>(a4));
    case kCmdReplace:
        return Replace(a1, reinterpret_cast<const char*>(a2), a3);
    case kCmdSetData:
        return SetData(a1, a2);
    case kCmdCount:
        return Answer(Count());
    case kCmdFind:
        return Find(reinterpret_cast<const char*>(a1), a2);
    default:
        return Unsupported();
    }
}

std::intptr_t TvComboBoxAdapterGtk::Insert(std::intptr_t index, const char* text,
                                           std::intptr_t data) {
    const std::int32_t count = Count();
    // Resolved here and not left to GTK because the index is also the answer: with 3 items, both
    // -1 and 9 become 3, the position of the new last row.
    if (index < 0 || index > count)
        index = count;
    // GTK takes the id before the text, so the data comes first.
    gtk_combo_box_text_insert(GTK_COMBO_BOX_TEXT(m_widget), static_cast<gint>(index),
                              DataText(data).c_str(), text ? text : "");
    return Answer(index);
}

std::intptr_t TvComboBoxAdapterGtk::Delete(std::intptr_t index) {
    if (index < 0) {
        gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(m_widget));
        return Answer(0);
    }
    if (index >= Count())
        return Answer(-1, kTvDlgErrOperationFailed);
    gtk_combo_box_text_remove(GTK_COMBO_BOX_TEXT(m_widget), static_cast<gint>(index));
    return Answer(Count());
}

std::intptr_t TvComboBoxAdapterGtk::Read(std::intptr_t index, char* buffer, std::uint32_t* size,
                                         std::intptr_t* data) {
    GtkTreeIter iter;
    if (!Item(index, iter))
        return Answer(-1, kTvDlgErrOperationFailed);
    GtkTreeModel* model = GTK_TREE_MODEL(Store());
    // A null size skips the text and a null data skips the value, so a caller can ask for just one
    // of them.
    if (size != nullptr)
        (void)TvDlgCopyText(TextOf(model, iter), buffer, *size);
    if (data != nullptr)
        *data = DataOf(model, iter);
    return Answer(0);
}

std::intptr_t TvComboBoxAdapterGtk::Replace(std::intptr_t index, const char* text,
                                            std::intptr_t data) {
    GtkTreeIter iter;
    if (!Item(index, iter))
        return Answer(-1, kTvDlgErrOperationFailed);
    // The row is rewritten in place, so the item keeps its index and the others do not move.
    gtk_list_store_set(Store(), &iter, kTextColumn, text ? text : "", kDataColumn,
                       DataText(data).c_str(), -1);
    return Answer(0);
}

std::intptr_t TvComboBoxAdapterGtk::SetData(std::intptr_t index, std::intptr_t data) {
    GtkTreeIter iter;
    if (!Item(index, iter))
        return Answer(-1, kTvDlgErrOperationFailed);
    gtk_list_store_set(Store(), &iter, kDataColumn, DataText(data).c_str(), -1);
    return Answer(0);
}

std::intptr_t TvComboBoxAdapterGtk::Find(const char* text, std::intptr_t data) {
    GtkTreeModel* model = GTK_TREE_MODEL(Store());
    GtkTreeIter iter;
    std::intptr_t index = 0;
    // The index advances together with the iterator. A non-null text decides alone and data is
    // then ignored; with null text and items holding 4, 7, 7, a search for 7 answers 1.
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter), ++index) {
        const bool match =
            text != nullptr ? TextOf(model, iter).Equals(text) : DataOf(model, iter) == data;
        if (match)
            return Answer(index);
    }
    // Finding nothing is an ordinary outcome, so no failure status is passed, unlike for a bad
    // index.
    return Answer(-1);
}
