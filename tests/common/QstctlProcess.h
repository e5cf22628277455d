#pragma once
// The build's qstctl run as a child process, as a user runs it: its standard output and error
// go to files in a folder of the test's (nothing can fill a pipe), its input is /dev/null, and
// the run ends when qstctl does.
#include <functional>
#include <map>
#include <string>
#include <vector>

struct QstctlResult {
    int code = -1; // the exit status, -1 when qstctl did not exit normally
    std::string out;
    std::string err;
};

struct QstctlRun {
    // Where stdout.txt and stderr.txt are written.
    std::string folder;
    // In the test, once qstctl has started (not with the child's own set-up below).
    std::function<void()> meanwhile;
    // The child's own set-up before qstctl starts; an empty value removes a variable, and
    // prepare (limits, mounts) returning false ends the child with 77.
    std::map<std::string, std::string> environment;
    std::function<bool()> prepare;
    // As the unprivileged user of UnprivilegedChild.h.
    bool unprivileged = false;
};

QstctlResult RunQstctl(const QstctlRun& run, const std::vector<std::string>& args);
