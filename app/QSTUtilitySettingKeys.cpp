/*
 * Reads and writes the program's settings through descriptors that hold the section, the key and
 * the default, so callers name a setting and never spell out its key. The descriptor's type picks
 * the overload and with it the value type. Single values go to the store under one key, while a
 * list is spread over one key per entry. Reads fall back to the default, and the optional found
 * flag tells whether the value really came from the store.
 */
#include "app/QSTUtilitySettingKeys.h"

#include "app/TvPrefAccessors.h"
#include "app/TvPrefStorage.h"
#include "support/TvFileSystem.h"

namespace {

// Reading and writing a list both build their keys here, so an entry is looked up under the very
// key it was written to.
TvStringEx ListKey(const QSTListSetting& setting, std::uint32_t index) {
    TvStringEx key(setting.keyPrefix);
    key.Append(index);
    return key;
}

} // namespace

TvStringEx QSTUtilityDefaultPatchFolder() {
    TvFileSystem& files = TvFileSystem::Get();
    TvStringEx documents;
    // Without a documents folder the result is empty rather than a relative path made of the three
    // names below.
    if (TvFailed(files.GetSystemFolder(TvFileSystem::kDocumentsFolder, TvFileSystem::kCurrentUser,
                                       documents)))
        return TvStringEx();
    return files.JoinPath(files.JoinPath(files.JoinPath(documents, "Tavrin"), "QST"), "Presets");
}

TvStringEx QSTReadSetting(TvPrefStorage& store, const QSTTextSetting& setting, bool* found) {
    TvStringEx value;
    const bool present =
        store.ReadString(setting.section, setting.key, TvStringEx(setting.defaultText), value);
    // A stored text may equal the default, so the returned value alone can't show whether the
    // setting was present.
    if (found != nullptr)
        *found = present;
    return value;
}

bool QSTReadSetting(TvPrefStorage& store, const QSTBoolSetting& setting, bool* found) {
    return GetPrefBool(store, setting.section, setting.key, setting.defaultValue, found);
}

std::uint32_t QSTReadSetting(TvPrefStorage& store, const QSTIntSetting& setting, bool* found) {
    return GetPrefInt(store, setting.section, setting.key, setting.defaultValue, found);
}

TvStringEx QSTReadSetting(TvPrefStorage& store, const QSTFolderSetting& setting, bool* found) {
    TvStringEx value;
    // The store is asked with an empty fallback because this default is a function, which is
    // called only when the setting is missing. The decision rests on present and not on the text,
    // so an empty folder that the store reports as found is returned as it is.
    const bool present = store.ReadString(setting.section, setting.key, TvStringEx(), value);
    if (found != nullptr)
        *found = present;
    return present ? value : setting.defaultValue();
}

TvArray<TvStringEx> QSTReadSetting(TvPrefStorage& store, const QSTListSetting& setting) {
    TvArray<TvStringEx> entries(8);
    for (std::uint32_t i = 0; i < setting.count; ++i) {
        TvStringEx value;
        // Missing entries are skipped, not filled in: with only indexes 0 and 2 stored, the result
        // has two entries, and the second came from index 2. Positions in the result therefore
        // need not match the key numbers.
        if (store.ReadString(setting.section, ListKey(setting, i), TvStringEx(), value))
            entries.Add(value);
    }
    return entries;
}

bool QSTWriteSetting(TvPrefStorage& store, const QSTTextSetting& setting, const TvStringEx& text) {
    return SetPrefString(store, setting.section, setting.key, text);
}

bool QSTWriteSetting(TvPrefStorage& store, const QSTBoolSetting& setting, bool value) {
    return SetPrefBool(store, setting.section, setting.key, value);
}

bool QSTWriteSetting(TvPrefStorage& store, const QSTIntSetting& setting, std::uint32_t value) {
    return SetPrefInt(store, setting.section, setting.key, value);
}

bool QSTWriteSetting(TvPrefStorage& store, const QSTFolderSetting& setting,
                     const TvStringEx& folder) {
    return SetPrefString(store, setting.section, setting.key, folder);
}

bool QSTWriteSetting(TvPrefStorage& store, const QSTListSetting& setting,
                     const TvArray<TvStringEx>& entries) {
    bool ok = true;
    // Entries past setting.count are not written, matching the range that reading covers. The
    // write stands to the left of && so that it still runs after an earlier failure; the result is
    // true only if all the writes succeeded, or if there were none.
    for (std::uint32_t i = 0; i < entries.GetCount() && i < setting.count; ++i)
        ok = SetPrefString(store, setting.section, ListKey(setting, i), entries[i]) && ok;
    return ok;
}
