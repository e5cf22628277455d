#pragma once
// A dialog from a template of the program's resources: its controls are found by their ids and
// wrapped in ITvDlgCtrl adapters, so the dialog's code sets and reads them with plain integers
// and UTF-8 text. Derived dialogs override OnInitDialog (call the base first: it binds the
// controls) and OnOK. The window comes from the installed dialog back end; without one every
// run answers kTvDlgErrNoImplementation. User-interface thread only.
#include <cstdint>
#include <memory>

#include "support/ITvDlgCtrl.h"
#include "support/TvDialogStatus.h"
#include "support/TvDlgImpl.h"

// Where templates come from: on GTK the GResource folder of the .ui files, template N being
// "<module>/N.ui".
using TvDlgModule = const char*;
// A native top-level window (a GtkWindow* on GTK); null for none.
using TvWindowHandle = void*;

class TvDialog {
public:
    // Command ids of the two standard buttons (and of Return and Escape).
    static constexpr std::int32_t kIdOK = 1;
    static constexpr std::int32_t kIdCancel = 2;
    // OnMessage's message for a Post.
    static constexpr std::uint32_t kMsgPosted = 0x8000;
    // OnNotify's code when the page of tab pages changed (a: the new page).
    static constexpr std::int32_t kNotifyPageChanged = 1;

    TvDialog(TvDlgModule module, std::int32_t templateId, TvWindowHandle parent);
    virtual ~TvDialog();
    TvDialog(const TvDialog&) = delete;
    TvDialog& operator=(const TvDialog&) = delete;

    // Runs the dialog modally: kTvDlgResultOK, kTvDlgResultCancel or a failure (TvDlgImpl).
    [[nodiscard]] virtual TvStatus DoModal(bool centre = true);
    [[nodiscard]] virtual TvStatus Create();
    virtual void End(TvStatus result);

    // Binds the controls and answers true (open). False ends the dialog at once with
    // kTvDlgResultRefused.
    virtual bool OnInitDialog();
    // The window is going: every adapter is deleted (ascending id order).
    virtual void OnDestroy();
    // A push button other than OK and Cancel; false when not handled.
    virtual bool OnCommand(std::int32_t id);
    // A check box, radio group (the id of its first button), edit, combo or slider changed.
    virtual void OnControlChanged(std::int32_t id);
    virtual void OnFocus(std::int32_t id, bool gained);
    // A control's notification that has no handler of its own.
    virtual void OnNotify(std::int32_t id, std::int32_t code, std::intptr_t a, std::intptr_t b);
    // True lets OK (or Return) close the dialog with kTvDlgResultOK.
    virtual bool OnOK();
    // True lets Cancel, Escape or the close box close it with kTvDlgResultCancel.
    virtual bool OnCancel();
    // Whether the dialog may be shown now; true.
    virtual bool CanShow();
    // Posted values and anything else of the window system's; false when not handled.
    virtual bool OnMessage(std::uint32_t message, std::uintptr_t a, std::intptr_t b,
                           std::intptr_t& result);

    // A push button was pressed: OK and Cancel close the dialog when OnOK/OnCancel agree,
    // every other id goes to OnCommand. The back ends call this.
    void RoutePushButton(std::int32_t id);

    // The adapter of id, or the shared null control: never null.
    ITvDlgCtrl& GetControl(std::int32_t id);
    [[nodiscard]] TvStatus SetTitle(const TvStringEx& title);
    [[nodiscard]] TvStatus SetItemText(std::int32_t id, const TvStringEx& text);

    TvDlgImpl* GetImplementation() const { return m_impl.get(); }
    TvDlgControlMap& GetRegistry() { return m_registry; }
    TvDlgModule GetModule() const { return m_module; }
    std::int32_t GetTemplateId() const { return m_templateId; }

private:
    void DeleteControls();

    TvDlgModule m_module;
    std::int32_t m_templateId;
    std::unique_ptr<TvDlgImpl> m_impl;
    TvDlgControlMap m_registry;
};
