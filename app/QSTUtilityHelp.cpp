#include "app/QSTUtilityHelp.h"

#include "app/IQSTUtilityMainWindow.h"
#include "app/QSTUtilitySettingKeys.h"
#include "app/QSTUtilityTexts.h"
#include "support/TvFileSystem.h"
#include "support/TvShellOpen.h"

namespace {

using Icon = IQSTUtilityMainWindow::Icon;
using Buttons = IQSTUtilityMainWindow::Buttons;

// <data folder>/Tavrin/QST, made when missing (an installed one may not be writable: then it
// is simply used as it is).
TvStringEx ProgramDataFolder() {
    TvFileSystem& files = TvFileSystem::Get();
    TvStringEx data;
    if (TvFailed(files.GetSystemFolder(TvFileSystem::kApplicationDataFolder,
                                       TvFileSystem::kAllUsers, data)))
        return TvStringEx();
    const TvStringEx folder = files.JoinPath(files.JoinPath(data, "Tavrin"), "QST");
    (void)files.CreateFolderPath(folder);
    return folder;
}

void Tell(IQSTUtilityMainWindow* window, const QSTUtilityText& text) {
    // A warning: nothing of the user's is affected.
    if (window != nullptr)
        window->ShowMessage(text.group, text.entry, text.text, Icon::kWarning, Buttons::kOk);
}

} // namespace

TvStringEx QSTUtilityManualPath() {
    const TvStringEx folder = ProgramDataFolder();
    if (folder.IsEmpty())
        return TvStringEx();
    TvFileSystem& files = TvFileSystem::Get();
    return files.JoinPath(files.JoinPath(folder, "Help"), kQSTManualFileName);
}

TvStringEx QSTUtilitySupportAddress(TvPrefStorage& settings) {
    TvStringEx address = QSTReadSetting(settings, kQSTSettingSupportPage);
    if (!address.IsEmpty())
        return address;
    const TvStringEx manual = QSTUtilityManualPath();
    if (manual.IsEmpty())
        return TvStringEx();
    address = TvFileURI(manual);
    address.Append("#");
    address.Append(kQSTManualTroubleshooting);
    return address;
}

TvStatus QSTUtilityOpenHelp(IQSTUtilityMainWindow* window) {
    const TvStringEx manual = QSTUtilityManualPath();
    const TvStatus status = manual.IsEmpty() ? kTvErrNotFound : OpenDocument(manual);
    if (TvFailed(status))
        Tell(window, QSTText("DIAL", "HLPe"));
    return status;
}

bool QSTUtilityOpenSupportPage(TvPrefStorage& settings, IQSTUtilityMainWindow* window) {
    if (OpenWebPage(QSTUtilitySupportAddress(settings)))
        return true;
    Tell(window, QSTText("DIAL", "WEBe"));
    return false;
}
