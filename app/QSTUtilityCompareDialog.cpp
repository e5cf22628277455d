/*
 * Puts the differences between editor and controller before the user and records which side is to
 * win. OnInitDialog goes on to the texts and the list only when the base class has succeeded.
 * OnCommand stores the choice before it ends the dialog, so GetChoice has the answer once the
 * dialog is over.
 */
#include "app/QSTUtilityCompareDialog.h"

#include <utility>

#include "app/QSTUtilityDialogIds.h"
#include "app/QSTUtilityTexts.h"

namespace {

// The list is for reading only (the edit box's command).
constexpr std::int32_t kEditReadOnly = 1;

} // namespace

QSTUtilityCompareDialog::QSTUtilityCompareDialog(
    TvDlgModule module, std::int32_t templateId, TvWindowHandle parent,
    std::vector<QSTUtilitySettingsDifference> differences)
    : TvDialog(module, templateId, parent), m_differences(std::move(differences)) {}

bool QSTUtilityCompareDialog::OnInitDialog() {
    if (!TvDialog::OnInitDialog())
        return false;
    (void)SetTitle(QSTGetText(QSTText("CMPR", "CAPT")));
    (void)SetItemText(kQSTCompareExplanation, QSTGetText(QSTText("CMPR", "TEXT")));
    (void)SetItemText(kQSTCompareSendEditor, QSTGetText(QSTText("CMPR", "SEND")));
    (void)SetItemText(kQSTCompareTakeController, QSTGetText(QSTText("CMPR", "TAKE")));
    (void)SetItemText(kIdCancel, QSTGetText(QSTText("BASE", "CNCL")));
    ITvDlgCtrl& list = GetControl(kQSTCompareList);
    (void)list.Command(kEditReadOnly, 1);
    (void)list.SetText(QSTUtilitySettingsDifferencesText(m_differences));
    return true;
}

bool QSTUtilityCompareDialog::OnCommand(std::int32_t id) {
    // Any other id, Cancel's too, is reported as not handled here, and m_choice keeps its starting
    // value kCancel.
    if (id != kQSTCompareSendEditor && id != kQSTCompareTakeController)
        return false;
    m_choice = id == kQSTCompareSendEditor ? Choice::kSendEditor : Choice::kTakeController;
    End(kTvDlgResultOK);
    return true;
}
