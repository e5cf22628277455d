#pragma once
// UTF-8 codec on 16-bit characters, case folding and the code-page converters.
// Characters outside the Basic Multilingual Plane are not represented: decoding cuts a code point
// to 16 bits, and a UTF-16 surrogate is encoded on its own as a 3-byte sequence.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One character of TvStringEx text, and one unit of UTF-16 text.
using TvChar = char16_t;

// The only code page in use: all narrow text is UTF-8.
constexpr std::uint32_t kTvCodePageUtf8 = 65001;

// Length of the sequence at p by its lead byte alone (0: not a character); null p gives 0.
std::uint32_t Utf8CharSize(const char* p);

// The character at p cut to 16 bits, with the bytes it takes in *size (may be null).
// A non-character, or a sequence cut short by the terminating zero, gives 0 with size 0.
TvChar Utf8Decode(const char* p, std::uint32_t* size = nullptr);

// Writes c as 1 to 3 bytes at out; returns the position behind them.
char* Utf8Encode(TvChar c, char* out);

// Bytes that Utf8Encode writes for c.
std::uint32_t Utf8EncodedSize(TvChar c);

// Characters before the terminating zero or the first non-character.
std::uint32_t Utf8CountChars(const char* text);

// The position n characters further than p; p for n = 0; null when the text ends first.
const char* Utf8Advance(const char* p, std::uint32_t n);
char* Utf8Advance(char* p, std::uint32_t n);

// Start of the character before p, not going below start; null when there is none.
const char* Utf8Previous(const char* start, const char* p);

// Whether size bytes are well-formed UTF-8 as the standard defines it: no overlong form, no
// surrogate, nothing above U+10FFFF, no sequence cut short. Text from outside the program is
// checked with this before it is taken.
bool Utf8IsValid(const char* text, std::size_t size);

// The bytes as text to show: well-formed sequences as they are, every other byte as \xNN, so a
// file name of another encoding stays readable where only UTF-8 may be shown.
std::string Utf8EscapeInvalid(std::string_view bytes);

// Bytes that UTF-16 text needs as UTF-8 (terminator not counted).
std::uint32_t Utf8SizeOfWide(const char16_t* wide);

// Encodes wide into out (outSize bytes, terminator included) and terminates it. Stops before a
// character that would not fit. Returns the bytes written, terminator not counted.
std::uint32_t WideToUtf8(const char16_t* wide, char* out, std::uint32_t outSize);

// Decodes text into out (outCount units, terminator included) and terminates it.
// Returns the units written, terminator not counted.
std::uint32_t Utf8ToWide(const char* text, char16_t* out, std::uint32_t outCount);

// Simple Unicode case folding of one character.
TvChar FoldCase(TvChar c);

// Code-page converters: newly allocated, zero-terminated copies made with the C allocator (the
// caller frees them with free()). length 0 means up to the terminating zero. Only code page 65001
// exists: any other, or a null text, gives null. Conversion follows standard UTF-8/UTF-16 (pairs of
// surrogates become one 4-byte sequence and back); malformed input becomes U+FFFD.
char16_t* TextToWide(std::uint32_t codePage, const char* text, std::size_t length = 0);
char* WideToText(std::uint32_t codePage, const char16_t* wide, std::size_t length = 0);
