#pragma once
// The XML back end over Expat: the only parser of the program.
#include <cstddef>

#include "support/TvXMLParser.h"

class TvXMLParserExpat {
public:
    // Makes TvXMLParser parse with Expat.
    static void Install();

    // TvXMLParser::BufferParser over Expat.
    [[nodiscard]] static TvStatus Parse(const char* text, std::size_t length, TvXMLFactory& factory,
                                        TvXMLObject*& root, bool characterData, bool attributes);
};
