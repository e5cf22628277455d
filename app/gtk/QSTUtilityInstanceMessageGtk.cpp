/*
 * Shows an error box for a start that neither became the first copy nor handed its work over;
 * those two outcomes return silently.
 */
#include "app/gtk/QSTUtilityInstanceMessageGtk.h"

#include "app/QSTUtilityMessageBox.h"
#include "app/QSTUtilityStrings.h"
#include "app/TvPrefStorage.h"

void QSTUtilityTellInstance(QSTUtilityInstance instance) {
    if (instance == QSTUtilityInstance::kFirst || instance == QSTUtilityInstance::kHandedOver)
        return;
    // The language setting lives in the settings file; the texts in the string files.
    TvStringEx path;
    // Without a settings path the message still appears, with the settings opened on an empty
    // path.
    if (TvFailed(TvPrefStorage::GetProgramSettingsPath(path)))
        path.Empty();
    TvPrefStorage settings(path);
    const auto strings = QSTUtilityLoadStrings(settings, QSTUtilityResourceFolder());
    const QSTUtilityMessage message(QSTUtilitySingleInstanceMessage(instance),
                                    IQSTUtilityMainWindow::Icon::kError);
    QSTUtilityShowMessage(nullptr, message);
}
