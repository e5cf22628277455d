#pragma once
// The open and save dialogs of the patch commands (Open, Save As): their title, the patch
// filter, the ".qst" extension, the folder they start in, and the folder they remember.
#include "support/TvDialog.h"
#include "support/TvStringEx.h"

class TvPrefStorage;

// "FileDialogs"/"Cur_Dir", else (also without settings) <documents>/Tavrin/QST/Presets, empty
// when there is no documents folder.
TvStringEx QSTUtilityPatchDialogFolder(TvPrefStorage* settings);
// "QST MkII Patch files (*.qst)|*.qst||", with the description localized.
TvStringEx QSTUtilityPatchFilter();

// Save As over the main window, proposing the file name of currentPath ("Untitled.qst" for an
// untitled document). True with path when the user chose a file (".qst" is added to a name
// without an extension, and replacing a file was confirmed); its folder is remembered in the
// settings (when there are any).
bool QSTUtilityChoosePatchToSave(TvPrefStorage* settings, TvWindowHandle mainWindow,
                                 const TvStringEx& currentPath, TvStringEx& path);
// Open over the main window: true with the path of an existing file; its folder is remembered.
bool QSTUtilityChoosePatchToOpen(TvPrefStorage* settings, TvWindowHandle mainWindow,
                                 TvStringEx& path);
