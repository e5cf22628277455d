// The per-user lock folder when other users are hostile: an open $XDG_RUNTIME_DIR, and the
// temporary folder's name taken by someone else's folder or link.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/TempFolder.h"
#include "common/UnprivilegedChild.h"
#include "support/TvRuntimeFolder.h"
#include "support/TvSemaphore.h"

namespace {

namespace fs = std::filesystem;

// Sets or, for nullopt, unsets one variable and restores it at the end of the scope. Nested
// objects for the same name work because the inner one is destroyed first. The name is kept as a
// pointer and must outlive the object; the callers pass literals.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A temporary folder like /tmp (sticky, open to all) set as $TMPDIR, and no $XDG_RUNTIME_DIR.
class RuntimeFolderTest : public testing::Test {
protected:
    static std::string OpenToAll(const TempFolder& folder) {
        chmod(folder.Path().c_str(), 01777);
        return folder.Path();
    }

    std::string Fallback(uid_t uid = geteuid()) const {
        return m_tmp + "/qst-" + std::to_string(uid);
    }
    // Folds status and path into one string. "(refused)" equals no path the tests expect, so a
    // failed call fails the comparison and shows up in its message.
    static std::string Folder() {
        std::string folder;
        return TvSucceeded(TvGetRuntimeFolder(&folder)) ? folder : "(refused)";
    }
    // Uses lstat, so a link to a suitable folder doesn't pass for the folder itself. The
    // permission bits must be exactly 0700.
    static bool IsPrivateOwnFolder(const std::string& path, uid_t uid = geteuid()) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
               (st.st_mode & 0777) == 0700;
    }
    std::string MakeFolder(const std::string& name, mode_t mode) const {
        const std::string path = m_tmp + "/" + name;
        mkdir(path.c_str(), mode);
        // mkdir's mode is reduced by the umask: 0777 under umask 022 would become 0755. chmod then
        // sets the bits the test asked for.
        chmod(path.c_str(), mode);
        return path;
    }

    // The order of these members matters. The folder must exist before its path is opened to all
    // and put into TMPDIR, and destruction in reverse restores the environment before the folder
    // object goes.
    const TempFolder m_temp{"qst-runtime-test"};
    const std::string m_tmp = OpenToAll(m_temp);
    ScopedEnv m_tmpEnv{"TMPDIR", m_tmp};
    ScopedEnv m_runtimeEnv{"XDG_RUNTIME_DIR", std::nullopt};
};

TEST_F(RuntimeFolderTest, RuntimeDirOnlyWhenOwnedAndClosedToOthers) {
    const UnprivilegedUser other = UnprivilegedChildUser();
    struct Case {
        const char* name;
        mode_t mode;
        bool foreign;
        bool accepted;
    };
    // Others may read the folder but not write to it. The sticky bit doesn't make a folder open to
    // everyone acceptable, and neither does a private mode when the owner is someone else.
    const Case cases[] = {
        {"private", 0700, false, true},
        {"readable by others", 0755, false, true},
        {"writable by everyone", 0777, false, false},
        {"sticky and writable by everyone", 01777, false, false},
        {"writable by the group", 0770, false, false},
        {"someone else's", 0700, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.foreign && geteuid() != 0)
            continue; // only root can give a folder away
        const std::string dir = MakeFolder(std::string("run-") + c.name, c.mode);
        if (c.foreign) {
            ASSERT_EQ(chown(dir.c_str(), other.uid, other.gid), 0);
        }
        // Overrides the fixture's unset variable for this row only.
        ScopedEnv runtime("XDG_RUNTIME_DIR", dir);
        // A refused folder is not an error: the call moves on to the fallback, which later refused
        // rows find already made.
        EXPECT_EQ(Folder(), c.accepted ? dir : Fallback());
    }
    const std::string good = MakeFolder("good", 0700);
    // The link's target would be accepted under its own name, so the link is the sole reason for
    // refusal.
    const std::string link = m_tmp + "/link";
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
    ScopedEnv runtime("XDG_RUNTIME_DIR", link);
    EXPECT_EQ(Folder(), Fallback()) << "a link is never followed";
}

