/*
 * Runs a dialog built from a GtkBuilder resource and passes its GTK signals on to the owning
 * TvDialog. DoModal and Create both go through MakeWindow, which builds the window and wires its
 * controls, and StartDialog, which lets the owner initialise it before it is centred and shown.
 * End closes it: a modal window is hidden and its loop stopped, a modeless one destroyed at once.
 * Controls are known by numeric widget names. m_window holds a reference of its own, while m_alive
 * tells whether GTK has destroyed the window, which can also happen from outside.
 */
#include "support/gtk/TvDlgImplGtk.h"

#include <charconv>
#include <functional>
#include <string_view>

#include "support/gtk/TvButtonAdapterGtk.h"
#include "support/gtk/TvComboBoxAdapterGtk.h"
#include "support/gtk/TvCtrlAdapterGtk.h"
#include "support/gtk/TvDialogBackendGtk.h"
#include "support/gtk/TvDialogTraceGtk.h"
#include "support/gtk/TvEditBoxAdapterGtk.h"
#include "support/gtk/TvProgressAdapterGtk.h"
#include "support/gtk/TvRadioAdapterGtk.h"
#include "support/gtk/TvSliderAdapterGtk.h"
#include "support/gtk/TvSpinAdapterGtk.h"
#include "support/gtk/TvStaticImageAdapterGtk.h"
#include "support/gtk/TvTabAdapterGtk.h"
#include "support/gtk/TvToggleAdapterGtk.h"

namespace {

// Visits widget and everything inside it, internal children included.
void ForEachWidget(GtkWidget* widget, const std::function<void(GtkWidget*)>& visit) {
    visit(widget);
    // A combo box counts as one control, so the widgets it is built from are not visited.
    if (!GTK_IS_CONTAINER(widget) || GTK_IS_COMBO_BOX(widget))
        return;
    // The children are collected first and visited afterwards. The list holds no references, so
    // visit must not destroy widgets.
    GList* children = nullptr;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer list) {
            *static_cast<GList**>(list) = g_list_prepend(*static_cast<GList**>(list), child);
        },
        &children);
    // Prepending built the list backwards. The order matters: FindItem and BindControls take the
    // first widget that has an id.
    children = g_list_reverse(children);
    for (GList* item = children; item != nullptr; item = item->next)
        ForEachWidget(GTK_WIDGET(item->data), visit);
    g_list_free(children);
}

// The id OnControlChanged reports for a radio button: that of the first of its group.
std::int32_t RadioGroupId(GtkRadioButton* button) {
    // GTK puts each new button at the head of the group's list: after A, B and C join, it reads C,
    // B, A, and the last node is A. The result is -1 if that button has no numeric name.
    GSList* group = gtk_radio_button_get_group(button);
    return TvDlgImplGtk::WidgetId(GTK_WIDGET(g_slist_last(group)->data));
}

// Makes the adapter that fits the widget's type, or returns null for a type without one. The order
// of the tests counts, since GTK's types derive from each other: a radio button is also a toggle
// button and a button, and a spin button is also an entry, so the narrower type has to come first.
ITvDlgCtrl* MakeAdapter(TvDlgImplGtk& dialog, GtkWidget* widget, std::int32_t id) {
    if (GTK_IS_LABEL(widget) || GTK_IS_FRAME(widget))
        return new TvCtrlAdapterGtk(dialog, widget, id);
    if (GTK_IS_IMAGE(widget))
        return new TvStaticImageAdapterGtk(dialog, widget, id);
    if (GTK_IS_RADIO_BUTTON(widget)) {
        if (!TvRadioAdapterGtk::IsFirstOfGroup(GTK_RADIO_BUTTON(widget)))
            return nullptr; // the first button's adapter covers the group
        return new TvRadioAdapterGtk(dialog, widget, id);
    }
    if (GTK_IS_TOGGLE_BUTTON(widget))
        return new TvToggleAdapterGtk(dialog, widget, id);
    if (GTK_IS_BUTTON(widget))
        return new TvButtonAdapterGtk(dialog, widget, id);
    if (GTK_IS_COMBO_BOX_TEXT(widget))
        return new TvComboBoxAdapterGtk(dialog, widget, id);
    if (GTK_IS_SPIN_BUTTON(widget))
        return new TvSpinAdapterGtk(dialog, widget, id);
    if (GTK_IS_ENTRY(widget) || GTK_IS_TEXT_VIEW(widget))
        return new TvEditBoxAdapterGtk(dialog, widget, id);
    if (GTK_IS_NOTEBOOK(widget))
        return new TvTabAdapterGtk(dialog, widget, id);
    if (GTK_IS_PROGRESS_BAR(widget))
        return new TvProgressAdapterGtk(dialog, widget, id);
    if (GTK_IS_SCALE(widget))
        return new TvSliderAdapterGtk(dialog, widget, id);
    return nullptr;
}

