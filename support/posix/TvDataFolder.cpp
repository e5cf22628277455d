/*
 * Finds the share folder that belongs to a program's folder. For /opt/app/bin it takes
 * /opt/app/share if that holds Tavrin/QST; otherwise it climbs from the program's folder to a
 * build tree marked by CMakeCache.txt.
 */
#include "support/TvDataFolder.h"

#include <sys/stat.h>

namespace {

std::string Parent(std::string_view folder) {
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string_view::npos || slash == 0)
        return "/";
    return std::string(folder.substr(0, slash));
}

std::string Join(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

} // namespace

std::string TvDataFolderOfProgram(std::string_view programFolder) {
    if (programFolder.empty())
        return {};
    const std::string installed = Join(Parent(programFolder), "share");
    if (IsFolder(Join(installed, "Tavrin/QST")))
        return installed;
    // Parent ends at "/", whose length of 1 stops the loop, so the root itself is not searched.
    for (std::string up(programFolder); up.size() > 1; up = Parent(up)) {
        if (Exists(Join(up, "CMakeCache.txt")))
            return Join(up, "share");
    }
    return installed;
}
