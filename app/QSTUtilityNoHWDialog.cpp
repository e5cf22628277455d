/*
 * Fills in the texts and resets both choices when the dialog opens, then turns the choices into
 * two settings on OK. Between those two calls only the controls hold the choice, so OK reads it
 * back from them.
 */
#include "app/QSTUtilityNoHWDialog.h"

#include "app/QSTUtilityDialogIds.h"
#include "app/QSTUtilitySettingKeys.h"
#include "app/QSTUtilityTexts.h"
#include "device/ControllerModel.h"

QSTUtilityNoHWDialog::QSTUtilityNoHWDialog(TvDlgModule module, std::int32_t templateId,
                                           TvWindowHandle parent)
    : TvDialog(module, templateId, parent) {}

QSTUtilityNoHWDialog::~QSTUtilityNoHWDialog() = default;

bool QSTUtilityNoHWDialog::OnInitDialog() {
    if (!TvDialog::OnInitDialog())
        return false;
    (void)SetTitle(QSTGetText(QSTText("NOHW", "CAPT")));
    (void)SetItemText(kQSTDialogExplanation, QSTGetText(QSTText("NOHW", "TEXT")));
    (void)SetItemText(kQSTNoHWUseDravik, QSTGetText(QSTText("NOHW", "DRAV")));
    (void)SetItemText(kQSTNoHWUsePellor, QSTGetText(QSTText("NOHW", "PELL")));
    (void)SetItemText(kQSTNoHWEveryTime, QSTGetText(QSTText("NOHW", "EVRY")));
    (void)SetItemText(kIdOK, QSTGetText(QSTText("BASE", "OK__")));
    // Whatever the settings hold: the dialog asks afresh.
    (void)GetControl(kQSTNoHWUseDravik).SetValue(0);
    (void)GetControl(kQSTNoHWEveryTime).SetValue(0);
    return true;
}

bool QSTUtilityNoHWDialog::OnOK() {
    // Without a settings store OK still succeeds, but the choice is dropped.
    if (m_settings == nullptr)
        return true;
    const bool everyTime = GetControl(kQSTNoHWEveryTime).GetValue() == 1;
    // Value 0 is the Dravik, as OnInitDialog sets it; any other value stores the Pellor.
    const bool dravik = GetControl(kQSTNoHWUseDravik).GetValue() == 0;
    // Stored inverted: a ticked box (1) writes false, an untouched one (0) writes true.
    QSTWriteSetting(*m_settings, kQSTSettingPromptIfNoHW, !everyTime);
    QSTWriteSetting(*m_settings, kQSTSettingPrefDevice, dravik ? kIdentityDravik : kIdentityPellor);
    return true;
}