TEST_F(RuntimeFolderTest, FreeFallbackNameIsMadePrivate) {
    EXPECT_EQ(Folder(), Fallback());
    EXPECT_TRUE(IsPrivateOwnFolder(Fallback()));
    EXPECT_EQ(Folder(), Fallback()) << "the second process finds the same folder";
}

// Whatever holds the name, the result is a private folder of ours that every later call (every
// other process of the user) finds again, and what holds the name is left as it is.
TEST_F(RuntimeFolderTest, TakenFallbackNameGivesAPrivateFolderOfOurOwn) {
    const UnprivilegedUser other = UnprivilegedChildUser();
    const std::string elsewhere = MakeFolder("elsewhere", 0777);
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void()> take;
    };
    // The actions run later, after the clean-up in the loop. They capture by reference, so
    // elsewhere and other must stay alive until then.
    const Case cases[] = {
        {"our folder open to others", false,
         [&] { MakeFolder("qst-" + std::to_string(geteuid()), 0777); }},
        {"a link to an open folder", false,
         [&] { ASSERT_EQ(symlink(elsewhere.c_str(), Fallback().c_str()), 0); }},
        {"a file", false, [&] { close(creat(Fallback().c_str(), 0644)); }},
        {"someone else's folder", true,
         [&] {
             const std::string dir = MakeFolder("qst-" + std::to_string(geteuid()), 0700);
             ASSERT_EQ(chown(dir.c_str(), other.uid, other.gid), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0)
            continue;
        std::error_code ignored;
        fs::remove_all(Fallback(), ignored);
        // The private folder made for the previous row also starts with "qst-". Left in place, it
        // could be found again and this row would prove nothing. Calling rfind with position 0
        // tests for a prefix.
        for (const auto& entry : fs::directory_iterator(m_tmp))
            if (entry.path().filename().string().rfind("qst-", 0) == 0)
                fs::remove_all(entry.path(), ignored);
        c.take();
        const std::string folder = Folder();
        EXPECT_EQ(folder.rfind(Fallback() + "-", 0), 0u) << folder;
        // The suffix is the dash plus six more characters.
        EXPECT_EQ(folder.size(), Fallback().size() + 7);
        EXPECT_TRUE(IsPrivateOwnFolder(folder));
        // A second call must find the folder made by the first. A new one for each call would give
        // every process a lock of its own.
        EXPECT_EQ(Folder(), folder);
        EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing was made through the link";
    }
}

// Another user made the fallback name for us first: the named semaphore still works, in a
// private folder of the user's own.
TEST_F(RuntimeFolderTest, UnprivilegedUserWhoseNameWasTakenStillGetsItsLock) {
    const UnprivilegedUser user = UnprivilegedChildUser();
    if (user.uid == geteuid())
        GTEST_SKIP() << "needs root to act as the other user";
    // Open to all, so the child could create files in it. It is the choice of folder, not missing
    // access, that must keep the lock out.
    MakeFolder("qst-" + std::to_string(user.uid), 0777);
    // The body reports by number: 1 when the semaphore can't be made or taken, 2 when the folder
    // is refused, is the taken one or isn't private.
    const int code = RunUnprivileged([&] {
        TvSemaphore lock;
        if (!lock.Create(1, "QSTUtilityMutex") || !lock.Wait(0))
            return 1;
        std::string folder;
        if (TvFailed(TvGetRuntimeFolder(&folder)) || folder == Fallback(user.uid) ||
            !IsPrivateOwnFolder(folder, user.uid))
            return 2;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(fs::is_empty(Fallback(user.uid))) << "no lock file in the other user's folder";
}

} // namespace
