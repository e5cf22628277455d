#pragma once
// A per-user runtime folder of the test's own ($XDG_RUNTIME_DIR while it lives), so that the
// single-instance locks and hand-over sockets of tests never meet those of other tests or of a
// copy of the program that runs on the machine.
#include <optional>
#include <string>

class PrivateRuntimeFolder {
public:
    PrivateRuntimeFolder();
    ~PrivateRuntimeFolder();
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::optional<std::string> m_old;
};
