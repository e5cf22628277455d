/*
 * Moves whole files between disk and strings through binary streams, whose failures are not
 * reported.
 */
#include "FileText.h"

#include <fstream>
#include <iterator>

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
