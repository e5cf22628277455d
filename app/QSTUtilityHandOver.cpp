/*
 * Packs a path into an open-file event and reads one back from a received block. OpenFileEvent
 * picks the simplest form that keeps every byte: plain text, a file URI, or a cut URI with the raw
 * path as data. Read reverses that choice through PathOfBlock, then applies the same path rules
 * whichever form was used.
 */
#include "app/QSTUtilityHandOver.h"

#include <cctype>

#include "app/QSTUtilityAppEvents.h"
#include "support/TvAppEventBlock.h"
#include "support/TvUtf8.h"
#include "xg/XGUriList.h"

namespace {

constexpr std::size_t kTextBytes = TvAppEventBlock::kTextField - 1;
constexpr std::string_view kFileScheme = "file:";

// Assembles the number byte by byte, lowest first, whatever the host's byte order: 01 02 00 00
// gives 1 + 2 * 256 = 513.
std::uint32_t GetU32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

bool StartsWithFileScheme(std::string_view text) {
    if (text.size() < kFileScheme.size())
        return false;
    for (std::size_t i = 0; i < kFileScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kFileScheme[i])
            return false;
    return true;
}

// The URI cut to the text field, never inside an escape.
std::string CutUri(std::string uri) {
    if (uri.size() <= kTextBytes)
        return uri;
    std::size_t size = kTextBytes;
    // An escape is three characters, so the cut can leave its '%' last or last but one. With 1023
    // bytes kept, a '%' at index 1022 shortens the text to 1022, and one at 1021 shortens it to
    // 1021.
    for (std::size_t back = 1; back <= 2; ++back)
        if (uri[size - back] == '%')
            size -= back;
    uri.resize(size);
    return uri;
}

bool IsUsablePath(std::string_view path) {
    // A null byte is refused because system calls would end the name there and reach another file.
    return !path.empty() && path.size() <= QSTUtilityHandOver::kMaxPathBytes && path[0] == '/' &&
           path.find('\0') == std::string_view::npos;
}

// The path of an open-file block: its data block when it has one, else its text.
std::string PathOfBlock(const std::uint8_t* block, const TvAppEvent& event) {
    const std::uint32_t dataSize = GetU32(block + TvAppEventBlock::kDataSizeOffset);
    // The data block comes first, since the text beside it may be a cut URI. Its bytes are the
    // path itself and are not unescaped.
    if (dataSize != 0)
        return std::string(reinterpret_cast<const char*>(block + TvAppEventBlock::kDataOffset),
                           dataSize);
    const std::string_view text = event.GetS1() ? event.GetS1()->View() : std::string_view();
    return StartsWithFileScheme(text) ? XGUriList::FilePathOfUri(text) : std::string(text);
}

} // namespace

namespace QSTUtilityHandOver {

TvAppEvent OpenFileEvent(std::string_view path) {
    const bool plain = path.size() <= kTextBytes && Utf8IsValid(path.data(), path.size()) &&
                       !StartsWithFileScheme(path);
    const std::string uri = plain ? std::string() : XGUriList::FileUriOfPath(path);
    const TvStringEx text(plain ? path : std::string_view(CutUri(uri)));
    TvAppEvent event(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &text);
    // Each escaped byte takes three characters, so 350 of them already need 1050 and exceed the
    // 1023 available.
    if (!plain && uri.size() > kTextBytes)
        event.SetData(path.data(), static_cast<std::uint32_t>(path.size()));
    return event;
}

Request Read(const std::uint8_t* block, std::size_t size, std::string* path) {
    TvAppEvent event;
    if (!TvAppEventBlock::Parse(block, size, &event))
        return Request::kRefused;
    if (event.GetType() == 0)
        return Request::kRaise;
    if (event.GetType() != kQSTAppEventOpenFile)
        return Request::kRefused;
    std::string found = PathOfBlock(block, event);
    if (!IsUsablePath(found))
        return Request::kRefused;
    // The caller's string changes only for kOpenFile, and may be null when just the kind of
    // request matters.
    if (path != nullptr)
        *path = std::move(found);
    return Request::kOpenFile;
}

} // namespace QSTUtilityHandOver
