/*
 * Fills a drop-down list with one row per backup, labelled with the time it was kept, and turns
 * the row selected at OK back into a path. The two methods share only m_backups and its order: a
 * row's number is the index of its path, so the list must not be sorted or filtered on its own.
 * Row 0 is selected at the start, which is the newest backup.
 */
#include "app/QSTUtilityBackupDialog.h"

#include <utility>

#include "app/QSTUtilityDialogIds.h"
#include "app/QSTUtilityPatchBackups.h"
#include "app/QSTUtilityTexts.h"

namespace {

// The drop-down list's insert command (index, text, data).
constexpr std::int32_t kListInsert = 1;

} // namespace

QSTUtilityBackupDialog::QSTUtilityBackupDialog(TvDlgModule module, std::int32_t templateId,
                                               TvWindowHandle parent,
                                               std::vector<TvStringEx> backups)
    : TvDialog(module, templateId, parent), m_backups(std::move(backups)) {}

bool QSTUtilityBackupDialog::OnInitDialog() {
    if (!TvDialog::OnInitDialog())
        return false;
    (void)SetTitle(QSTGetText(QSTText("BKUP", "CAPT")));
    (void)SetItemText(kQSTBackupExplanation, QSTGetText(QSTText("BKUP", "TEXT")));
    (void)SetItemText(kIdOK, QSTGetText(QSTText("BKUP", "LOAD")));
    (void)SetItemText(kIdCancel, QSTGetText(QSTText("BASE", "CNCL")));
    ITvDlgCtrl& list = GetControl(kQSTBackupList);
    for (std::size_t i = 0; i < m_backups.size(); ++i) {
        const TvStringEx when = QSTUtilityPatchBackups::WhenKept(m_backups[i]);
        (void)list.Command(kListInsert, -1, reinterpret_cast<std::intptr_t>(when.CStr()),
                           static_cast<std::intptr_t>(i));
    }
    (void)list.SetValue(0);
    return true;
}

bool QSTUtilityBackupDialog::OnOK() {
    const std::int32_t index = GetControl(kQSTBackupList).GetValue();
    // A value outside the list leaves m_chosen empty, which callers read as no choice; value 2
    // picks m_backups[2], the third newest.
    if (index >= 0 && static_cast<std::size_t>(index) < m_backups.size())
        m_chosen = m_backups[static_cast<std::size_t>(index)];
    return true;
}
