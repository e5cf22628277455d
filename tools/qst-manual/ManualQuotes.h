#pragma once
// The program's texts that the manual quotes, checked against the English string file when the
// manual is built: every text the manual writes in double quotes, outside code, is one the
// program shows. What is no text of the program (a file name, a title made of parts) is written
// otherwise: as code, in italics or plainly.
#include <string>
#include <string_view>
#include <vector>

#include "tools/qst-manual/ManualSource.h"

struct ManualQuote {
    std::string text;
    int line = 0; // of the block it stands in
};

// The double-quoted texts of every heading, paragraph, item, note, caption and table cell, in
// order; quotes inside code spans and code blocks do not count.
std::vector<ManualQuote> ManualQuotedTexts(const ManualDocument& document);

// The English texts of a string file, as the program shows them.
class ManualProgramTexts {
public:
    // The eng="..." texts of the string file's source; false with a message when it has none.
    bool Read(std::string_view stringFile, std::string& error);
    void Add(std::string text) { m_texts.push_back(std::move(text)); }

    // Whether the program shows quote: one of its texts as it stands, or one paragraph of it
    // (paragraphs are parted by blank lines, "[1][1]"), without the '&' of its access key, and
    // with each placeholder ("[1]" to "[9]", "%s") standing for any text.
    bool Shows(std::string_view quote) const;

private:
    std::vector<std::string> m_texts;
};
