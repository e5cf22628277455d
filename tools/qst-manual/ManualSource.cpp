/*
 * Turns the manual's source text into a list of typed blocks whose prose carries styled byte
 * ranges. ParseManual hands the source to BlockParser, which cuts it into lines, reads the
 * optional front matter first and then picks a reader for each block by how its first line starts.
 * A reader leaves m_at on the first line it did not take, which is what moves the loop forward.
 * Prose goes on to ParseManualInline, where InlineParser strips the marks and records spans. Lines
 * and cells are views into the source, so the source must stay alive during the parse; what the
 * document keeps is copied.
 */
#include "tools/qst-manual/ManualSource.h"

#include <cctype>
#include <cstdlib>

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Appends the text of a link or a code span, with escapes resolved.
void AppendPlain(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
}

// Reads one run of prose from left to right into m_out. Spans count bytes of the finished text,
// not of the source: "a **b** c" becomes "a b c" with a bold span from 2 to 3.
class InlineParser {
public:
    explicit InlineParser(std::string_view source) : m_source(source) {}

    ManualText Parse() {
        for (m_at = 0; m_at < m_source.size();) {
            // Each reader either takes its mark, moves m_at past it and returns true, or changes
            // nothing and returns false. Escape goes first so that an escaped mark is never
            // opened, and a character no reader wants is copied as it is.
            if (!Escape() && !Code() && !Link() && !Emphasis())
                m_out.text += m_source[m_at++];
        }
        return m_out;
    }

private:
    bool Escape() {
        if (m_source[m_at] != '\\' || m_at + 1 >= m_source.size())
            return false;
        m_out.text += m_source[m_at + 1];
        m_at += 2;
        return true;
    }

    bool Code() {
        if (m_source[m_at] != '`')
            return false;
        // Nothing inside a code span is parsed, not even a backslash, and a backquote with no
        // partner stays literal.
        const std::size_t close = m_source.find('`', m_at + 1);
        if (close == std::string_view::npos)
            return false;
        const std::size_t start = m_out.text.size();
        m_out.text += m_source.substr(m_at + 1, close - m_at - 1);
        m_out.spans.push_back({start, m_out.text.size(), ManualSpan::kCode, {}});
        m_at = close + 1;
        return true;
    }

    bool Link() {
        if (m_source[m_at] != '[')
            return false;
        const std::size_t middle = m_source.find("](", m_at);
        const std::size_t close = middle == std::string_view::npos ? std::string_view::npos
                                                                   : m_source.find(')', middle + 2);
        if (close == std::string_view::npos)
            return false;
        const std::size_t start = m_out.text.size();
        // Link text has its escapes resolved, but no emphasis or code is read in it.
        AppendPlain(m_out.text, m_source.substr(m_at + 1, middle - m_at - 1));
        m_out.spans.push_back({start, m_out.text.size(), ManualSpan::kLink,
                               std::string(m_source.substr(middle + 2, close - middle - 2))});
        m_at = close + 1;
        return true;
    }

    // "**" and "*" open and close bold and italic; an unclosed mark stays literal.
    bool Emphasis() {
        if (m_source[m_at] != '*')
            return false;
        const bool bold = m_source.substr(m_at, 2) == "**";
        const std::string_view mark = bold ? "**" : "*";
        const std::size_t close = m_source.find(mark, m_at + mark.size());
        // A pair with nothing between it, as in "****", is left as literal stars.
        if (close == std::string_view::npos || close == m_at + mark.size())
            return false;
        const std::size_t start = m_out.text.size();
        // The text between the marks goes through a parser of its own, so marks can nest. That
        // parser counts from 0, so its spans are moved by the length of the text already written
        // here.
        ManualText inner =
            InlineParser(m_source.substr(m_at + mark.size(), close - m_at - mark.size())).Parse();
        for (ManualSpan span : inner.spans) {
            span.start += start;
            span.end += start;
            m_out.spans.push_back(span);
        }
        m_out.text += inner.text;
        m_out.spans.push_back(
            {start, m_out.text.size(), bold ? ManualSpan::kBold : ManualSpan::kItalic, {}});
        m_at = close + mark.size();
        return true;
    }

