#pragma once
// Typed settings over a TvPrefStorage. Booleans are written "1" or "0" and read as true only
// for exactly "True", "Yes", "Y", "T" or "1". Integers are written as unsigned decimal and read
// as hexadecimal after "0x" or "0X", else as decimal (leading digits only; none reads 0). A
// missing or empty key gives the caller's default and found = false.
#include <cstdint>
#include <string_view>

#include "app/TvPrefStorage.h"

bool GetPrefBool(TvPrefStorage& store, const TvStringEx& section, const TvStringEx& key,
                 bool defaultValue, bool* found = nullptr);
std::uint32_t GetPrefInt(TvPrefStorage& store, const TvStringEx& section, const TvStringEx& key,
                         std::uint32_t defaultValue, bool* found = nullptr);

bool SetPrefString(TvPrefStorage& store, const TvStringEx& section, const TvStringEx& key,
                   const TvStringEx& text);
bool SetPrefBool(TvPrefStorage& store, const TvStringEx& section, const TvStringEx& key,
                 bool value);
bool SetPrefInt(TvPrefStorage& store, const TvStringEx& section, const TvStringEx& key,
                std::uint32_t value);

TvStringEx TvEncodePrefBool(bool value);
bool TvDecodePrefBool(std::string_view text);
TvStringEx TvEncodePrefInt(std::uint32_t value);
// Values past 32 bits read as 0xFFFFFFFF.
std::uint32_t TvDecodePrefInt(std::string_view text);
