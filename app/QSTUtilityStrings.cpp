/*
 * Finds the resource folder, chooses the language and loads the string tables for it.
 * QSTUtilityLoadStrings does the work in a fixed order: the language is needed to construct the
 * manager, and the folder must be added before Load.
 */
#include "app/QSTUtilityStrings.h"

#include <cstdio>

#include "app/QSTUtilitySettingKeys.h"
#include "app/TvPrefStorage.h"
#include "support/TvFileSystem.h"
#include "support/TvLanguage.h"
#include "support/TvUtf8.h"

// Empty when the system folder cannot be found; QSTUtilityLoadStrings then adds no folder.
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
    const TvArray<TvStringEx> oversized = manager->GetOversizedFiles();
    // The shift by 20 turns bytes into whole MiB: 16777216 >> 20 is 16.
    for (std::uint32_t i = 0; i < oversized.GetCount(); ++i)
        std::fprintf(stderr, "qst-control: %s is larger than %llu MiB; its texts are not used\n",
                     Utf8EscapeInvalid(oversized[i].View()).c_str(),
                     static_cast<unsigned long long>(TvStringManager::kMaxFileSize >> 20));
    // The process-wide manager is set from a raw pointer, so the caller must keep the returned
    // unique_ptr for as long as texts are looked up. Returning it moves only the ownership; the
    // manager's address stays the same.
    TvStringManager::SetCurrent(manager.get());
    return manager;
}