// What a signal handler needs to report a control. It belongs to the widget, which frees it, and
// it must not outlive the dialog it points to.
struct WiredControl {
    TvDlgImplGtk* dialog;
    std::int32_t id;
};

TvDlgImplGtk& Dialog(gpointer data) {
    return *static_cast<WiredControl*>(data)->dialog;
}
std::int32_t Id(gpointer data) {
    return static_cast<WiredControl*>(data)->id;
}

void OnToggled(GtkToggleButton* button, gpointer data) {
    // If the choice in a group whose first button is 10 moves from the second button to the third,
    // the second's signal is dropped and the third reports 10.
    if (GTK_IS_RADIO_BUTTON(button)) {
        // Both buttons of a change report; the one now selected speaks for the group.
        if (gtk_toggle_button_get_active(button))
            Dialog(data).OnChanged(RadioGroupId(GTK_RADIO_BUTTON(button)));
        return;
    }
    Dialog(data).OnChanged(Id(data));
}

void OnClicked(GtkButton*, gpointer data) {
    Dialog(data).OnButtonCommand(Id(data));
}

// Serves several signals whose handlers take just the instance and the data, so the instance's
// type is left open.
void OnChangedSignal(gpointer, gpointer data) {
    Dialog(data).OnChanged(Id(data));
}

gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    Dialog(data).OnFocusChange(Id(data), true);
    // FALSE lets the widget do its own focus handling as well.
    return FALSE;
}

gboolean OnFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
    Dialog(data).OnFocusChange(Id(data), false);
    return FALSE;
}

void ConnectWired(gpointer instance, const char* signal, GCallback callback, WiredControl* data) {
    // No destroy function is given because several connections share one record; each would free
    // it again.
    g_signal_connect_data(instance, signal, callback, data, nullptr, GConnectFlags(0));
}

bool IsReturn(guint keyval) {
    return keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
}

// Shift and the lock keys are left out, so Shift+Enter still counts as Enter.
constexpr guint kModifierMask = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK;

} // namespace

TvDlgImplGtk::TvDlgImplGtk(TvDialog& owner, TvDlgModule module, std::int32_t templateId,
                           GtkWindow* parent)
    : m_owner(owner), m_templatePath(TemplatePath(module, templateId)), m_templateId(templateId),
      m_parent(parent) {
    // Cleared when the parent goes first, so a later MakeWindow or centring finds null instead of
    // a dead window.
    if (m_parent)
        g_object_add_weak_pointer(G_OBJECT(m_parent), reinterpret_cast<gpointer*>(&m_parent));
}

TvDlgImplGtk::~TvDlgImplGtk() {
    // The idle source holds this object's address and must not fire once it is gone.
    if (m_postedSource != 0)
        g_source_remove(m_postedSource);
    // The window's handlers hold this object's address too, so the window has to go before it
    // does.
    DestroyWindow();
    if (m_parent)
        g_object_remove_weak_pointer(G_OBJECT(m_parent), reinterpret_cast<gpointer*>(&m_parent));
}