    std::string_view m_source;
    std::size_t m_at = 0;
    ManualText m_out;
};

// Cuts at line ends without copying. A line end at the very end adds no empty line, while blank
// lines in between are kept, so that index + 1 is the line number in messages.
std::vector<std::string_view> SplitLines(std::string_view source) {
    std::vector<std::string_view> lines;
    while (!source.empty()) {
        const std::size_t end = source.find('\n');
        lines.push_back(source.substr(0, end));
        if (end == std::string_view::npos)
            break;
        source.remove_prefix(end + 1);
    }
    return lines;
}

// Cuts a table row into trimmed cells: "| a | b |" loses its outer bars and gives "a" and "b".
// Backslashes stay in the cell for ParseManualInline to resolve.
std::vector<std::string_view> SplitCells(std::string_view row) {
    row = Trim(row);
    if (StartsWith(row, "|"))
        row.remove_prefix(1);
    if (!row.empty() && row.back() == '|')
        row.remove_suffix(1);
    // A bar inside `code` or after a backslash belongs to the cell.
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    bool code = false;
    for (std::size_t i = 0; i <= row.size(); ++i) {
        if (i < row.size() && row[i] == '`')
            code = !code;
        // The loop runs one step past the end so that the last cell, which no bar closes any more,
        // is added too; an empty row therefore still gives one empty cell.
        if (i == row.size() || (row[i] == '|' && !code && (i == 0 || row[i - 1] != '\\'))) {
            cells.push_back(Trim(row.substr(start, i - start)));
            start = i + 1;
        }
    }
    return cells;
}

// A numbered item's "N. " prefix length, or 0.
std::size_t NumberPrefix(std::string_view line, int& number) {
    // At most three digits are read: "12. Text" gives number 12 and prefix length 4, while "1234.
    // " has a digit where the dot should be and gives 0.
    std::size_t i = 0;
    while (i < line.size() && i < 3 && std::isdigit(static_cast<unsigned char>(line[i])))
        ++i;
    if (i == 0 || line.substr(i, 2) != ". ")
        return 0;
    number = std::atoi(std::string(line.substr(0, i)).c_str());
    return i + 2;
}

// Walks the lines with m_at as its one cursor and appends to m_document as it goes, so after a
// failure the document still holds the blocks read up to then.
class BlockParser {
public:
    BlockParser(std::string_view source, ManualDocument& document)
        : m_lines(SplitLines(source)), m_document(document) {}

    bool Parse(std::string& error) {
        if (!FrontMatter(error))
            return false;
        while (m_at < m_lines.size()) {
            if (!Block(error))
                return false;
        }
        return true;
    }

private:
    std::string_view Line() const { return m_lines[m_at]; }
    bool AtEnd() const { return m_at >= m_lines.size(); }

    bool Fail(std::string& error, const std::string& what) const {
        error = "line " + std::to_string(m_at + 1) + ": " + what;
        return false;
    }

    bool FrontMatter(std::string& error) {
        if (AtEnd() || Trim(Line()) != "---")
            return true;
        for (++m_at; !AtEnd() && Trim(Line()) != "---"; ++m_at) {
            const std::string_view line = Line();
            // The first colon parts key and value, so a value may hold colons. A repeated key
            // keeps its last value.
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                return Fail(error, "front matter lines are \"key: value\"");
            m_document.front[std::string(Trim(line.substr(0, colon)))] =
                std::string(Trim(line.substr(colon + 1)));
        }
        if (AtEnd())
            return Fail(error, "the front matter has no closing \"---\"");
        ++m_at;
        return true;
    }

    // Takes the block's line from m_at, so it has to run before the reader moves on. The reference
    // points into a vector and holds only until the next Add.
    ManualBlock& Add(ManualBlock::Kind kind) {
        ManualBlock& block = m_document.blocks.emplace_back();
        block.kind = kind;
        block.line = static_cast<int>(m_at + 1);
        return block;
    }

