/*
 * Edits INI text by keeping it as a list of raw lines and working out what a line means each time
 * it is looked at. Parse cuts the text into lines, Find and Set walk them through FindSection,
 * SectionEnd and Classify, and Serialize joins them again. No parsed form is stored, so nothing
 * has to be kept in step after a change; the price is a fresh scan for each call.
 */
#include "app/TvIniDocument.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    // The carriage return is dropped only at the end, where a CRLF file leaves it, so such lines
    // compare like plain ones.
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

bool HasLineBreakOrZero(std::string_view text) {
    // The length 3 is given because the literal holds a zero byte; measured as a C string it would
    // end after the line feed.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsValidName(std::string_view name) {
    // Classify trims names, so a name with blanks at its ends could be written but not found
    // again.
    return !name.empty() && !HasLineBreakOrZero(name) && Trim(name).size() == name.size();
}

} // namespace

bool TvIniDocument::IsValidSection(std::string_view section) {
    // Classify ends a header at the first ']', so "a]b" would read back as "a".
    return IsValidName(section) && section.find(']') == std::string_view::npos;
}

bool TvIniDocument::IsValidKey(std::string_view key) {
    // IsValidName has to come first, because front() needs a non-empty key.
    return IsValidName(key) && key.find('=') == std::string_view::npos && key.front() != '[' &&
           key.front() != ';';
}

bool TvIniDocument::IsValidValue(std::string_view value) {
    return !HasLineBreakOrZero(value);
}

TvIniDocument TvIniDocument::Parse(std::string_view text) {
    TvIniDocument doc;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        doc.m_byteOrderMark = true;
        text.remove_prefix(kByteOrderMark.size());
    }
    while (!text.empty()) {
        // With no line feed left, end is npos and substr takes all the rest. A line feed at the
        // very end adds no empty line: "a\n" gives one line.
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            text.remove_prefix(end + 1);
        }
        // Lines keep their '\r': the reader ignores it, and the file is written back as it was.
        if (doc.m_lines.empty())
            doc.m_crlf = !line.empty() && line.back() == '\r';
        doc.m_lines.emplace_back(line);
    }
    return doc;
}

// The views in the result point into the given line, so they hold only while that string is
// unchanged. The line Port = "a b" gives the key Port and the value a b.
TvIniDocument::LineInfo TvIniDocument::Classify(std::string_view line) {
    LineInfo info;
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';')
        return info;
    if (text.front() == '[') {
        std::string_view inner = text.substr(1);
        // A header without ']' still counts: find gives npos and the rest of the line becomes the
        // name.
        inner = inner.substr(0, inner.find(']'));
        info.kind = LineKind::kSection;
        info.name = Trim(inner);
        return info;
    }
    // The first equals sign splits the line, so "a=b=c" is the key a with the value "b=c".
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return info;
    info.kind = LineKind::kKey;
    info.name = Trim(text.substr(0, equals));
    std::string_view value = Trim(text.substr(equals + 1));
    // At least two characters are needed, or a lone quote would count as both ends of a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    info.value = value;
    return info;
}

std::optional<std::size_t> TvIniDocument::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        LineInfo info = Classify(m_lines[i]);
        if (info.kind == LineKind::kSection && EqualsNoCase(info.name, section))
            return i;
    }
    return std::nullopt;
}

// Index of the next section header after `header`, or the line count.
std::size_t TvIniDocument::SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < m_lines.size() && Classify(m_lines[i]).kind != LineKind::kSection)
        ++i;
    return i;
}

std::optional<std::string> TvIniDocument::Find(std::string_view section,
                                               std::string_view key) const {
    std::optional<std::size_t> header = FindSection(section);
    if (!header)
        return std::nullopt;
    std::size_t end = SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        LineInfo info = Classify(m_lines[i]);
        if (info.kind == LineKind::kKey && EqualsNoCase(info.name, key))
            return std::string(info.value);
    }
    return std::nullopt;
}

// Quotes a value whose ends the reader would otherwise strip (blanks, a pair of quotes).
std::string TvIniDocument::EncodeValue(std::string_view value) {
    bool needsQuotes =
        !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                           (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
    if (!needsQuotes)
        return std::string(value);
    return "\"" + std::string(value) + "\"";
}

bool TvIniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    // Every check runs before m_lines is touched, so a refusal leaves the document as it was.
    if (!IsValidSection(section) || !IsValidKey(key) || !IsValidValue(value))
        return false;
    // The carriage return is part of the stored line, since Serialize adds only the line feed.
    std::string line = std::string(key) + "=" + EncodeValue(value) + (m_crlf ? "\r" : "");
    std::optional<std::size_t> header = FindSection(section);
    if (!header) {
        if (!m_lines.empty() && !Trim(m_lines.back()).empty())
            m_lines.emplace_back(m_crlf ? "\r" : "");
        m_lines.push_back("[" + std::string(section) + "]" + (m_crlf ? "\r" : ""));
        m_lines.push_back(std::move(line));
        return true;
    }
    std::size_t end = SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        if (Classify(m_lines[i]).kind == LineKind::kKey &&
            EqualsNoCase(Classify(m_lines[i]).name, key)) {
            m_lines[i] = std::move(line);
            return true;
        }
    }
    // New keys go after the section's last non-blank line, before the gap to the next one.
    std::size_t insertAt = end;
    // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, insertAt goes
    // from 3 to 2 and the blank line stays between the sections.
    while (insertAt > *header + 1 && Trim(m_lines[insertAt - 1]).empty())
        --insertAt;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
    return true;
}

std::string TvIniDocument::Serialize() const {
    std::string out;
    if (m_byteOrderMark)
        out += kByteOrderMark;
    for (const std::string& line : m_lines) {
        out += line;
        out += '\n';
    }
    return out;
}
