#pragma once
// Scratch files of the fuzz targets that must go through the file system: in memory when the
// machine has /dev/shm, since a disk-backed /tmp makes every run wait on the disk.
#include <string>

#include <sys/stat.h>
#include <unistd.h>

inline std::string FuzzScratchPath(const std::string& name) {
    struct stat info {};
    const std::string folder =
        stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK) == 0
            ? "/dev/shm"
            : "/tmp";
    return folder + "/" + name + "-" + std::to_string(getpid());
}
