/*
 * Forks a child that gives up root, if it has it, runs body and passes the result back as its exit
 * code.
 */
#include "UnprivilegedChild.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobodyFallback = 65534;

} // namespace

UnprivilegedUser UnprivilegedChildUser() {
    if (geteuid() != 0)
        return {geteuid(), getegid()};
    const passwd* nobody = getpwnam("nobody");
    return nobody ? UnprivilegedUser{nobody->pw_uid, nobody->pw_gid}
                  : UnprivilegedUser{kNobodyFallback, kNobodyFallback};
}

int RunUnprivileged(const std::function<int()>& body) {
    const UnprivilegedUser user = UnprivilegedChildUser();
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // The user goes last: after setuid the child may no longer change its groups.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0))
            _exit(255);
        _exit(body() & 0xFF);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    // 255 is reserved for a failed drop of privileges, so a body returning 255 also gives -1.
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}
