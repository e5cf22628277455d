/*
 * Routes parsing to one back end held in a process-wide atomic pointer. ParseFile loads the whole
 * file into memory and hands it to ParseBuffer, which calls through that pointer. Both clear root
 * first, so a failure before an object exists leaves it null.
 */
#include "support/TvXMLParser.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "support/ITvFile.h"

namespace {

std::atomic<TvXMLParser::BufferParser> g_parser{nullptr};

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

} // namespace

void TvXMLParser::Install(BufferParser parser) {
    g_parser.store(parser);
}

bool TvXMLParser::IsInstalled() {
    return g_parser.load() != nullptr;
}

TvStatus TvXMLParser::ParseBuffer(const char* text, std::size_t length, TvXMLFactory& factory,
                                  TvXMLObject*& root, bool characterData, bool attributes) {
    root = nullptr;
    // Loaded once, so the pointer tested is also the one called.
    const BufferParser parser = g_parser.load();
    if (!parser)
        return kTvXMLErrNoParser;
    return parser(text, length, factory, root, characterData, attributes);
}

TvStatus TvXMLParser::ParseFile(ITvFile* file, TvXMLFactory& factory, TvXMLObject*& root,
                                bool characterData, bool attributes) {
    root = nullptr;
    if (!file)
        return kTvFileErrBadName;
    std::uint64_t size = 0;
    if (const TvStatus status = file->GetSize(size); TvFailed(status))
        return status;
    if (size >= kMaxFileSize)
        return kTvErrOutOfMemory;
    const std::size_t bytes = static_cast<std::size_t>(size);
    // The extra byte matters for an empty file: calloc(0, 1) may return null, which would be taken
    // for a lack of memory.
    std::unique_ptr<char, FreeDeleter> buffer(static_cast<char*>(std::calloc(bytes + 1, 1)));
    if (!buffer)
        return kTvErrOutOfMemory;
    if (file->Read(buffer.get(), bytes) < bytes)
        return kTvFileErrReadFault;
    return ParseBuffer(buffer.get(), bytes, factory, root, characterData, attributes);
}
