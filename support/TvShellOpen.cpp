/*
 * Hands web addresses and file paths as URIs to the one installed opener. Each open call loads the
 * atomic pointer once and works with that copy, so a replacement made meanwhile takes effect from
 * the next call. Addresses are passed on as given, while a document must exist as a file and has
 * its path escaped first.
 */
#include "support/TvShellOpen.h"

#include <atomic>
#include <string>

#include "support/TvFileSystem.h"
#include "support/TvTrace.h"

namespace {

std::atomic<ITvShellOpener*> g_opener{nullptr};

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

} // namespace

void TvShellOpenInstall(ITvShellOpener* opener) {
    g_opener.store(opener);
}

TvStringEx TvFileURI(const TvStringEx& path) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path.View()) {
        if (IsUnreserved(c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kDigits[c >> 4];
            uri += kDigits[c & 0xF];
        }
    }
    return TvStringEx(std::string_view(uri));
}

bool OpenWebPage(const TvStringEx& address) {
    ITvShellOpener* opener = g_opener.load();
    if (opener == nullptr || address.IsEmpty())
        return false;
    const TvStatus status = opener->OpenURI(address.CStr());
    if (TvFailed(status))
        TraceFormat(kTvTraceError, "web page %s: not opened (0x%08X)\n", address.CStr(),
                    static_cast<unsigned>(status));
    return TvSucceeded(status);
}

TvStatus OpenDocument(const TvStringEx& path) {
    TvFileSystem& files = TvFileSystem::Get();
    // Checked before the opener, so a missing file is reported as not found even when no opener is
    // installed.
    if (!files.IsFile(path))
        return files.IsDirectory(path) ? kTvErrAccessDenied : kTvErrNotFound;
    ITvShellOpener* opener = g_opener.load();
    if (opener == nullptr)
        return kTvErrGeneral;
    const TvStatus status = opener->OpenURI(TvFileURI(path).CStr());
    if (TvFailed(status))
        TraceFormat(kTvTraceError, "document %s: not opened (0x%08X)\n", path.CStr(),
                    static_cast<unsigned>(status));
    return status;
}
