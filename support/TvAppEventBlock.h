#pragma once
// The event transfer block that carries an application event from one process to another
// (copy-data identifier 0x10C), little-endian:
//   0 type, 4 a, 8 b, 12 c, 16 x (float), 20 y (float),
//   24 / 1048 / 2072: s1, s2, s3, 1024 bytes each, zero-terminated UTF-8 (at most 1023 bytes),
//   3096 n, 3100 n data bytes, then 4 zero bytes: n + 3104 bytes in all.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/TvAppEvent.h"

namespace TvAppEventBlock {

constexpr std::uint32_t kCopyDataId = 0x10C;
constexpr std::size_t kTextField = 1024;
constexpr std::size_t kTextOffset = 24;
constexpr std::size_t kDataSizeOffset = 3096;
constexpr std::size_t kDataOffset = 3100;
constexpr std::size_t kFixedSize = 3104;

// Texts longer than 1023 bytes are cut at the last whole character that fits.
std::vector<std::uint8_t> Build(const TvAppEvent& event);

// The receiver's reading: type, a, b, c, x, y and the three texts (always present, perhaps
// empty); z and d are 0 and the data block is not taken. False, leaving *event alone, for a
// block shorter than its fixed part, one whose n runs past its end, or a text field without
// its terminating zero.
bool Parse(const std::uint8_t* block, std::size_t size, TvAppEvent* event);

} // namespace TvAppEventBlock
