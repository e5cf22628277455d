#pragma once
// The text of a settings (INI) file, kept line by line so that setting one value rewrites that
// line only: comments, unknown keys and lines we cannot read survive every write.
//
// Section and key names compare without case (ASCII letters). Values are text: surrounding
// blanks are dropped when read, and one pair of enclosing double quotes is removed, so a value
// written with blanks at its ends (which the writer quotes) reads back unchanged.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TvIniDocument {
public:
    // Accepts any bytes; lines that are neither a section header nor "key=value" are kept as
    // they are and otherwise ignored.
    static TvIniDocument Parse(std::string_view text);

    // The value of the first key of that name in the first section of that name.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    // Sets or adds the key. False, and nothing changed, for a name or value that the file
    // cannot hold: an empty name, a line break or zero byte, blanks at a name's ends, ']' in a
    // section name, '=' in a key name, or a key starting with '[' or ';'.
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    std::string Serialize() const;

    static bool IsValidSection(std::string_view section);
    static bool IsValidKey(std::string_view key);
    static bool IsValidValue(std::string_view value);

private:
    enum class LineKind { kOther, kSection, kKey };
    struct LineInfo {
        LineKind kind = LineKind::kOther;
        std::string_view name;  // section or key name, trimmed
        std::string_view value; // value text, trimmed, quotes removed
    };

    static LineInfo Classify(std::string_view line);
    static std::string EncodeValue(std::string_view value);
    std::optional<std::size_t> FindSection(std::string_view section) const;
    std::size_t SectionEnd(std::size_t header) const;

    std::vector<std::string> m_lines;
    bool m_byteOrderMark = false;
    bool m_crlf = false;
};
