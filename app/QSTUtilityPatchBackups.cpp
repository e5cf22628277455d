#include "app/QSTUtilityPatchBackups.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "support/TvFileStatus.h"
#include "support/TvFileSystem.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExtension = ".qst";
// "2025-03-14 18.05.09": no colons, so a backup copies to any disk a musician carries.
constexpr std::size_t kStampLength = 19;
// Two backups in one second (a quick second load) get "_02", "_03", ...
constexpr int kMaxSameSecond = 99;

// "QST Backup <stamp>[_NN].qst": only files named so are ever removed.
bool IsBackupName(std::string_view name) {
    const std::string_view prefix = QSTUtilityPatchBackups::kNamePrefix;
    if (name.size() < prefix.size() + kStampLength + kExtension.size() ||
        name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - kExtension.size()) != kExtension)
        return false;
    const std::string_view stamp = name.substr(prefix.size(), kStampLength);
    constexpr std::string_view kShape = "dddd-dd-dd dd.dd.dd";
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(stamp[i])) != 0;
        if (kShape[i] == 'd' ? !digit : stamp[i] != kShape[i])
            return false;
    }
    const std::string_view rest =
        name.substr(prefix.size() + kStampLength,
                    name.size() - prefix.size() - kStampLength - kExtension.size());
    return rest.empty() || (rest.size() == 3 && rest[0] == '_' &&
                            std::isdigit(static_cast<unsigned char>(rest[1])) &&
                            std::isdigit(static_cast<unsigned char>(rest[2])));
}

std::string Stamp(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr)
        return "0000-00-00 00.00.00";
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d.%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Anything there, a dangling link included; a path that cannot be looked at counts as taken.
bool Exists(const fs::path& path) {
    std::error_code error;
    const fs::file_type type = fs::symlink_status(path, error).type();
    return type != fs::file_type::not_found;
}

} // namespace

TvStringEx QSTUtilityPatchBackups::DefaultFolder() {
    TvFileSystem& files = TvFileSystem::Get();
    TvStringEx data;
    if (TvFailed(
            files.GetSystemFolder(TvFileSystem::kUserDataFolder, TvFileSystem::kCurrentUser, data)))
        return TvStringEx();
    return files.JoinPath(files.JoinPath(files.JoinPath(data, "Tavrin"), "QST"), "Backups");
}

QSTUtilityPatchBackups::QSTUtilityPatchBackups(TvStringEx folder)
    : m_folder(std::move(folder)), m_clock([] { return std::time(nullptr); }) {}

TvStringEx QSTUtilityPatchBackups::GetFolder() const {
    return m_folder.IsEmpty() ? DefaultFolder() : m_folder;
}

TvStatus QSTUtilityPatchBackups::Keep(const QSTPatch::Image& image, TvStringEx& path) {
    const TvStringEx folder = GetFolder();
    if (folder.IsEmpty())
        return kTvFileErrNotFound;
    TvStatus status = TvFileSystem::Get().CreateFolderPath(folder);
    if (TvFailed(status))
        return status;
    const TvStringEx candidate = NewBackupPath(folder);
    if (candidate.IsEmpty())
        return kTvFileErrExists;
    status = QSTPatch::WriteAtomically(candidate, image.data(), image.size());
    if (TvFailed(status))
        return status;
    RemoveOldest(candidate);
    // Something else may have taken it meanwhile: a backup that is not there was not kept.
    if (!Exists(fs::path(candidate.CStr())))
        return kTvFileErrNotFound;
    path = candidate;
    return kTvOK;
}

// A name no file has yet: a backup never replaces anything.
TvStringEx QSTUtilityPatchBackups::NewBackupPath(const TvStringEx& folder) const {
    const std::string base = std::string(kNamePrefix) + Stamp(m_clock());
    for (int n = 1; n <= kMaxSameSecond; ++n) {
        char suffix[8] = "";
        if (n > 1)
            std::snprintf(suffix, sizeof suffix, "_%02d", n);
        const fs::path candidate =
            fs::path(folder.CStr()) / (base + suffix + std::string(kExtension));
        if (!Exists(candidate))
            return TvStringEx(candidate.string().c_str());
    }
    return TvStringEx();
}

TvStringEx QSTUtilityPatchBackups::WhenKept(const TvStringEx& path) {
    const std::string name = fs::path(path.CStr()).filename().string();
    if (!IsBackupName(name))
        return TvStringEx(name.c_str());
    std::string when = name.substr(std::string_view(kNamePrefix).size(), kStampLength);
    when[13] = ':';
    when[16] = ':';
    const std::size_t suffix = std::string_view(kNamePrefix).size() + kStampLength;
    if (name[suffix] == '_')
        when += " (" + std::to_string(std::stoi(name.substr(suffix + 1, 2))) + ")";
    return TvStringEx(when.c_str());
}

std::vector<TvStringEx> QSTUtilityPatchBackups::List() const {
    struct Backup {
        fs::file_time_type written;
        std::string name;
    };
    std::vector<Backup> backups;
    std::error_code error;
    for (fs::directory_iterator it(GetFolder().CStr(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (IsBackupName(name) && it->is_regular_file(ignored))
            backups.push_back({it->last_write_time(ignored), name});
    }
    // By the time each was written, not by its name: a wrong clock or a copied folder can give
    // names of any date. Names decide between equal times.
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
        return a.written != b.written ? a.written < b.written : a.name < b.name;
    });
    std::vector<TvStringEx> paths;
    for (const Backup& backup : backups)
        paths.emplace_back((fs::path(GetFolder().CStr()) / backup.name).string().c_str());
    return paths;
}

// The backup just written is kept whatever the others' names and times say.
void QSTUtilityPatchBackups::RemoveOldest(const TvStringEx& current) const {
    std::vector<TvStringEx> others = List();
    others.erase(std::remove(others.begin(), others.end(), current), others.end());
    const std::size_t keptOthers = kKept - 1;
    for (std::size_t i = 0; i + keptOthers < others.size(); ++i) {
        std::error_code error;
        fs::remove(others[i].CStr(), error); // one that stays is removed next time
    }
}
