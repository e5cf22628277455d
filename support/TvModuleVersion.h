#pragma once
// The running program's own version. There is no version resource on this system: the product
// version a.b.c.d is compiled in from the build.
#include <cstdint>

// The packed version of product version a.b.c.d: major a, minor b / 10, sub-minor b % 10,
// build c, and d mod 26 as the letter (1 is 'a', 0 none). 1.3.0.0 gives "1.03".
std::uint32_t PackProductVersion(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                 std::uint32_t d);
std::uint32_t GetModuleVersion();
