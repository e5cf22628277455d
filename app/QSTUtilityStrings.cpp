#include "app/QSTUtilityStrings.h"

#include "app/QSTUtilitySettingKeys.h"
#include "app/TvPrefStorage.h"
#include "support/TvFileSystem.h"
#include "support/TvLanguage.h"

TvStringEx QSTUtilityResourceFolder() {
    TvFileSystem& fs = TvFileSystem::Get();
    TvStringEx data;
    if (TvFailed(fs.GetSystemFolder(TvFileSystem::kApplicationDataFolder, TvFileSystem::kAllUsers,
                                    data)))
        return {};
    return fs.JoinPath(fs.JoinPath(fs.JoinPath(data, "Tavrin"), "QST"), "res");
}

TvStringEx QSTUtilityChooseLanguage(TvPrefStorage& settings) {
    return TvChooseLanguage(QSTReadSetting(settings, kQSTSettingLanguage).View());
}

std::unique_ptr<TvStringManager> QSTUtilityLoadStrings(TvPrefStorage& settings,
                                                       const TvStringEx& resourceFolder) {
    auto manager = std::make_unique<TvStringManager>(QSTUtilityChooseLanguage(settings));
    if (!resourceFolder.IsEmpty())
        (void)manager->AddFolder(resourceFolder);
    (void)manager->Load();
    TvStringManager::SetCurrent(manager.get());
    return manager;
}
