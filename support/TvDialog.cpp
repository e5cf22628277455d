/*
 * Runs a dialog by handing its calls to an implementation object from the installed back end, and
 * owns the adapters of its controls. Button presses come back through RoutePushButton, which asks
 * the virtual handlers and may then call End. OnInitDialog has the registry filled, GetControl
 * reads it, and OnDestroy or the destructor empties it.
 */
#include "support/TvDialog.h"

#include "support/TvDialogBackend.h"
#include "support/TvNullCtrl.h"

TvDialog::TvDialog(TvDlgModule module, std::int32_t templateId, TvWindowHandle parent)
    : m_module(module), m_templateId(templateId) {
    // The back end is asked only here, so one installed later does not help this object. Derived
    // parts do not exist yet: a virtual call made on *this during CreateDialog reaches TvDialog's
    // own versions.
    if (ITvDialogBackend* backend = TvDialogBackend::Get())
        m_impl = backend->CreateDialog(*this, module, templateId, parent);
}

TvDialog::~TvDialog() {
    // The implementation may still call back while its window closes.
    m_impl.reset();
    DeleteControls();
}

TvStatus TvDialog::DoModal(bool centre) {
    if (!m_impl)
        return kTvDlgErrNoImplementation;
    return m_impl->DoModal(centre);
}

TvStatus TvDialog::Create() {
    if (!m_impl)
        return kTvDlgErrNoImplementation;
    return m_impl->Create();
}

void TvDialog::End(TvStatus result) {
    if (m_impl)
        m_impl->End(result);
}

void TvDialog::RoutePushButton(std::int32_t id) {
    if (id == kIdOK) {
        if (OnOK())
            End(kTvDlgResultOK);
    } else if (id == kIdCancel) {
        if (OnCancel())
            End(kTvDlgResultCancel);
    } else {
        // The answer is dropped, so an id that nobody handles has no further effect here.
        OnCommand(id);
    }
}

bool TvDialog::OnInitDialog() {
    if (m_impl)
        m_impl->BindControls(m_registry);
    return true;
}

void TvDialog::OnDestroy() {
    DeleteControls();
}

bool TvDialog::OnCommand(std::int32_t) {
    return false;
}
void TvDialog::OnControlChanged(std::int32_t) {}
void TvDialog::OnFocus(std::int32_t, bool) {}
void TvDialog::OnNotify(std::int32_t, std::int32_t, std::intptr_t, std::intptr_t) {}
bool TvDialog::OnOK() {
    return true;
}
bool TvDialog::OnCancel() {
    return true;
}
bool TvDialog::CanShow() {
    return true;
}

bool TvDialog::OnMessage(std::uint32_t, std::uintptr_t, std::intptr_t, std::intptr_t&) {
    return false;
}

ITvDlgCtrl& TvDialog::GetControl(std::int32_t id) {
    if (auto* node = m_registry.Lookup(id); node != nullptr && node->value != nullptr)
        return *node->value;
    return TvNullCtrl::Get();
}

TvStatus TvDialog::SetTitle(const TvStringEx& title) {
    return m_impl ? m_impl->SetTitle(title) : kTvDlgErrNoImplementation;
}

TvStatus TvDialog::SetItemText(std::int32_t id, const TvStringEx& text) {
    return m_impl ? m_impl->SetItemText(id, text) : kTvDlgErrNoImplementation;
}

// May run from OnDestroy and again from the destructor; the second run finds an empty registry.
void TvDialog::DeleteControls() {
    for (auto* node = m_registry.GetFirst(); node != nullptr; node = m_registry.GetNext(node)) {
        delete node->value;
        // Cleared at once, so that a GetControl call during the remaining deletions gets the null
        // control instead of a dangling pointer.
        node->value = nullptr;
    }
    m_registry.RemoveAll();
}