// Reads the widget's name as a positive decimal id; the whole name must be the number. "1001"
// gives 1001, while "dialog", "12a", "0", "-5" and a number too large for 32 bits all give -1.
std::int32_t TvDlgImplGtk::WidgetId(GtkWidget* widget) {
    if (widget == nullptr || !GTK_IS_BUILDABLE(widget))
        return -1;
    const char* name = gtk_buildable_get_name(GTK_BUILDABLE(widget));
    if (name == nullptr)
        return -1;
    const std::string_view text(name);
    std::int32_t id = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size() || id <= 0)
        return -1;
    return id;
}

std::string TvDlgImplGtk::TemplatePath(TvDlgModule module, std::int32_t templateId) {
    // Module "/app/dialogs" with template 120 gives "/app/dialogs/120.ui"; a null module gives
    // "/120.ui".
    return std::string(module ? module : "") + "/" + std::to_string(templateId) + ".ui";
}

TvStatus TvDlgImplGtk::MakeWindow() {
    GtkBuilder* builder = gtk_builder_new();
    GError* error = nullptr;
    const bool built = gtk_builder_add_from_resource(builder, m_templatePath.c_str(), &error) != 0;
    if (error != nullptr) {
        g_warning("dialog template %s: %s", m_templatePath.c_str(), error->message);
        g_clear_error(&error);
    }
    // The template must name its window "dialog". A failed load, a missing object and an object of
    // another type all end in the branch below.
    GObject* object = built ? gtk_builder_get_object(builder, "dialog") : nullptr;
    if (!GTK_IS_WINDOW(object)) {
        // Toplevels the builder made belong to GTK until destroyed.
        GSList* objects = gtk_builder_get_objects(builder);
        for (GSList* item = objects; item != nullptr; item = item->next) {
            if (GTK_IS_WINDOW(item->data))
                gtk_widget_destroy(GTK_WIDGET(item->data));
        }
        g_slist_free(objects);
        g_object_unref(builder);
        return kTvDlgErrCreate;
    }
    // Our own reference keeps the pointer valid even after GTK destroys the window; DestroyWindow
    // gives it back.
    m_window = GTK_WINDOW(g_object_ref(object));
    m_alive = true;
    g_object_unref(builder);
    if (m_parent != nullptr) {
        gtk_window_set_transient_for(m_window, m_parent);
        // When the parent is destroyed this window goes too, and DestroyThunk hears of it.
        gtk_window_set_destroy_with_parent(m_window, TRUE);
    }
    gtk_window_set_type_hint(m_window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(m_window, m_parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    // A connected handler runs before the window's own key handling, so OnKeyPress sees Return and
    // Escape before the focused widget does.
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(KeyPressThunk), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(DeleteThunk), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(DestroyThunk), this);
    TvTraceDialogWhenShown(m_window);
    // Wiring comes after building, so the values a template sets do not arrive as changes by the
    // user.
    WireControls(GTK_WIDGET(m_window));
    return kTvOK;
}

void TvDlgImplGtk::WireControls(GtkWidget* root) {
    ForEachWidget(root, [this](GtkWidget* widget) {
        std::int32_t id = WidgetId(widget);
        // The group's id replaces the button's own, so focus reports from a later button carry the
        // first one's id as well.
        if (GTK_IS_RADIO_BUTTON(widget))
            id = RadioGroupId(GTK_RADIO_BUTTON(widget)); // later buttons need no id of their own
        if (id > 0 && widget != GTK_WIDGET(m_window))
            WireControl(widget, id);
    });
}

void TvDlgImplGtk::WireControl(GtkWidget* widget, std::int32_t id) {
    auto* data = new WiredControl{this, id};
    // The widget frees the record when it goes. Wire a widget once: setting this key again would
    // free the record that the earlier connections still use.
    g_object_set_data_full(G_OBJECT(widget), "tv-dlg-control", data,
                           [](gpointer p) { delete static_cast<WiredControl*>(p); });
    // Each control gets at most one signal for its value. The narrower types come first here too:
    // a toggle button would otherwise report "clicked", and a spin button its "changed" text
    // instead of its value.
    if (GTK_IS_TOGGLE_BUTTON(widget))
        ConnectWired(widget, "toggled", G_CALLBACK(OnToggled), data);
    else if (GTK_IS_BUTTON(widget))
        ConnectWired(widget, "clicked", G_CALLBACK(OnClicked), data);
    else if (GTK_IS_SPIN_BUTTON(widget) || GTK_IS_RANGE(widget))
        ConnectWired(widget, "value-changed", G_CALLBACK(OnChangedSignal), data);
    else if (GTK_IS_ENTRY(widget) || GTK_IS_COMBO_BOX(widget))
        ConnectWired(widget, "changed", G_CALLBACK(OnChangedSignal), data);
    else if (GTK_IS_TEXT_VIEW(widget))
        ConnectWired(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), "changed",
                     G_CALLBACK(OnChangedSignal), data);
    else if (GTK_IS_NOTEBOOK(widget))
        ConnectWired(widget, "switch-page",
                     G_CALLBACK(+[](GtkNotebook*, GtkWidget*, guint page, gpointer d) {
                         // The page comes from the signal's argument because the notebook has not
                         // switched yet when this handler runs.
                         Dialog(d).OnNotify(Id(d), page);
                     }),
                     data);
    if (GTK_IS_BUTTON(widget) || GTK_IS_ENTRY(widget) || GTK_IS_COMBO_BOX(widget) ||
        GTK_IS_TEXT_VIEW(widget)) {
        ConnectWired(widget, "focus-in-event", G_CALLBACK(OnFocusIn), data);
        ConnectWired(widget, "focus-out-event", G_CALLBACK(OnFocusOut), data);
    }
}

