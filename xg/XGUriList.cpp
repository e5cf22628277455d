/*
 * Converts between uri-list text and local paths in both directions. Reading splits the text into
 * lines, checks each URI's scheme and host, and decodes the path last; a line that fails any step
 * yields an empty string and is skipped. Writing escapes each path and joins the lines.
 */
#include "xg/XGUriList.h"

#include <cctype>

#include "support/TvHexDigit.h"

namespace {

// The prefix must be given in lower case, since only the text is folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The cast keeps bytes above 0x7F from reaching tolower as negative values, which is
        // undefined.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

// Empty on a malformed escape or an escaped NUL, which no path can hold.
std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "%2" at the end is refused, "%20" is accepted.
        if (i + 2 >= text.size())
            return {};
        const int high = TvHexDigitValue(text[i + 1]);
        const int low = TvHexDigitValue(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return {};
        // "%2F" gives 2 * 16 + 15 = 47, a slash.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

} // namespace

namespace XGUriList {

std::string FilePathOfUri(std::string_view uri) {
    if (!StartsWithNoCase(uri, "file:"))
        return {};
    std::string_view rest = uri.substr(5);
    // A fragment or query has no meaning for a local file.
    if (rest.find_first_of("#?") != std::string_view::npos)
        return {};
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return {};
        const std::string_view host = rest.substr(0, slash);
        // A file on another machine is not one this program can open.
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost")))
            return {};
        rest.remove_prefix(slash);
    }
    // Refuses relative forms such as "file:p".
    if (rest.empty() || rest.front() != '/')
        return {};
    return PercentDecode(rest);
}

std::vector<std::string> FilePaths(std::string_view uriList) {
    std::vector<std::string> paths;
    while (!uriList.empty()) {
        std::size_t end = uriList.find('\n');
        std::string_view line = uriList.substr(0, end);
        // Consumes the line and its LF at once, so the loop also ends when the last line has no
        // LF.
        uriList.remove_prefix(end == std::string_view::npos ? uriList.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        // Blanks are trimmed first, so an indented '#' is a comment as well.
        if (line.empty() || line.front() == '#')
            continue;
        std::string path = FilePathOfUri(line);
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

std::string FileUriOfPath(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        // Unsigned, so that both halves of the byte index kHex within 0 to 15.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0F];
        }
    }
    return uri;
}

std::string FromPaths(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths)
        list += FileUriOfPath(path) + "\r\n";
    return list;
}

} // namespace XGUriList