    bool Block(std::string& error) {
        const std::string_view line = Line();
        // Testing line or trimmed decides what may be indented: code fences, tables, pictures and
        // page breaks may, while headings, items and notes must start in the first column. What
        // matches nothing is a paragraph.
        const std::string_view trimmed = Trim(line);
        int number = 0;
        if (trimmed.empty()) {
            ++m_at;
            return true;
        }
        if (StartsWith(trimmed, "```"))
            return CodeBlock(error);
        if (StartsWith(line, "#"))
            return Heading(error);
        if (StartsWith(trimmed, "|"))
            return Table(error);
        if (StartsWith(line, "- "))
            return Item(ManualBlock::kBullet, 2, 0);
        if (std::size_t prefix = NumberPrefix(line, number))
            return Item(ManualBlock::kNumbered, prefix, number);
        if (StartsWith(line, ">"))
            return Note();
        if (StartsWith(trimmed, "!["))
            return Image(error);
        if (trimmed == "\\newpage") {
            Add(ManualBlock::kPageBreak);
            ++m_at;
            return true;
        }
        return Paragraph();
    }

    static bool StartsBlock(std::string_view line) {
        int number = 0;
        const std::string_view trimmed = Trim(line);
        return trimmed.empty() || StartsWith(line, "#") || StartsWith(trimmed, "|") ||
               StartsWith(line, "- ") || StartsWith(line, ">") || StartsWith(trimmed, "```") ||
               StartsWith(trimmed, "![") || NumberPrefix(line, number) != 0;
    }

    // Joins the lines of a paragraph or item: the first from `first` on, then every following
    // line that is no new block (items: indented lines only).
    std::string Gather(std::string_view first, bool indentedOnly) {
        std::string text(Trim(first));
        for (++m_at; !AtEnd(); ++m_at) {
            const std::string_view line = Line();
            // Two spaces make a line part of an item; what follows them is joined as text, even if
            // it looks like a new block.
            const bool indented = StartsWith(line, "  ");
            if (Trim(line).empty() || (indentedOnly ? !indented : StartsBlock(line)))
                break;
            // Inline marks are read only after the lines are joined, so emphasis may run over a
            // line end.
            text += ' ';
            text += Trim(line);
        }
        return text;
    }

    bool Paragraph() {
        ManualBlock& block = Add(ManualBlock::kParagraph);
        block.text = ParseManualInline(Gather(Line(), false));
        return true;
    }

    bool Item(ManualBlock::Kind kind, std::size_t prefix, int number) {
        ManualBlock& block = Add(kind);
        block.number = number;
        block.text = ParseManualInline(Gather(Line().substr(prefix), true));
        return true;
    }

    bool Note() {
        ManualBlock& block = Add(ManualBlock::kNote);
        std::string text;
        for (; !AtEnd() && StartsWith(Line(), ">"); ++m_at) {
            if (!text.empty())
                text += ' ';
            text += Trim(Line().substr(1));
        }
        block.text = ParseManualInline(text);
        return true;
    }

    bool Heading(std::string& error) {
        std::string_view line = Line();
        int level = 0;
        while (level < static_cast<int>(line.size()) && line[level] == '#')
            ++level;
        // Rejects a fourth '#', a '#' with no space after it, and a lone '#', for which substr
        // gives an empty text.
        if (level > 3 || line.substr(level, 1) != " ")
            return Fail(error, "headings are \"# \", \"## \" or \"### \"");
        std::string_view title = Trim(line.substr(level));
        ManualBlock& block = Add(ManualBlock::kHeading);
        block.level = level;
        if (title.size() > 3 && title.back() == '}') {
            // For "Title {#abc}" the size is 12 and open is 6, so the anchor is the 3 characters
            // from 8 on and the title is cut back to "Title".
            const std::size_t open = title.rfind("{#");
            if (open != std::string_view::npos) {
                block.anchor = std::string(title.substr(open + 2, title.size() - open - 3));
                title = Trim(title.substr(0, open));
            }
        }
        block.text = ParseManualInline(title);
        // The slug is made from the text without its marks, so bold or code in a title does not
        // change its anchor.
        if (block.anchor.empty())
            block.anchor = ManualSlug(block.text.text);
        ++m_at;
        return true;
    }

