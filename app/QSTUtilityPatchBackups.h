#pragma once
// The automatic backups a patch load keeps of the controller's settings before it replaces
// them: ordinary ".qst" patches in the user's data folder (Tavrin/QST/Backups), named by the
// local date and time they were made ("QST Backup 2025-03-14 18.05.09.qst"), the newest 20 kept.
// One thread at a time (a load keeps its backup on a thread of its own).
#include <cstddef>
#include <ctime>
#include <functional>
#include <vector>

#include "device/QSTPatch.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class QSTUtilityPatchBackups {
public:
    static constexpr std::size_t kKept = 20;
    static constexpr const char* kNamePrefix = "QST Backup ";

    using Clock = std::function<std::time_t()>;

    // <user data>/Tavrin/QST/Backups; empty when the system has no data folder for the user.
    static TvStringEx DefaultFolder();

    // An empty folder means DefaultFolder, found when a backup is kept.
    explicit QSTUtilityPatchBackups(TvStringEx folder = TvStringEx());

    // Writes image as a new backup (the folder is made when missing) and then removes the
    // oldest other backups beyond kKept; the new one is never among them. path is the new file.
    // A file status when it could not be written or is gone (nothing else is touched then).
    [[nodiscard]] TvStatus Keep(const QSTPatch::Image& image, TvStringEx& path);
    // The backups in the folder, oldest first by the time they were written.
    std::vector<TvStringEx> List() const;
    TvStringEx GetFolder() const;
    // When a backup was kept, from its name: "2025-03-14 18:05:09", and "2025-03-14 18:05:09 (2)"
    // for the second of that second; the file name for a path not named as a backup.
    static TvStringEx WhenKept(const TvStringEx& path);

    // Tests set the time backups are named after.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

private:
    TvStringEx NewBackupPath(const TvStringEx& folder) const;
    void RemoveOldest(const TvStringEx& current) const;

    TvStringEx m_folder;
    Clock m_clock;
};
