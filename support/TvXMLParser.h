#pragma once
// Turns an XML document into a tree of TvXMLObject made by a factory. The parsing itself is done
// by the XML back end that the program installs at start-up (support/expat); without one, every
// parse fails with kTvXMLErrNoParser.
#include <cstddef>
#include <cstdint>

#include "support/TvFileStatus.h"
#include "support/TvStatus.h"

class ITvFile;
class TvXMLFactory;
class TvXMLObject;

// The factory declined an element name.
constexpr TvStatus kTvXMLErrDeclined = kTvErrGeneral;
// Elements nested deeper than kMaxDepth, or no back end installed.
constexpr TvStatus kTvXMLErrTooDeep = kTvErrOutOfMemory;
constexpr TvStatus kTvXMLErrNoParser = kTvErrGeneral;

class TvXMLParser {
public:
    // What the back end implements: parse length bytes of text (not zero-terminated) into a tree
    // whose first object goes to root, as ParseBuffer below describes.
    using BufferParser = TvStatus (*)(const char* text, std::size_t length, TvXMLFactory& factory,
                                      TvXMLObject*& root, bool characterData, bool attributes);

    // Open elements allowed at once: the tree's destructor and OnParseComplete recurse, so a
    // document nested deeper is refused before it can exhaust the stack.
    static constexpr std::uint32_t kMaxDepth = 256;
    // ParseFile refuses files of this size or more.
    static constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 32;

    // Installs the back end (null removes it). Call before any parse, on one thread.
    static void Install(BufferParser parser);
    static bool IsInstalled();

    // root receives the first object made, also when the parse fails later: the caller owns it
    // and deletes the tree (possibly partial) through it. 0 on success, otherwise:
    // kTvXMLErrDeclined, kTvErrOutOfMemory, an object's own failure (kTvErrBadArgument for bad
    // attributes), kTvXMLErrTooDeep or kTvFileErrNotWellFormed.
    [[nodiscard]] static TvStatus ParseBuffer(const char* text, std::size_t length,
                                              TvXMLFactory& factory, TvXMLObject*& root,
                                              bool characterData, bool attributes);
    // Reads as many bytes as the file's size from its current position and parses them. A
    // null file gives kTvFileErrBadName; a short read kTvFileErrReadFault; a file of 4 GiB or
    // more, or a buffer that cannot be allocated, kTvErrOutOfMemory.
    [[nodiscard]] static TvStatus ParseFile(ITvFile* file, TvXMLFactory& factory,
                                            TvXMLObject*& root, bool characterData,
                                            bool attributes);
};
