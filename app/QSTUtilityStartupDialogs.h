#pragma once
// Where the start-up and the Preferences command show the start-up dialogs: the no-hardware
// dialog when no controller answers, the preferences dialog, and the start message once the
// main window is up. Every effect goes to the settings file at once.
#include "app/IQSTUtilityStartupDialogs.h"
#include "device/ControllerModel.h"
#include "support/TvDialog.h"

class TvPrefStorage;

// Start-up without a controller: asks with the no-hardware dialog when "Device"/"PromptIfNoHW"
// says so (there is no main window to own it yet), then answers the model "Device"/"PrefDevice"
// names: the Pellor for 0x110001, else the Dravik.
ControllerModel QSTUtilityChooseModelWithoutController(TvPrefStorage& settings);
// owner: the main window once it is shown (the search for a controller ends after it shows, and
// the dialog is centred on it and keeps it waiting), else null.
void QSTUtilityRunNoHWDialog(TvPrefStorage& settings, TvWindowHandle owner = nullptr);
ControllerModel QSTUtilityPreferredModel(TvPrefStorage& settings);

// File, Preferences...: the preferences dialog over the main window, offering these ports for the
// controller (none: only the names stored).
void QSTUtilityShowPreferences(TvPrefStorage& settings, TvWindowHandle mainWindow,
                               const QSTUtilityMIDIPorts* ports = nullptr);

// Once the main window is shown: the start message, unless "Dialogs"/"StartMsg" is off;
// ticking "Don't show me this again." turns it off.
void QSTUtilityShowStartMessage(TvPrefStorage& settings, TvWindowHandle mainWindow);
