#pragma once
// What another thread of this process is doing, as the kernel tells it (/proc/self/task), for
// tests that must act once that thread waits, or once it has ended.
#include <fstream>
#include <string>

#include <sys/types.h>
#include <unistd.h>

// The calling thread's id, for the two questions below.
inline pid_t CurrentThreadId() {
    return gettid();
}

// True while the thread sleeps in the kernel (on a lock, a condition, a read) instead of running.
inline bool IsThreadAsleep(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t name = stat.rfind(')'); // the state follows the name in parentheses
    return name != std::string::npos && name + 2 < stat.size() &&
           (stat[name + 2] == 'S' || stat[name + 2] == 'D');
}

inline bool HasThreadEnded(pid_t thread) {
    return access(("/proc/self/task/" + std::to_string(thread)).c_str(), F_OK) != 0;
}