// Lets the owner fill in the dialog, then centres it. True means that the window still exists, not
// that the dialog is still running: a modal one ended during OnInitDialog is merely hidden.
bool TvDlgImplGtk::StartDialog() {
    m_ended = false;
    if (!m_owner.OnInitDialog()) {
        End(kTvDlgResultRefused);
        return false;
    }
    // Centred after OnInitDialog, which may change texts and so the window's size, or may have
    // closed the window.
    if (m_centre && Live() != nullptr)
        TvDialogBackendGtk::CenterOn(m_window, m_parent);
    return Live() != nullptr;
}

// Shows the dialog and returns once it has ended, with the status given to End or, if the window
// could not be made, MakeWindow's error.
TvStatus TvDlgImplGtk::DoModal(bool centre) {
    if (Live() != nullptr)
        return kTvDlgErrAlreadyOpen;
    DestroyWindow(); // one GTK destroyed from outside
    m_centre = centre;
    // The answer if the window is destroyed without a call to End.
    m_result = kTvDlgResultCancel;
    m_modal = true;
    if (TvStatus made = MakeWindow(); TvFailed(made)) {
        m_result = made;
        return m_result;
    }
    // Ending within OnInitDialog finds no loop to stop, so m_ended must be tested here or the loop
    // would wait for an End that has already come.
    if (StartDialog() && !m_ended) {
        gtk_window_set_modal(m_window, TRUE);
        gtk_widget_show(GTK_WIDGET(m_window));
        m_loop = g_main_loop_new(nullptr, FALSE);
        // Blocks here while GTK events, timers and posted messages are still dispatched.
        g_main_loop_run(m_loop);
        g_main_loop_unref(m_loop);
        // Cleared before DestroyWindow, whose "destroy" handler would otherwise quit a loop
        // already released.
        m_loop = nullptr;
    }
    DestroyWindow();
    return m_result;
}

TvStatus TvDlgImplGtk::Create() {
    if (Live() != nullptr)
        return kTvDlgErrAlreadyOpen;
    DestroyWindow(); // one GTK destroyed from outside
    // Set before StartDialog, because End may be called from there and reads it to choose between
    // destroying and hiding.
    m_modal = false;
    m_result = kTvDlgResultCancel;
    if (TvFailed(MakeWindow()))
        return kTvDlgErrCreate;
    if (StartDialog())
        gtk_widget_show(GTK_WIDGET(m_window));
    return kTvOK;
}

