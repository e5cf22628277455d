#pragma once
// Folder and path functions of the process-wide file-system object: system folders, joining and
// splitting paths, existence tests, creating folders, walking a folder tree, and whole-file
// reads and atomic writes. Paths are UTF-8 with '/' as the separator.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class TvFileSystem {
public:
    enum FolderKind {
        kTemporaryFolder = 0,
        kApplicationDataFolder = 1,
        kDocumentsFolder = 2,
        kUserDataFolder = 3, // what the program makes for the user and keeps (backups)
    };
    enum FolderScope { kCurrentUser = 0, kAllUsers = 1 };

    // Returns true to go on. A directory is reported before its contents; entries of a nested
    // directory are reported with that directory as their folder.
    using WalkCallback = bool (*)(const TvStringEx& folder, const TvStringEx& name,
                                  bool isDirectory, void* context);

    static TvFileSystem& Get();

    TvFileSystem(const TvFileSystem&) = delete;
    TvFileSystem& operator=(const TvFileSystem&) = delete;

    // Temporary: $TMPDIR or /tmp (all users: /tmp). Application data: $XDG_CONFIG_HOME or
    // ~/.config (all users: the installation's share folder beside the executable's folder,
    // or <build>/share when the executable runs from a build tree). Documents: the XDG
    // documents folder, else ~/Documents (all users: the XDG public folder, else ~/Public).
    // User data: $XDG_DATA_HOME or ~/.local/share (current user only).
    // Every folder but the temporary one is created when missing. kTvErrFailed for an unknown
    // kind.
    [[nodiscard]] TvStatus GetSystemFolder(int kind, int scope, TvStringEx& path);
    // Replaces the all-users application data folder (tests, relocated installs); empty
    // returns to the folder found from the executable.
    void SetAllUsersDataFolder(const TvStringEx& folder);

    // The running program's file (empty when the system cannot tell).
    TvStringEx GetProgramPath() const;

    void SetTrailingSeparator(TvStringEx& path, bool present) const;
    TvStringEx JoinPath(const TvStringEx& folder, const TvStringEx& name) const;
    TvStringEx GetFileName(const TvStringEx& path) const;
    // Splits at the last '.' of the file name when at most maxExtension characters follow it.
    bool SplitExtension(const TvStringEx& path, TvStringEx& base, TvStringEx& extension,
                        std::uint32_t maxExtension) const;
    bool IsFile(const TvStringEx& path) const;
    bool IsDirectory(const TvStringEx& path) const;
    // An existing file that may not be written: it has no write permission at all (which root is
    // held to as well), or the system refuses (a read-only file system, another owner).
    bool IsWriteProtected(const TvStringEx& path) const;
    // 1 for an absolute path ("/"), 0 otherwise.
    std::uint32_t GetRootLength(const TvStringEx& path) const;

    [[nodiscard]] TvStatus CreateFolder(const TvStringEx& parent, const TvStringEx& name) const;
    [[nodiscard]] TvStatus CreateFolderPath(const TvStringEx& path) const;

    // Entries sorted by name (bytewise); hidden entries (names starting with '.') are skipped.
    // A symbolic link to a directory is walked unless it leads back into the walk.
    // kTvErrCancelled when the callback stopped the walk.
    TvStatus WalkFolder(const TvStringEx& folder, bool recurse, WalkCallback callback,
                        void* context) const;

    // Reads a whole regular file (never waits on a pipe or device). kTvFileErrOutOfMemory when
    // it is larger than maxBytes.
    [[nodiscard]] TvStatus ReadWholeFile(const TvStringEx& path, std::string& bytes,
                                         std::size_t maxBytes) const;
    // Saves the bytes as the file's new contents without changing anything else about it. A
    // symbolic link is followed (a dangling one too: its file is made) and stays a link. The
    // bytes go to a new file beside the target and are flushed to disk first, so a failure
    // leaves the old contents; that file then replaces the target, taking on its owner, group
    // and mode. A target with other hard links, or whose owner or group this process cannot
    // give back, is written in place instead, after its new size is reserved. An existing
    // target must open for writing. kTvFileErrIsFolder for a folder, kTvFileErrBadName for
    // anything else that is not a regular file, kTvFileErrNotFound when the folder is missing.
    [[nodiscard]] TvStatus WriteFileAtomically(const TvStringEx& path, const void* data,
                                               std::size_t size) const;

private:
    TvFileSystem() = default;

    std::mutex m_lock;
    std::string m_allUsersDataOverride;
};
