/*
 * Makes 32-bit tags from four-character literals, usable in constant expressions.
 */
#pragma once
// Four-character codes packed big-endian, so that TvFourCC("DIAL") == 0x4449414C.
#include <cstdint>

constexpr std::uint32_t TvFourCC(const char (&code)[5]) {
    // Going through unsigned char keeps a byte of 0x80 or more from sign-extending over the bytes
    // above it.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

static_assert(TvFourCC("DIAL") == 0x4449414Cu);
