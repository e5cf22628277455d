#include "app/QSTUtilityPrefsDialog.h"

#include "app/QSTUtilityDialogIds.h"
#include "app/QSTUtilitySettingKeys.h"
#include "app/QSTUtilityTexts.h"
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
        startMsg = QSTReadSetting(*m_settings, kQSTSettingStartMsg);
        prompt = QSTReadSetting(*m_settings, kQSTSettingPromptIfNoHW);
        if (!prompt)
            device = QSTReadSetting(*m_settings, kQSTSettingPrefDevice);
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
    QSTWriteSetting(*m_settings, kQSTSettingStartMsg,
                    GetControl(kQSTPrefsShowStartMsg).GetValue() == 1);
    const std::int32_t choice = GetControl(kQSTPrefsPrompt).GetValue();
    if (choice == kPrompt) {
        QSTWriteSetting(*m_settings, kQSTSettingPromptIfNoHW, true);
        return true;
    }
    QSTWriteSetting(*m_settings, kQSTSettingPromptIfNoHW, false);
    QSTWriteSetting(*m_settings, kQSTSettingPrefDevice,
                    choice == kUseDravik ? kIdentityDravik : kIdentityPellor);
    return true;
}
