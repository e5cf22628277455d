#include "app/gtk/QSTUtilityInstanceMessageGtk.h"

#include "app/QSTUtilityStrings.h"
#include "app/TvPrefStorage.h"
#include "app/gtk/QSTUtilityMainWindowGtk.h"

void QSTUtilityTellInstance(QSTUtilityInstance instance) {
    if (instance == QSTUtilityInstance::kFirst || instance == QSTUtilityInstance::kHandedOver)
        return;
    // The language setting lives in the settings file; the texts in the string files.
    TvStringEx path;
    if (TvFailed(TvPrefStorage::GetProgramSettingsPath(path)))
        path.Empty();
    TvPrefStorage settings(path);
    const auto strings = QSTUtilityLoadStrings(settings, QSTUtilityResourceFolder());
    QSTUtilityRunMessageBox(nullptr, QSTUtilitySingleInstanceMessage(instance),
                            IQSTUtilityMainWindow::Icon::kError,
                            IQSTUtilityMainWindow::Buttons::kOk);
}
