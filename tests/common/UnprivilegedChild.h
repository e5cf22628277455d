#pragma once
// Runs a piece of a test in a forked child as the unprivileged user "nobody" when the test runs
// as root (as on the build machines), so that access rules apply to it as to an ordinary user.
// Without root the child keeps the test's own user, which is unprivileged already.
#include <functional>
#include <sys/types.h>

struct UnprivilegedUser {
    uid_t uid;
    gid_t gid;
};

// The user the child runs as.
UnprivilegedUser UnprivilegedChildUser();

// The child's exit code (body's result, 0 to 255), or -1 when it could not drop its privileges
// or did not exit normally. body must not use GoogleTest assertions: it runs in another process.
int RunUnprivileged(const std::function<int()>& body);
