#pragma once
// The adapter of one GTK widget of a dialog: enabling, showing and its text; the base of the
// adapters of each kind of control, and itself the adapter of static texts. It follows its
// widget's life: once the widget is gone every call answers kTvDlgErrNoWindow (or 0).
#include <gtk/gtk.h>

#include "support/ITvDlgCtrl.h"
#include "support/TvDialogStatus.h"

class TvDlgImplGtk;

class TvCtrlAdapterGtk : public ITvDlgCtrl {
public:
    TvCtrlAdapterGtk(TvDlgImplGtk& dialog, GtkWidget* widget, std::int32_t id);
    ~TvCtrlAdapterGtk() override;
    TvCtrlAdapterGtk(const TvCtrlAdapterGtk&) = delete;
    TvCtrlAdapterGtk& operator=(const TvCtrlAdapterGtk&) = delete;

    // The text a widget shows: a label's text, a button's label with its access key as "&",
    // an entry's or text view's text, a frame's title.
    static TvStatus SetWidgetText(GtkWidget* widget, const TvStringEx& text);
    static TvStringEx GetWidgetText(GtkWidget* widget);

    std::int32_t GetID() const override { return m_widget ? m_id : 0; }
    void* GetHandle() const override { return m_widget; }
    void Enable(bool on) override;
    bool IsEnabled() const override;
    void Show(bool on) override;
    bool IsVisible() const override;
    [[nodiscard]] TvStatus SetValue(std::int32_t value) override;
    std::int32_t GetValue() override;
    [[nodiscard]] TvStatus SetText(const TvStringEx& text) override;
    [[nodiscard]] TvStatus GetText(char* buffer, std::uint32_t& size) override;
    std::intptr_t Command(std::int32_t operation, std::intptr_t a1, std::intptr_t a2,
                          std::intptr_t a3, std::intptr_t a4, std::intptr_t a5,
                          std::intptr_t a6) override;
    TvStatus GetLastStatus() const override { return m_status; }

protected:
    // GetValue's and Command's answers with their last status.
    std::int32_t Unreadable(TvStatus status = kTvDlgErrCannotRead);
    std::intptr_t Unsupported();
    std::intptr_t Answer(std::intptr_t value, TvStatus status = kTvOK);

    TvDlgImplGtk& m_dialog;
    GtkWidget* m_widget;
    std::int32_t m_id;
    TvStatus m_status = kTvOK;
};
