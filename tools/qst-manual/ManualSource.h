#pragma once
// The manual's source: a small Markdown-like text (front matter, headings with anchors,
// paragraphs, lists, notes, code, tables, pictures) read into blocks of inline-marked text.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct ManualSpan {
    enum Kind { kBold, kItalic, kCode, kLink };
    std::size_t start = 0; // byte range in ManualText::text
    std::size_t end = 0;
    Kind kind = kBold;
    std::string target; // links: "#anchor" inside the manual, otherwise an address
};

struct ManualText {
    std::string text;
    std::vector<ManualSpan> spans;
};

struct ManualBlock {
    enum Kind {
        kHeading,
        kParagraph,
        kBullet,
        kNumbered,
        kNote,
        kCode,
        kTable,
        kImage,
        kPageBreak
    };
    Kind kind = kParagraph;
    int line = 0;                              // source line, for messages
    int level = 0;                             // headings: 1 to 3
    int number = 0;                            // numbered items
    std::string anchor;                        // headings
    ManualText text;                           // headings, paragraphs, items, notes, captions
    std::string code;                          // code blocks, verbatim
    std::vector<std::vector<ManualText>> rows; // tables: the first row is the heading row
    std::vector<double> columnShares;          // tables: fractions of the width, adding up to 1
    std::string image;                         // pictures: file name
    double widthShare = 0;                     // pictures: fraction of the text width, 0 = natural
};

struct ManualDocument {
    std::map<std::string, std::string> front; // title, subtitle, date, ...
    std::vector<ManualBlock> blocks;
};

// Inline marks: **bold**, *italic*, `code`, [text](target), backslash escapes.
ManualText ParseManualInline(std::string_view source);

// Reads the whole source; false with a message naming the line on malformed input.
bool ParseManual(std::string_view source, ManualDocument& document, std::string& error);

// The anchor of a heading without an explicit {#anchor}: lower case words joined by '-'.
std::string ManualSlug(std::string_view heading);