void TvDlgImplGtk::End(TvStatus result) {
    m_result = result;
    // Recorded even without a live window, so that DoModal and OnButtonCommand see that the dialog
    // is over.
    m_ended = true;
    if (Live() == nullptr)
        return;
    // This may run inside a signal of one of the window's own controls, so a handler must not use
    // its control or record after reporting to the dialog.
    if (!m_modal) {
        DestroyWindow();
        return;
    }
    // DoModal destroys the window once its loop has returned.
    gtk_widget_hide(GTK_WIDGET(m_window));
    if (m_loop != nullptr)
        g_main_loop_quit(m_loop);
}

// Destroys the window if GTK has not done so already, then drops the reference MakeWindow took.
// With no window it does nothing, so it can be called before a new start and again at the end.
void TvDlgImplGtk::DestroyWindow() {
    GtkWindow* window = m_window;
    if (window == nullptr)
        return;
    if (m_alive)
        gtk_widget_destroy(GTK_WIDGET(window)); // "destroy" runs OnDestroy
    m_window = nullptr;
    g_object_unref(window);
}

TvStatus TvDlgImplGtk::SetTitle(const TvStringEx& title) {
    if (Live() == nullptr)
        return kTvDlgErrTitle;
    gtk_window_set_title(m_window, title.CStr());
    return kTvOK;
}

void TvDlgImplGtk::Show(bool visible) {
    if (Live() != nullptr)
        gtk_widget_set_visible(GTK_WIDGET(m_window), visible);
}

bool TvDlgImplGtk::IsVisible() const {
    return Live() != nullptr && gtk_widget_get_visible(GTK_WIDGET(m_window));
}

void TvDlgImplGtk::BindControls(TvDlgControlMap& registry) {
    if (Live() == nullptr)
        return;
    ForEachWidget(GTK_WIDGET(m_window), [&](GtkWidget* widget) {
        const std::int32_t id = WidgetId(widget);
        // An id already in the registry keeps its adapter, so binding again replaces nothing, and
        // of two widgets with one id the first that gets an adapter counts.
        if (id <= 0 || widget == GTK_WIDGET(m_window) || registry.Lookup(id) != nullptr)
            return;
        if (ITvDlgCtrl* adapter = MakeAdapter(*this, widget, id))
            registry[id] = adapter;
    });
}

// Queues a message for the owner and returns at once. Posts made before the main loop is next idle
// share one source and arrive in the order they were posted.
void TvDlgImplGtk::Post(std::uintptr_t a, std::intptr_t b) {
    m_posted.emplace_back(a, b);
    if (m_postedSource == 0)
        m_postedSource = g_idle_add(&PostedThunk, this);
}

void TvDlgImplGtk::DeliverPosted() {
    // Reset before the owner is called, so a Post from OnMessage starts a new source.
    m_postedSource = 0;
    // The batch is taken out first because OnMessage may post again, which would change the list
    // being walked; such a message waits for the next idle round.
    auto posted = std::move(m_posted);
    m_posted.clear();
    for (const auto& [a, b] : posted) {
        std::intptr_t result = 0;
        m_owner.OnMessage(TvDialog::kMsgPosted, a, b, result);
    }
}

TvStatus TvDlgImplGtk::SetItemText(std::int32_t id, const TvStringEx& text) {
    GtkWidget* item = FindItem(id);
    return item ? TvCtrlAdapterGtk::SetWidgetText(item, text) : kTvDlgErrNoWindow;
}

GtkWidget* TvDlgImplGtk::FindItem(std::int32_t id) const {
    GtkWidget* found = nullptr;
    if (Live() != nullptr && id > 0) {
        ForEachWidget(GTK_WIDGET(m_window), [&](GtkWidget* widget) {
            // The walk goes on after a match, and the test on found keeps the first one.
            if (found == nullptr && widget != GTK_WIDGET(m_window) && WidgetId(widget) == id)
                found = widget;
        });
    }
    return found;
}

