#pragma once
// What a TvDialog needs from the window system: a template made into a window, run modally or
// modeless, and its controls wrapped in ITvDlgCtrl adapters. Back ends implement it
// (support/gtk: TvDlgImplGtk); TvDialogBackendTest has one without windows.
#include <cstdint>

#include "support/ITvDlgCtrl.h"
#include "support/TvMap.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

// Control id -> adapter; the dialog owns the adapters.
using TvDlgControlMap = TvMap<std::int32_t, ITvDlgCtrl*>;

class TvDlgImpl {
public:
    virtual ~TvDlgImpl() = default;

    // True while the dialog's window exists.
    virtual bool IsOpen() const = 0;
    // Runs the dialog until End; the result End was given (kTvDlgResultCancel when the window
    // went another way), kTvDlgErrAlreadyOpen while open, kTvDlgErrCreate when the template
    // cannot be made into a window, kTvDlgResultRefused when OnInitDialog refused.
    [[nodiscard]] virtual TvStatus DoModal(bool centre) = 0;
    // Opens the dialog without waiting: 0, kTvDlgErrAlreadyOpen or kTvDlgErrCreate.
    [[nodiscard]] virtual TvStatus Create() = 0;
    // Stores the result and closes the window (a modal dialog's DoModal then returns it).
    virtual void End(TvStatus result) = 0;
    // 0, or kTvDlgErrTitle while there is no window.
    [[nodiscard]] virtual TvStatus SetTitle(const TvStringEx& title) = 0;
    virtual void Show(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    // Adds an adapter for every control of the window with an id not yet in registry.
    virtual void BindControls(TvDlgControlMap& registry) = 0;
    // Delivers (a, b) to the dialog's OnMessage later, on the user-interface thread.
    virtual void Post(std::uintptr_t a, std::intptr_t b) = 0;
    // The text of any item of the template with this id, bound or not (statics and the later
    // buttons of a radio group have no adapter): how dialogs show their localized texts.
    [[nodiscard]] virtual TvStatus SetItemText(std::int32_t id, const TvStringEx& text) = 0;
};
