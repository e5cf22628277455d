/*
 * Passes the requests of start-up and the document commands on to the functions and dialog classes
 * that carry them out, adding the main window kept here. The start-up and preferences calls use
 * the settings handed in with the call, while the patch choosers use the ones from SetSettings.
 * The compare and backup dialogs are built and run right here, and their results are read only
 * after OK.
 */
#include "app/QSTUtilityProgramDialogs.h"

#include "app/QSTUtilityBackupDialog.h"
#include "app/QSTUtilityCompareDialog.h"
#include "app/QSTUtilityDialogIds.h"
#include "app/QSTUtilityPatchFileDialogs.h"
#include "app/QSTUtilitySetChannelDialog.h"
#include "app/QSTUtilityStartupDialogs.h"

void QSTUtilityProgramDialogs::RunNoHardwareDialog(TvPrefStorage& settings) {
    QSTUtilityRunNoHWDialog(settings, m_mainWindow);
}

void QSTUtilityProgramDialogs::ShowStartMessage(TvPrefStorage& settings) {
    QSTUtilityShowStartMessage(settings, m_mainWindow);
}

void QSTUtilityProgramDialogs::ShowPreferences(TvPrefStorage& settings) {
    // The dialog offers the ports from the latest SetMIDIPorts call, so that call has to come
    // first for current names to appear.
    QSTUtilityShowPreferences(settings, m_mainWindow, &m_ports);
}

bool QSTUtilityProgramDialogs::ChoosePatchToSave(const TvStringEx& currentPath, TvStringEx& path) {
    return QSTUtilityChoosePatchToSave(m_settings, m_mainWindow, currentPath, path);
}

bool QSTUtilityProgramDialogs::ChoosePatchToOpen(TvStringEx& path) {
    return QSTUtilityChoosePatchToOpen(m_settings, m_mainWindow, path);
}

std::optional<QSTUtilityChannelChoice>
QSTUtilityProgramDialogs::ChooseChannelForAll(const QSTUtilityChannelChoice& initial) {
    return QSTUtilityChooseChannelForAll(m_mainWindow, initial);
}

IQSTUtilityControllerDialogs::CompareChoice QSTUtilityProgramDialogs::AskAboutDifferences(
    const std::vector<QSTUtilitySettingsDifference>& differences) {
    QSTUtilityCompareDialog dialog(kQSTDialogModule, kQSTCompareDialogTemplate, m_mainWindow,
                                   differences);
    // A result other than OK counts as cancelling, so a choice the user has not confirmed never
    // reaches the caller.
    if (dialog.DoModal(true) != kTvDlgResultOK)
        return CompareChoice::kCancel;
    return dialog.GetChoice();
}

bool QSTUtilityProgramDialogs::ChooseBackup(const std::vector<TvStringEx>& backups,
                                            TvStringEx& chosen) {
    QSTUtilityBackupDialog dialog(kQSTDialogModule, kQSTBackupDialogTemplate, m_mainWindow,
                                  backups);
    // OK with nothing selected is treated like Cancel. In both cases chosen keeps the value the
    // caller gave it.
    if (dialog.DoModal(true) != kTvDlgResultOK || dialog.GetChosen().IsEmpty())
        return false;
    chosen = dialog.GetChosen();
    return true;
}
