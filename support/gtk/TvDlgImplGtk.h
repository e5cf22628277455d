#pragma once
// A dialog made from a GtkBuilder template in a GResource: "<module>/<template id>.ui" holds a
// GtkWindow (usually a GtkDialog) with the builder id "dialog"; its controls have their numeric
// dialog ids as builder ids ("1003"), other widgets any name that is not a number. The dialog
// behaves as the program's dialogs always have: Return presses the default button (a focused push
// button presses itself), Escape and the close box are Cancel (id 2), a click on a push button
// is its command, and check boxes, radio groups, entries, combo boxes, sliders and spin buttons
// report their changes by id.
#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "support/TvDialog.h"

class TvDlgImplGtk : public TvDlgImpl {
public:
    // parent may be null (the dialog is then centred on the screen).
    TvDlgImplGtk(TvDialog& owner, TvDlgModule module, std::int32_t templateId, GtkWindow* parent);
    ~TvDlgImplGtk() override;
    TvDlgImplGtk(const TvDlgImplGtk&) = delete;
    TvDlgImplGtk& operator=(const TvDlgImplGtk&) = delete;

    // The dialog id of a widget (its builder id as a number), -1 for none.
    static std::int32_t WidgetId(GtkWidget* widget);
    // The resource path of a template.
    static std::string TemplatePath(TvDlgModule module, std::int32_t templateId);

    bool IsOpen() const override { return Live() != nullptr; }
    [[nodiscard]] TvStatus DoModal(bool centre) override;
    [[nodiscard]] TvStatus Create() override;
    void End(TvStatus result) override;
    [[nodiscard]] TvStatus SetTitle(const TvStringEx& title) override;
    void Show(bool visible) override;
    bool IsVisible() const override;
    void BindControls(TvDlgControlMap& registry) override;
    void Post(std::uintptr_t a, std::intptr_t b) override;
    [[nodiscard]] TvStatus SetItemText(std::int32_t id, const TvStringEx& text) override;

    GtkWindow* GetWindow() const { return Live(); }
    // The widget of the template with this id, null when there is none.
    GtkWidget* FindItem(std::int32_t id) const;

    // What the controls report, routed as a dialog procedure routes it.
    void OnButtonCommand(std::int32_t id);
    void OnChanged(std::int32_t id);
    void OnFocusChange(std::int32_t id, bool gained);
    void OnNotify(std::int32_t id, guint page);

    // While one lives, changes made by the dialog's own code are not reported.
    class Quiet {
    public:
        explicit Quiet(TvDlgImplGtk& dialog) : m_dialog(dialog) { ++m_dialog.m_quiet; }
        ~Quiet() { --m_dialog.m_quiet; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        TvDlgImplGtk& m_dialog;
    };

private:
    GtkWindow* Live() const { return m_alive ? m_window : nullptr; }
    TvStatus MakeWindow();
    void WireControls(GtkWidget* widget);
    void WireControl(GtkWidget* widget, std::int32_t id);
    // OnInitDialog, then centring; false when the dialog refused and has been ended.
    bool StartDialog();
    void DestroyWindow();
    void DeliverPosted();
    bool OnKeyPress(const GdkEventKey& event);

    static gboolean KeyPressThunk(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean DeleteThunk(GtkWidget*, GdkEvent*, gpointer self);
    static void DestroyThunk(GtkWidget*, gpointer self);
    static gboolean PostedThunk(gpointer self);

    TvDialog& m_owner;
    std::string m_templatePath;
    std::int32_t m_templateId;
    GtkWindow* m_parent;
    // Referenced from MakeWindow to DestroyWindow; m_alive until GTK destroys it.
    GtkWindow* m_window = nullptr;
    bool m_alive = false;
    bool m_ended = false;
    TvStatus m_result = kTvDlgResultCancel;
    bool m_centre = true;
    bool m_modal = true;
    GMainLoop* m_loop = nullptr;
    int m_quiet = 0;
    std::deque<std::pair<std::uintptr_t, std::intptr_t>> m_posted;
    guint m_postedSource = 0;
};
