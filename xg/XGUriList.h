#pragma once
// The text/uri-list of drags between programs: file URIs to local paths and back. Only local
// files count: other schemes, other hosts and URIs that do not decode to an absolute path are
// left out.
#include <string>
#include <string_view>
#include <vector>

namespace XGUriList {

// The local paths of the list's file URIs, in list order. Lines end with CRLF (a bare LF is
// taken too); lines starting with '#' are comments.
std::vector<std::string> FilePaths(std::string_view uriList);
// The local path of one file URI ("file:///p", "file://localhost/p" or "file:/p"), or empty.
std::string FilePathOfUri(std::string_view uri);
// A file URI for an absolute path, every byte outside the unreserved set and '/' escaped.
std::string FileUriOfPath(std::string_view path);
// The list text for paths: one URI per line, each ended by CRLF.
std::string FromPaths(const std::vector<std::string>& paths);

} // namespace XGUriList
