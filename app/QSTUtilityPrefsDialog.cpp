#include "app/QSTUtilityPrefsDialog.h"

#include "app/QSTUtilityDialogIds.h"
#include "app/QSTUtilityStartupSettings.h"
#include "app/QSTUtilityTexts.h"
#include "app/TvPrefAccessors.h"
#include "device/ControllerModel.h"

namespace {

enum StartupChoice : std::int32_t { kPrompt = 0, kUseDravik = 1, kUsePellor = 2 };

} // namespace

QSTUtilityPrefsDialog::QSTUtilityPrefsDialog(TvDlgModule module, std::int32_t templateId,
                                             TvWindowHandle parent)
    : TvDialog(module, templateId, parent) {}

QSTUtilityPrefsDialog::~QSTUtilityPrefsDialog() = default;

bool QSTUtilityPrefsDialog::OnInitDialog() {
    if (!TvDialog::OnInitDialog())
        return false;
    (void)SetTitle(QSTGetText(QSTText("PREF", "CAPT")));
    (void)SetItemText(kQSTDialogExplanation, QSTGetText(QSTText("PREF", "TEXT")));
    (void)SetItemText(kQSTPrefsPrompt, QSTGetText(QSTText("PREF", "PRMT")));
    (void)SetItemText(kQSTPrefsUseDravik, QSTGetText(QSTText("PREF", "DRAV")));
    (void)SetItemText(kQSTPrefsUsePellor, QSTGetText(QSTText("PREF", "PELL")));
    (void)SetItemText(kQSTPrefsShowStartMsg, QSTGetText(QSTText("PREF", "SMSG")));
    (void)SetItemText(kIdOK, QSTGetText(QSTText("BASE", "OK__")));
    (void)SetItemText(kIdCancel, QSTGetText(QSTText("BASE", "CNCL")));
    bool startMsg = true;
    bool prompt = true;
    std::uint32_t device = kIdentityDravik;
    if (m_settings != nullptr) {
        startMsg = GetPrefBool(*m_settings, kQSTSectionDialogs, kQSTKeyStartMsg, true);
        prompt = GetPrefBool(*m_settings, kQSTSectionDevice, kQSTKeyPromptIfNoHW, true);
        if (!prompt)
            device = GetPrefInt(*m_settings, kQSTSectionDevice, kQSTKeyPrefDevice, kIdentityDravik);
    }
    (void)GetControl(kQSTPrefsShowStartMsg).SetValue(startMsg ? 1 : 0);
    const std::int32_t choice = prompt                      ? kPrompt
                                : device == kIdentityDravik ? kUseDravik
                                                            : kUsePellor;
    (void)GetControl(kQSTPrefsPrompt).SetValue(choice);
    return true;
}

bool QSTUtilityPrefsDialog::OnOK() {
    if (m_settings == nullptr)
        return true;
    SetPrefBool(*m_settings, kQSTSectionDialogs, kQSTKeyStartMsg,
                GetControl(kQSTPrefsShowStartMsg).GetValue() == 1);
    const std::int32_t choice = GetControl(kQSTPrefsPrompt).GetValue();
    if (choice == kPrompt) {
        SetPrefBool(*m_settings, kQSTSectionDevice, kQSTKeyPromptIfNoHW, true);
        return true;
    }
    SetPrefBool(*m_settings, kQSTSectionDevice, kQSTKeyPromptIfNoHW, false);
    SetPrefInt(*m_settings, kQSTSectionDevice, kQSTKeyPrefDevice,
               choice == kUseDravik ? kIdentityDravik : kIdentityPellor);
    return true;
}
