#include "app/QSTUtilityProgramDialogs.h"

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