    bool CodeBlock(std::string& error) {
        ManualBlock& block = Add(ManualBlock::kCode);
        for (++m_at; !AtEnd() && !StartsWith(Trim(Line()), "```"); ++m_at) {
            block.code += Line();
            block.code += '\n';
        }
        if (AtEnd())
            return Fail(error, "a code block has no closing ```");
        if (!block.code.empty())
            block.code.pop_back();
        ++m_at;
        return true;
    }

    bool Table(std::string& error) {
        ManualBlock& block = Add(ManualBlock::kTable);
        std::vector<std::string_view> lines;
        for (; !AtEnd() && StartsWith(Trim(Line()), "|"); ++m_at)
            lines.push_back(Line());
        // m_at is already past the table here, so the failing line is counted from block.line
        // instead.
        auto failAt = [&](int line, const std::string& what) {
            error = "line " + std::to_string(line) + ": " + what;
            return false;
        };
        if (lines.size() < 2)
            return failAt(block.line, "a table needs a heading row and a |---| row");
        const std::vector<std::string_view> rule = SplitCells(lines[1]);
        double total = 0;
        for (std::string_view cell : rule) {
            if (cell.find_first_not_of("-: ") != std::string_view::npos || cell.empty())
                return failAt(block.line + 1, "the table's second row must be made of dashes");
            // The dashes set the column widths: "|---|------|" has cells of 3 and 6 characters and
            // gives shares of 1/3 and 2/3. Empty cells were refused above, so total is not 0.
            block.columnShares.push_back(static_cast<double>(cell.size()));
            total += static_cast<double>(cell.size());
        }
        for (double& share : block.columnShares)
            share /= total;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == 1)
                continue;
            std::vector<ManualText>& row = block.rows.emplace_back();
            for (std::string_view cell : SplitCells(lines[i]))
                row.push_back(ParseManualInline(cell));
            if (row.size() != rule.size())
                return failAt(block.line + static_cast<int>(i),
                              std::to_string(row.size()) + " cells in a table of " +
                                  std::to_string(rule.size()) + " columns");
        }
        return true;
    }

    // ![caption](file.png) with an optional {width=60%}.
    bool Image(std::string& error) {
        const std::string_view line = Trim(Line());
        const std::size_t middle = line.find("](");
        const std::size_t close =
            middle == std::string_view::npos ? middle : line.find(')', middle);
        if (close == std::string_view::npos)
            return Fail(error, "a picture is ![caption](file.png)");
        ManualBlock& block = Add(ManualBlock::kImage);
        block.text = ParseManualInline(line.substr(2, middle - 2));
        block.image = std::string(line.substr(middle + 2, close - middle - 2));
        const std::string_view rest = Trim(line.substr(close + 1));
        // For "{width=60%}" atof reads "60%}" from offset 7, stops at the percent sign and the
        // share becomes 0.6. More than 9 characters means there is something between '=' and '%'.
        if (StartsWith(rest, "{width=") && rest.size() > 9 && rest.substr(rest.size() - 2) == "%}")
            block.widthShare = std::atof(std::string(rest.substr(7)).c_str()) / 100.0;
        ++m_at;
        return true;
    }

    std::vector<std::string_view> m_lines;
    ManualDocument& m_document;
    std::size_t m_at = 0;
};

} // namespace

ManualText ParseManualInline(std::string_view source) {
    return InlineParser(source).Parse();
}

// Appends to document without clearing it, so the caller should pass an empty one.
bool ParseManual(std::string_view source, ManualDocument& document, std::string& error) {
    return BlockParser(source, document).Parse(error);
}

std::string ManualSlug(std::string_view heading) {
    std::string slug;
    for (char c : heading) {
        // "Text & Quotes!" gives "text-quotes": a run of other characters becomes one '-', and
        // none is kept at either end. The cast keeps the argument in the range isalnum accepts
        // when char is signed.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u))
            slug += static_cast<char>(std::tolower(u));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug;
}
