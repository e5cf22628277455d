/*
 * Points XDG_RUNTIME_DIR at a new temporary folder while the object lives, then restores the
 * variable and deletes the folder.
 */
#include "PrivateRuntimeFolder.h"

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

PrivateRuntimeFolder::PrivateRuntimeFolder() {
    char pattern[] = "/tmp/qst-test-runtime-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
        m_path = pattern;
        chmod(m_path.c_str(), 0700);
    }
    if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
        m_old = old;
    setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
}

PrivateRuntimeFolder::~PrivateRuntimeFolder() {
    // An empty m_old means the variable was not set before, which differs from being set to "".
    m_old ? setenv("XDG_RUNTIME_DIR", m_old->c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}