void TvDlgImplGtk::OnButtonCommand(std::int32_t id) {
    // A modal window that has ended still exists until DoModal destroys it; without m_ended a late
    // click would send a second command.
    if (Live() == nullptr || m_ended)
        return;
    m_owner.RoutePushButton(id);
}

void TvDlgImplGtk::OnChanged(std::int32_t id) {
    // While m_quiet is not zero, value and page changes are held back; buttons and focus still
    // report.
    if (m_quiet == 0 && Live() != nullptr)
        m_owner.OnControlChanged(id);
}

void TvDlgImplGtk::OnFocusChange(std::int32_t id, bool gained) {
    if (Live() != nullptr)
        m_owner.OnFocus(id, gained);
}

void TvDlgImplGtk::OnNotify(std::int32_t id, guint page) {
    if (m_quiet == 0 && Live() != nullptr)
        m_owner.OnNotify(id, TvDialog::kNotifyPageChanged, static_cast<std::intptr_t>(page), 0);
}

// Handles Escape and Return for the whole dialog. True means the key is used up, false leaves it
// to GTK.
bool TvDlgImplGtk::OnKeyPress(const GdkEventKey& event) {
    if ((event.state & kModifierMask) != 0)
        return false;
    if (event.keyval == GDK_KEY_Escape) {
        OnButtonCommand(TvDialog::kIdCancel);
        return true;
    }
    if (!IsReturn(event.keyval))
        return false;
    GtkWidget* focus = gtk_window_get_focus(m_window);
    // A read-only text view has no use for Return, so there the key goes on to the default button.
    if (focus != nullptr && GTK_IS_TEXT_VIEW(focus) &&
        gtk_text_view_get_editable(GTK_TEXT_VIEW(focus)))
        return false; // a new line
    // Toggle buttons are left out: with a check box focused, Return presses the default button
    // instead of changing the box.
    if (focus != nullptr && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus)) {
        // A focused push button is the default while it has the focus.
        gtk_button_clicked(GTK_BUTTON(focus));
        return true;
    }
    GtkWidget* byDefault = gtk_window_get_default_widget(m_window);
    // A disabled default button uses up the key, so Return cannot get round it and act as OK.
    if (byDefault != nullptr && !gtk_widget_is_sensitive(byDefault))
        return true;
    // With no default button, or one without a numeric name, Return counts as OK.
    const std::int32_t id = byDefault ? WidgetId(byDefault) : -1;
    OnButtonCommand(id > 0 ? id : TvDialog::kIdOK);
    return true;
}

gboolean TvDlgImplGtk::KeyPressThunk(GtkWidget*, GdkEventKey* event, gpointer self) {
    return static_cast<TvDlgImplGtk*>(self)->OnKeyPress(*event);
}

gboolean TvDlgImplGtk::DeleteThunk(GtkWidget*, GdkEvent*, gpointer self) {
    // The window's close button takes the same path as Escape, so the owner can refuse either.
    static_cast<TvDlgImplGtk*>(self)->OnButtonCommand(TvDialog::kIdCancel);
    return TRUE; // the dialog closes through End, or not at all
}

void TvDlgImplGtk::DestroyThunk(GtkWidget*, gpointer self) {
    auto* dialog = static_cast<TvDlgImplGtk*>(self);
    // GTK may emit "destroy" more than once for a widget; m_alive lets just the first through, so
    // OnDestroy runs once per window.
    if (!dialog->m_alive)
        return;
    dialog->m_alive = false;
    dialog->m_owner.OnDestroy();
    // Destroyed from outside (its parent went): a running DoModal ends with the result so far.
    dialog->m_ended = true;
    if (dialog->m_loop != nullptr)
        g_main_loop_quit(dialog->m_loop);
}

gboolean TvDlgImplGtk::PostedThunk(gpointer self) {
    static_cast<TvDlgImplGtk*>(self)->DeliverPosted();
    // The source ends here. DeliverPosted has already forgotten its id, so the destructor will not
    // remove it a second time.
    return G_SOURCE_REMOVE;
}
