// Any bytes as a string file, loaded through the string manager like the program's own: loading
// must never crash, every lookup must answer a text of at most the longest allowed length, and
// a lookup the file does not answer must give its default.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "support/TvFourCC.h"
#include "support/TvStringManager.h"
#include "support/expat/TvXMLParserExpat.h"

namespace {

// One in-memory file for the whole run, reached by path as the loader wants.
int File() {
    static const int fd = [] {
        TvXMLParserExpat::Install();
        return memfd_create("fuzz-stringfile", 0);
    }();
    return fd;
}

void Check(const TvStringManager& manager, std::uint32_t group, std::uint32_t entry) {
    const TvStringEx text = manager.GetString(group, entry, "\x01");
    if (text.GetLength() > TvStringManager::kMaxTextChars)
        std::abort();
    if (text.IsEmpty() || (manager.HasString(group, entry) == (text == "\x01")))
        std::abort();
    (void)manager.GetFormattedString(group, entry, {TvStringEx("1.30"), TvStringEx("\n")});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = File();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    for (const char* language : {"eng", "deu"}) {
        TvStringManager manager{TvStringEx(language)};
        (void)manager.AddFile(TvStringEx(path.c_str()));
        (void)manager.Load();
        if (manager.GetLoadedFileCount() > 1)
            std::abort();
        Check(manager, TvFourCC("DIAL"), TvFourCC("SAVe"));
        Check(manager, TvFourCC("BTNS"), TvFourCC("FNC1"));
        Check(manager, TvFourCC("DIAL"), TvFourCC("LNCH"));
        Check(manager, 0, 0);
        Check(manager, 0x10, 1234);
    }
    return 0;
}
