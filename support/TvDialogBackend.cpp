/*
 * Passes message boxes, file dialogs and window centring to one process-wide back end, reached
 * through an atomic pointer that does not own it. Each call loads the pointer once and uses that
 * copy for both the null test and the call, so a concurrent Install cannot make it null in
 * between. Without a back end, only a message box still has to produce an answer.
 */
#include "support/TvDialogBackend.h"

#include <atomic>
#include <cstdio>

#include "support/TvDialogRules.h"

namespace {

std::atomic<ITvDialogBackend*> g_backend{nullptr};

} // namespace

void TvDialogBackend::Install(ITvDialogBackend* backend) {
    g_backend.store(backend);
}

ITvDialogBackend* TvDialogBackend::Get() {
    return g_backend.load();
}

std::int32_t TvMessageBox(TvMessageBoxRequest& request) {
    if (ITvDialogBackend* backend = TvDialogBackend::Get())
        return backend->ShowMessageBox(request);
    // Nobody can answer: say it where someone may read it and take the default button.
    std::fprintf(stderr, "%s: %s\n", request.caption.CStr(), request.text.CStr());
    return TvMessageBoxDefaultResult(request.buttons, request.defaultResult);
}

std::int32_t TvMessageBox(TvWindowHandle owner, const TvStringEx& caption, const TvStringEx& text,
                          std::int32_t icon, std::int32_t buttons) {
    // The check box stays off and defaultResult stays 0, which matches no answer, so the first
    // button is the default.
    TvMessageBoxRequest request;
    request.owner = owner;
    request.caption = caption;
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    return TvMessageBox(request);
}

bool TvFileDialog(TvFileDialogRequest& request) {
    ITvDialogBackend* backend = TvDialogBackend::Get();
    return backend != nullptr && backend->ShowFileDialog(request);
}

void TvCenterWindow(TvWindowHandle window, TvWindowHandle reference) {
    if (ITvDialogBackend* backend = TvDialogBackend::Get())
        backend->CenterWindow(window, reference);
}
