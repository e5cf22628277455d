#pragma once
// What a path names, links followed, for messages that say why a file cannot be used.
#include "support/TvStringEx.h"

enum class TvPathKind {
    kMissing,  // nothing there (also a link to nothing)
    kFile,     // a regular file
    kFolder,   // a directory
    kLinkLoop, // symbolic links that lead back to themselves (or too many of them)
    kNoAccess, // a folder on the way may not be searched
    kOther,    // a device, a pipe, a socket, or a name the system refuses
};

TvPathKind TvGetPathKind(const TvStringEx& path);
