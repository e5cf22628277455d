/*
 * Builds the requests for the patch open and save dialogs and runs both through one helper. Each
 * chooser fills in the owner, mode and title; RunPatchDialog then adds the start folder and the
 * filter, shows the dialog and, on success, hands back the path and stores the folder the dialog
 * ended in. QSTUtilityPatchDialogFolder reads that same setting the next time, so opening and
 * saving share one remembered folder.
 */
#include "app/QSTUtilityPatchFileDialogs.h"

#include "app/QSTUtilitySettingKeys.h"
#include "app/QSTUtilityTexts.h"
#include "app/TvPrefStorage.h"
#include "support/TvDialogBackend.h"

namespace {

// The text after the last '/', or the whole path when it has none or ends with one.
TvStringEx FileNamePart(const TvStringEx& path) {
    const std::string_view text = path.View();
    const std::size_t slash = text.rfind('/');
    // For "/home/Live.qst" the slash is at 5 and the size is 14, so the text from 6 on,
    // "Live.qst", is returned. A trailing slash would leave an empty name, hence the second test.
    if (slash == std::string_view::npos || slash + 1 == text.size())
        return path;
    return TvStringEx(text.substr(slash + 1));
}

bool RunPatchDialog(TvPrefStorage* settings, TvFileDialogRequest& request, TvStringEx& path) {
    request.initialFolder = QSTUtilityPatchDialogFolder(settings);
    request.filter = QSTUtilityPatchFilter();
    // Returning here leaves both path and the remembered folder untouched, so callers can pass a
    // path they still need.
    if (!TvFileDialog(request))
        return false;
    path = request.chosenPath;
    if (settings != nullptr)
        QSTWriteSetting(*settings, kQSTSettingCurDir, request.currentFolder);
    return true;
}

} // namespace

TvStringEx QSTUtilityPatchDialogFolder(TvPrefStorage* settings) {
    if (settings == nullptr)
        return kQSTSettingCurDir.defaultValue();
    return QSTReadSetting(*settings, kQSTSettingCurDir);
}

TvStringEx QSTUtilityPatchFilter() {
    TvStringEx filter = QSTGetText(QSTText("DIAL", "FLTR"));
    filter.Append("|*.qst||");
    return filter;
}

bool QSTUtilityChoosePatchToSave(TvPrefStorage* settings, TvWindowHandle mainWindow,
                                 const TvStringEx& currentPath, TvStringEx& path) {
    TvFileDialogRequest request;
    request.owner = mainWindow;
    request.mode = kTvFileDialogSave;
    request.title = QSTGetText(QSTText("DIAL", "SAVE"));
    // The document's name as its title shows it, so that Return alone saves an untitled one.
    request.defaultName =
        currentPath.IsEmpty() ? QSTGetText(QSTText("APP_", "UNTI")) : FileNamePart(currentPath);
    request.defaultExtension = "qst";
    return RunPatchDialog(settings, request, path);
}

bool QSTUtilityChoosePatchToOpen(TvPrefStorage* settings, TvWindowHandle mainWindow,
                                 TvStringEx& path) {
    TvFileDialogRequest request;
    request.owner = mainWindow;
    request.mode = kTvFileDialogOpen;
    request.title = QSTGetText(QSTText("DIAL", "OPEN"));
    return RunPatchDialog(settings, request, path);
}
