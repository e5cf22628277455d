/*
 * Collects the passages a manual puts in double quotes and tells whether the program's English
 * texts contain them. ManualQuotedTexts walks the document's blocks and returns each quotation
 * with its block's line. Separately, Read fills m_texts from a string file, and Shows compares a
 * quotation with those texts, so Read has to come first. Texts are stored with their access-key
 * marks, doubled brackets and placeholders, which Shows resolves at each comparison.
 */
#include "tools/qst-manual/ManualQuotes.h"

namespace {

// Spans are half-open: the character at end is already outside the code.
bool InCode(const ManualText& text, std::size_t at) {
    for (const ManualSpan& span : text.spans)
        if (span.kind == ManualSpan::kCode && at >= span.start && at < span.end)
            return true;
    return false;
}

// Pairs up the quote marks outside code spans. In Press "OK" now they stand at 6 and 9, so two
// characters from 7 are taken. A mark without a partner is dropped at the end of the text, so a
// quotation cannot run from one table cell into the next.
void QuotesOf(const ManualText& text, int line, std::vector<ManualQuote>& quotes) {
    std::size_t open = std::string::npos;
    for (std::size_t i = 0; i < text.text.size(); ++i) {
        if (text.text[i] != '"' || InCode(text, i))
            continue;
        if (open == std::string::npos) {
            open = i;
        } else {
            quotes.push_back({text.text.substr(open + 1, i - open - 1), line});
            open = std::string::npos;
        }
    }
}

// Works in a single pass, so replaced text is not read again: &amp;lt; becomes &lt; and not <.
// Other references are copied unchanged.
std::string XmlUnescaped(std::string_view text) {
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : kEntities) {
            if (text.substr(i, entity.size()) == entity) {
                out += character;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// The text as shown: "&&" is one '&', a lone '&' marks the access key; "[[" and "]]" are
// brackets. Placeholders stay.
std::string Shown(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool doubled = i + 1 < text.size() && text[i + 1] == text[i];
        if (text[i] == '&' && !doubled)
            continue;
        // Skips the first of the pair, so the second is written once and cannot start a new pair.
        if (doubled && (text[i] == '&' || text[i] == '[' || text[i] == ']'))
            ++i;
        out += text[i];
    }
    return out;
}

// The first placeholder of pattern ("%s", or "[1]" to "[9]"): its place and length.
std::pair<std::size_t, std::size_t> FirstHole(std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.substr(i, 2) == "%s")
            return {i, 2};
        if (pattern[i] == '[' && i + 2 < pattern.size() && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '9' && pattern[i + 2] == ']')
            return {i, 3};
    }
    return {std::string_view::npos, 0};
}

// Whether quote is pattern with each placeholder standing for any text (at least one char).
bool Matches(std::string_view pattern, std::string_view quote) {
    const auto [hole, holeSize] = FirstHole(pattern);
    if (hole == std::string_view::npos)
        return pattern == quote;
    if (quote.substr(0, hole) != pattern.substr(0, hole))
        return false;
    const std::string_view rest = pattern.substr(hole + holeSize);
    // Tries every length for the placeholder, as its end is only known once the rest fits. For
    // Save %s now and Save it now, the rest fails at 6 and fits at 7. A quote that ends at the
    // placeholder skips the loop and fails.
    for (std::size_t end = hole + 1; end <= quote.size(); ++end)
        if (Matches(rest, quote.substr(end)))
            return true;
    return false;
}

} // namespace

std::vector<ManualQuote> ManualQuotedTexts(const ManualDocument& document) {
    std::vector<ManualQuote> quotes;
    for (const ManualBlock& block : document.blocks) {
        if (block.kind == ManualBlock::kCode || block.kind == ManualBlock::kPageBreak)
            continue;
        QuotesOf(block.text, block.line, quotes);
        for (const std::vector<ManualText>& row : block.rows)
            for (const ManualText& cell : row)
                QuotesOf(cell, block.line, quotes);
    }
    return quotes;
}

bool ManualProgramTexts::Read(std::string_view stringFile, std::string& error) {
    // The leading space keeps out attributes whose names merely end in eng.
    constexpr std::string_view kAttribute = " eng=\"";
    // Texts are appended, so several files can be read in turn; success depends on what this call
    // added.
    const std::size_t before = m_texts.size();
    for (std::size_t at = stringFile.find(kAttribute); at != std::string_view::npos;
         at = stringFile.find(kAttribute, at + 1)) {
        const std::size_t start = at + kAttribute.size();
        const std::size_t end = stringFile.find('"', start);
        if (end == std::string_view::npos)
            break;
        m_texts.push_back(XmlUnescaped(stringFile.substr(start, end - start)));
    }
    if (m_texts.size() == before) {
        error = "the string file holds no English texts";
        return false;
    }
    return true;
}

bool ManualProgramTexts::Shows(std::string_view quote) const {
    for (const std::string& text : m_texts) {
        const std::string shown = Shown(text);
        std::size_t start = 0;
        while (true) {
            // Two placeholders in a row separate paragraphs, and a quotation may match one
            // paragraph or the whole text. A[1][1]B gives A, then B from position 7, past the
            // six-character separator.
            const std::size_t end = shown.find("[1][1]", start);
            const std::string_view paragraph =
                std::string_view(shown).substr(start, end == std::string::npos ? end : end - start);
            if (Matches(shown, quote) || Matches(paragraph, quote))
                return true;
            if (end == std::string::npos)
                break;
            start = end + 6;
        }
    }
    return false;
}
