#pragma once
// Packed version numbers: major (bits 31-24), minor (23-20), sub-minor (19-16), build (15-8) and a
// lower-case letter or 0 (7-0).
#include "support/TvStringEx.h"

#include <cstdint>

// Buffer size that FormatVersion writes into.
constexpr std::uint32_t kTvVersionTextSize = 16;

// Text modes of FormatVersion.
enum TvVersionMode : int {
    kTvVersionDropZeroBuild = 0,         // "1.30" for build 0, the letter kept: "1.30a"
    kTvVersionFull = 2,                  // always "1.30.0" / "1.30.0a"
    kTvVersionDropZeroBuildNoLetter = 4, // "1.30" only when build and letter are both 0
};

// Fields are shifted into place without masking; a letter "A" to "Z" is folded to lower case and
// any other non-letter is stored as 0.
std::uint32_t PackVersion(std::uint8_t major, std::uint8_t minor, std::uint8_t subMinor,
                          std::uint8_t build, std::uint8_t letter);

std::uint32_t ParseVersion(const char* text);

// Writes the version text into out (kTvVersionTextSize bytes).
void FormatVersion(std::uint32_t version, int mode, char* out);
TvStringEx FormatVersion(std::uint32_t version, int mode);

constexpr std::uint8_t VersionMajor(std::uint32_t v) {
    return static_cast<std::uint8_t>(v >> 24);
}
constexpr std::uint8_t VersionMinor(std::uint32_t v) {
    return (v >> 20) & 0x0F;
}
constexpr std::uint8_t VersionSubMinor(std::uint32_t v) {
    return (v >> 16) & 0x0F;
}
constexpr std::uint8_t VersionBuild(std::uint32_t v) {
    return (v >> 8) & 0xFF;
}
constexpr std::uint8_t VersionLetter(std::uint32_t v) {
    return v & 0xFF;
}
