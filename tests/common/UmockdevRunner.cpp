/*
 * Replaces the running program with umockdev-wrapper around the same binary and arguments; the
 * LD_PRELOAD check keeps the second run from doing so again.
 */
#include "UmockdevRunner.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

bool IsUnderUmockdev() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

void RunUnderUmockdev(char** argv) {
    if (IsUnderUmockdev())
        return;
    const char* wrapper = "/usr/bin/umockdev-wrapper";
    if (access(wrapper, X_OK) != 0)
        return;
    // The sanitizer runtime cannot come first when a library is preloaded.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(),
           1);
    // readlink adds no terminator, so the zeroed last byte is kept for it.
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return;
    std::vector<char*> args{const_cast<char*>(wrapper), self};
    for (char** arg = argv + 1; *arg; ++arg)
        args.push_back(*arg);
    args.push_back(nullptr);
    // Returns only on failure, and the test then goes on without umockdev.
    execv(wrapper, args.data());
}
