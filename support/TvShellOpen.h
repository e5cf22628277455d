#pragma once
// Opening a web page or a document with the user's own programs. The window system's back end
// is installed by the program (support/gtk: TvShellOpenInstallGtk); without one nothing opens
// and every call reports failure.
#include <cstdint>

#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class ITvShellOpener {
public:
    virtual ~ITvShellOpener() = default;
    // Hands the address (a URI) to the user's program for it. kTvOK when one took it;
    // kTvErrNotFound when what it names does not exist; kTvErrAccessDenied when it may not be
    // read or no program is registered for its kind; kTvErrGeneral otherwise.
    [[nodiscard]] virtual TvStatus OpenURI(const char* uri) = 0;
};

// The opener stays installed until replaced; null uninstalls it. It must outlive its use.
void TvShellOpenInstall(ITvShellOpener* opener);

// True when the page opened. (The program never opens a page through a forwarding file, so
// there is none.)
bool OpenWebPage(const TvStringEx& address);

// Opens a file with its default program: kTvOK; kTvErrNotFound when the file or its folder does
// not exist; kTvErrAccessDenied when it may not be read or no program opens its kind;
// kTvErrGeneral for any other failure.
[[nodiscard]] TvStatus OpenDocument(const TvStringEx& path);

// "file://" and the path, with every byte outside the unreserved set and '/' escaped.
TvStringEx TvFileURI(const TvStringEx& path);
