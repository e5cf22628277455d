/*
 * Runs the start-up and preferences dialogs and carries their results through the settings store.
 * The dialogs get a pointer to that store, and their modal results are dropped, so callers learn a
 * choice by reading the settings afterwards. The start message is a plain message box, so its tick
 * box is written back here.
 */
#include "app/QSTUtilityStartupDialogs.h"

#include "app/QSTUtilityDialogIds.h"
#include "app/QSTUtilityNoHWDialog.h"
#include "app/QSTUtilityPrefsDialog.h"
#include "app/QSTUtilitySettingKeys.h"
#include "app/QSTUtilityTexts.h"
#include "support/TvDialogBackend.h"

// The preferred model must be read after the dialog has closed, since the dialog's choice reaches
// this function only through the settings.
ControllerModel QSTUtilityChooseModelWithoutController(TvPrefStorage& settings) {
    if (QSTReadSetting(settings, kQSTSettingPromptIfNoHW))
        QSTUtilityRunNoHWDialog(settings);
    return QSTUtilityPreferredModel(settings);
}

void QSTUtilityRunNoHWDialog(TvPrefStorage& settings, TvWindowHandle owner) {
    QSTUtilityNoHWDialog dialog(kQSTDialogModule, kQSTNoHWDialogTemplate, owner);
    dialog.SetSettings(&settings);
    (void)dialog.DoModal(true); // the choice is in the settings, or nothing was chosen
}

ControllerModel QSTUtilityPreferredModel(TvPrefStorage& settings) {
    const std::uint32_t device = QSTReadSetting(settings, kQSTSettingPrefDevice);
    // Any stored value other than the Pellor's identity, even an unknown one, gives the Dravik.
    return device == kIdentityPellor ? kModelPellor : kModelDravik;
}

void QSTUtilityShowPreferences(TvPrefStorage& settings, TvWindowHandle mainWindow,
                               const QSTUtilityMIDIPorts* ports) {
    QSTUtilityPrefsDialog dialog(kQSTDialogModule, kQSTPrefsDialogTemplate, mainWindow);
    dialog.SetSettings(&settings);
    if (ports != nullptr)
        dialog.SetMIDIPorts(*ports);
    (void)dialog.DoModal(true);
}

void QSTUtilityShowStartMessage(TvPrefStorage& settings, TvWindowHandle mainWindow) {
    if (!QSTReadSetting(settings, kQSTSettingStartMsg))
        return;
    TvMessageBoxRequest request;
    request.owner = mainWindow;
    request.caption = QSTGetText(QSTText("APP_", "TITL"));
    request.text = QSTGetFormattedText(QSTText("DIAL", "LNCH"), {TvStringEx("\n")});
    request.icon = kTvMsgIconInformation;
    request.buttons = kTvMsgButtonsOK;
    request.withCheckBox = true;
    request.checkBoxText = QSTGetText(QSTText("DIAL", "LNDS"));
    // The box starts unticked, so closing the message without touching it writes StartMsg as true
    // and the message is shown at the next start too.
    request.checked = false;
    (void)TvMessageBox(request);
    // The box says "don't show" while the setting says "show", hence the negation: ticked writes
    // false.
    QSTWriteSetting(settings, kQSTSettingStartMsg, !request.checked);
}
