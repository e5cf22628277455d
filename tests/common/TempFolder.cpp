/*
 * Makes a uniquely named folder and, on destruction, gives the owner full rights on its
 * directories before removing the tree.
 */
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& prefix) {
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path. On failure m_path
    // stays empty and the destructor touches nothing.
    if (error || mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder " << pattern;
        return;
    }
    m_path = pattern;
}

TempFolder::~TempFolder() {
    if (m_path.empty() || m_kept)
        return;
    std::error_code ignored;
    // Read-only parts are the test's doing; everything goes all the same.
    for (const auto& entry : fs::recursive_directory_iterator(m_path, ignored))
        if (entry.is_directory(ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}
