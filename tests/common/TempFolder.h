#pragma once
// A folder of the test's own below the system's temporary folder, removed with all it holds
// when the object goes (a test may have made parts of it read-only). The test fails at once
// when no folder can be made.
#include <string>

class TempFolder {
public:
    // prefix names the folder in a listing of /tmp: "<prefix>-XXXXXX".
    explicit TempFolder(const std::string& prefix = "qst-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // The path of name inside the folder.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    // Leaves the folder in place (for a failed test's files to be looked at).
    void Keep() { m_kept = true; }

private:
    std::string m_path;
    bool m_kept = false;
};
