#pragma once
// A file's bytes as they are (no line-end or encoding conversion), for tests that set up a file
// or look at what the program wrote.
#include <filesystem>
#include <string>

// Empty when the file cannot be read.
std::string ReadText(const std::filesystem::path& path);
// Replaces the file; nothing happens when it cannot be written.
void WriteText(const std::filesystem::path& path, const std::string& bytes);
