#pragma once
// The system's string: UTF-8 text in an owned heap buffer, indexed by characters.
// It holds only plain fields and a pointer, so containers may move it by copying its bytes.
#include "support/TvMovesByBytes.h"
#include "support/TvUtf8.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

class TvStringEx {
public:
    TvStringEx() = default;
    TvStringEx(const TvStringEx& other);
    TvStringEx(TvStringEx&& other) noexcept;
    TvStringEx(const char* text);
    TvStringEx(const char16_t* wide);
    explicit TvStringEx(std::string_view text);
    virtual ~TvStringEx();

    TvStringEx& operator=(const TvStringEx& other);
    TvStringEx& operator=(TvStringEx&& other) noexcept;
    TvStringEx& operator=(const char* text);
    TvStringEx& operator=(const char16_t* wide);

    void Assign(const TvStringEx& other);
    void Assign(const char* text);
    void Assign(const char16_t* wide);
    // Bytes of text up to the first zero byte within length.
    void Assign(std::string_view text);
    // The first n characters of text.
    void AssignChars(const char* text, std::uint32_t n);
    // c repeated n times.
    bool Fill(TvChar c, std::uint32_t n);
    // Releases the buffer.
    void Empty();

    std::uint32_t GetLength() const;
    std::uint32_t GetByteLength() const;
    std::uint32_t GetCapacity() const { return m_capacity; }
    bool IsEmpty() const;
    TvChar GetAt(std::uint32_t i) const;
    // Never null: a string without buffer first gets the empty text.
    const char* GetString();
    // Read-only text without allocating ("" for a string without buffer).
    const char* CStr() const { return m_buffer ? m_buffer : ""; }
    std::string_view View() const { return {CStr(), GetByteLength()}; }
    // Writable buffer with room for at least max(n, byte length) bytes plus the terminator; the
    // lengths are recounted at the next query.
    char* GetBuffer(std::uint32_t n);
    // New UTF-16 copy; release it with FreeWide.
    char16_t* ToWide() const;
    static void FreeWide(char16_t* wide);

    int Compare(const TvStringEx& other, std::uint32_t count = 0, std::uint32_t start = 0) const;
    int CompareNoCase(const TvStringEx& other, std::uint32_t count = 0,
                      std::uint32_t start = 0) const;
    bool Equals(const char* text) const;
    std::int32_t Find(const TvStringEx& sub, std::uint32_t from = 0) const;
    std::int32_t ReverseFind(TvChar c, std::int32_t from = -1) const;
    std::int32_t ReverseFind(char c, std::int32_t from = -1) const;

    TvStringEx Left(std::uint32_t n) const;
    TvStringEx Mid(std::uint32_t from) const;
    TvStringEx Mid(std::uint32_t from, std::uint32_t n) const;
    bool SetAt(std::uint32_t i, TvChar c);

    TvStringEx& Append(const TvStringEx& other);
    TvStringEx& Append(const char* text);
    TvStringEx& Append(const char16_t* wide);
    TvStringEx& Append(char byte);
    TvStringEx& Append(TvChar c);
    TvStringEx& Append(std::uint32_t number);
    TvStringEx& Append(bool flag);
    TvStringEx& Append(std::string_view text);
    TvStringEx& AppendHexByte(std::uint8_t b);
    TvStringEx& AppendHexWord(std::uint16_t w);
    TvStringEx& operator+=(const TvStringEx& other) { return Append(other); }
    TvStringEx& operator+=(const char* text) { return Append(text); }

    // printf-style; output that does not fit format length + 1024 bytes leaves the string empty
    // and returns false.
    bool Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::uint32_t ToUInt() const;
    bool ToBool() const;
    std::uint32_t ParseHex() const;

    bool operator==(const TvStringEx& other) const { return Compare(other) == 0; }
    bool operator==(const char* text) const { return Equals(text); }
    bool operator<(const TvStringEx& other) const { return Compare(other) < 0; }

private:
    void AllocateFirst(std::uint32_t request);
    void Grow(std::uint32_t request);
    void AssignBytes(const char* bytes, std::uint32_t size);
    void AppendBytes(const char* bytes, std::uint32_t size);
    void SetLengths(std::uint32_t bytes) const;
    void RefreshLengths() const;
    const char* CharPointer(std::uint32_t i) const;

    mutable std::uint32_t m_byteLength = 0;
    mutable std::uint32_t m_charCount = 0;
    mutable std::uint8_t m_lengthsStale = 0;
    std::uint32_t m_capacity = 0;
    char* m_buffer = nullptr;
};

template <> struct TvMovesByBytes<TvStringEx> : std::true_type {};

TvStringEx operator+(const TvStringEx& a, const TvStringEx& b);
TvStringEx operator+(const TvStringEx& a, const char* b);

template <> struct std::hash<TvStringEx> {
    std::size_t operator()(const TvStringEx& s) const noexcept {
        return std::hash<std::string_view>()(s.View());
    }
};
