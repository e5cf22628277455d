/*
 * Keeps UTF-8 text in one owned heap buffer, with its byte length, character count and capacity
 * cached beside it. Assigning fills a new zeroed buffer and then drops the old one; appending
 * reuses the buffer while it has room and counts just the added characters where it can. GetBuffer
 * lets a caller write directly and marks the lengths stale, and the next length query recounts
 * them. Character indexes become byte positions through CharPointer, which is a plain offset for
 * one-byte text and a walk otherwise.
 */
#include "support/TvStringEx.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {

// Bits of the lengths-stale flag byte: the lengths need a recount; the character count covers every
// byte of the text (no non-character stopped it), so an append may count only what it adds.
constexpr std::uint8_t kStale = 1;
// With neither bit set the lengths are current, but the count ended early at a non-character (or
// there is no buffer), so the next append to such a text recounts from its start.
constexpr std::uint8_t kCountsWholeText = 2;

// Characters from p up to the terminator or the first non-character, and where the count stopped.
std::uint32_t CountChars(const char* p, const char** stop) {
    std::uint32_t count = 0;
    std::uint32_t size = 0;
    // The decode has to run before the test, as it is what sets size; a size of 0 marks a
    // non-character.
    while (*p && (Utf8Decode(p, &size), size != 0)) {
        p += size;
        ++count;
    }
    *stop = p;
    return count;
}

std::uint32_t FirstCapacity(std::uint32_t request) {
    // The strict comparison leaves at least one byte beyond the request: 31 gives 32, 32 gives 64,
    // and 1024 gives 1025.
    for (std::uint32_t step : {32u, 64u, 128u, 256u, 1024u}) {
        if (request < step)
            return step;
    }
    return request + 1;
}

std::uint32_t GrownCapacity(std::uint32_t need) {
    for (std::uint32_t step : {16u, 32u, 64u, 128u, 256u, 1024u}) {
        if (need < step)
            return step;
    }
    // Past the steps the buffer gets spare room so that repeated appends do not reallocate each
    // time: 1024 becomes 2048, 10240 becomes 20480.
    return need < 10240 ? need + 1024 : need + 10240;
}

char* AllocateZeroed(std::uint32_t size) {
    return new char[size]();
}

std::uint32_t ByteSize(std::size_t size) {
    if (size > 0xFFFF0000u) // keeps every capacity computation inside 32 bits
        throw std::bad_alloc();
    return static_cast<std::uint32_t>(size);
}

std::uint32_t TextSize(const char* text) {
    return text ? ByteSize(std::strlen(text)) : 0;
}

// Up to the first zero byte; an empty view may carry no pointer at all.
std::uint32_t ViewSize(std::string_view text) {
    return text.data() ? ByteSize(::strnlen(text.data(), text.size())) : 0;
}

bool IsHexDigit(TvChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

std::uint32_t HexValue(TvChar c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    // Needs a character that passed IsHexDigit. Setting bit 0x20 turns capitals into small
    // letters: 'B' (0x42) becomes 'b' (0x62), and 0x62 - 0x61 + 10 is 11.
    return (c | 0x20) - u'a' + 10;
}

// Walks two texts character by character; a non-character or the end reads as 0.
template <class Fold>
int CompareTexts(const char* a, const char* b, std::uint32_t count, Fold fold) {
    // A count of 0 means no limit. The end reads as 0 and so sorts first: "ab" against "abc"
    // differs at the third character, 0 against 'c', and gives -1.
    for (std::uint32_t i = 0; count == 0 || i < count; ++i) {
        std::uint32_t sizeA = 0;
        std::uint32_t sizeB = 0;
        const TvChar ca = fold(Utf8Decode(a, &sizeA));
        const TvChar cb = fold(Utf8Decode(b, &sizeB));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both texts have ended; going on would read past their terminators.
        if (ca == 0)
            return 0;
        a += sizeA;
        b += sizeB;
    }
    return 0;
}

} // namespace

// --- Construction and assignment ---

TvStringEx::TvStringEx(const TvStringEx& other) {
    Assign(other);
}

TvStringEx::TvStringEx(TvStringEx&& other) noexcept
    : m_byteLength(other.m_byteLength), m_charCount(other.m_charCount),
      m_lengthsStale(other.m_lengthsStale), m_capacity(other.m_capacity),
      m_buffer(std::exchange(other.m_buffer, nullptr)) {
    // The source is left as an empty string without a buffer, so its destructor does not free what
    // this object now owns.
    other.m_byteLength = other.m_charCount = other.m_capacity = 0;
    other.m_lengthsStale = 0;
}

TvStringEx::TvStringEx(const char* text) {
    Assign(text);
}

TvStringEx::TvStringEx(const char16_t* wide) {
    Assign(wide);
}

TvStringEx::TvStringEx(std::string_view text) {
    Assign(text);
}

TvStringEx::~TvStringEx() {
    delete[] m_buffer;
}

TvStringEx& TvStringEx::operator=(const TvStringEx& other) {
    Assign(other);
    return *this;
}

TvStringEx& TvStringEx::operator=(TvStringEx&& other) noexcept {
    // Without this test a move onto itself would free the buffer and then keep nothing of the
    // text.
    if (this != &other) {
        delete[] m_buffer;
        m_byteLength = std::exchange(other.m_byteLength, 0);
        m_charCount = std::exchange(other.m_charCount, 0);
        m_lengthsStale = std::exchange(other.m_lengthsStale, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_buffer = std::exchange(other.m_buffer, nullptr);
    }
    return *this;
}

TvStringEx& TvStringEx::operator=(const char* text) {
    Assign(text);
    return *this;
}

TvStringEx& TvStringEx::operator=(const char16_t* wide) {
    Assign(wide);
    return *this;
}

void TvStringEx::Assign(const TvStringEx& other) {
    if (this == &other)
        return;
    // A source without a buffer leaves this string without one too, while an empty text from a
    // pointer still gets a buffer.
    if (!other.m_buffer) {
        Empty();
        return;
    }
    AssignBytes(other.m_buffer, other.GetByteLength());
}

void TvStringEx::Assign(const char* text) {
    // Covers just the start of the own text. A pointer further inside it goes on to AssignBytes,
    // which copies before it frees.
    if (text && text == m_buffer)
        return;
    AssignBytes(text ? text : "", TextSize(text));
}

void TvStringEx::Assign(const char16_t* wide) {
    const std::uint32_t size = Utf8SizeOfWide(wide);
    char* buffer = AllocateZeroed(FirstCapacity(size + 1));
    WideToUtf8(wide, buffer, size + 1);
    delete[] m_buffer;
    m_buffer = buffer;
    // Must match the size allocated above, because RefreshLengths writes a zero to the last byte
    // of the capacity.
    m_capacity = FirstCapacity(size + 1);
    SetLengths(size);
}

void TvStringEx::Assign(std::string_view text) {
    AssignBytes(text.data() ? text.data() : "", ViewSize(text));
}

void TvStringEx::AssignChars(const char* text, std::uint32_t n) {
    if (!text || n == 0) {
        AssignBytes("", 0);
        return;
    }
    // Utf8Advance gives null when the text ends before n characters, and then all of it is taken.
    // Two characters of "héllo" end after byte 3, as "é" takes two bytes.
    const char* end = Utf8Advance(text, n);
    AssignBytes(text, end ? ByteSize(end - text) : TextSize(text));
}

bool TvStringEx::Fill(TvChar c, std::uint32_t n) {
    if (n == 0 || c == 0) {
        AssignBytes("", 0);
        return true;
    }
    const std::uint32_t unit = Utf8EncodedSize(c);
    // Dividing avoids an overflow in unit * n. With a three-byte character, n may be at most
    // 1431633920; a larger n returns false and leaves the text as it was.
    if (n > 0xFFFF0000u / unit)
        return false;
    std::string text;
    text.reserve(static_cast<std::size_t>(unit) * n);
    char encoded[4] = {};
    Utf8Encode(c, encoded);
    for (std::uint32_t i = 0; i < n; ++i)
        text.append(encoded, unit);
    AssignBytes(text.data(), ByteSize(text.size()));
    return true;
}

void TvStringEx::Empty() {
    delete[] m_buffer;
    m_buffer = nullptr;
    m_capacity = 0;
    m_byteLength = m_charCount = 0;
    m_lengthsStale = 0;
}

// The new buffer is filled before the old one goes, so a source inside the old text stays valid.
void TvStringEx::AssignBytes(const char* bytes, std::uint32_t size) {
    const std::uint32_t capacity = FirstCapacity(size + 1);
    char* buffer = AllocateZeroed(capacity);
    // No terminator is written here: the capacity is larger than size and the buffer is already
    // zeroed.
    std::memcpy(buffer, bytes, size);
    delete[] m_buffer;
    m_buffer = buffer;
    m_capacity = capacity;
    SetLengths(size);
}

// Drops the present text; Grow is the one that keeps it.
void TvStringEx::AllocateFirst(std::uint32_t request) {
    delete[] m_buffer;
    m_capacity = FirstCapacity(request);
    m_buffer = AllocateZeroed(m_capacity);
    SetLengths(0);
}

void TvStringEx::Grow(std::uint32_t request) {
    // GetByteLength does two jobs here. It keeps a small request from cutting the text, and it
    // refreshes m_byteLength, which the copy below relies on. The extra 1 is for the terminator.
    const std::uint32_t need = std::max(request, GetByteLength()) + 1;
    if (need <= m_capacity)
        return;
    const std::uint32_t capacity = GrownCapacity(need);
    char* buffer = AllocateZeroed(capacity);
    if (m_buffer)
        std::memcpy(buffer, m_buffer, m_byteLength);
    delete[] m_buffer;
    m_buffer = buffer;
    m_capacity = capacity;
}

// Sets both lengths from the buffer and clears the stale mark. Two letters, a byte 0xFF and two
// more letters give 5 bytes but 2 characters; the count then stops short of the end, and the flag
// for a whole count is taken away.
void TvStringEx::SetLengths(std::uint32_t bytes) const {
    m_byteLength = bytes;
    m_charCount = 0;
    m_lengthsStale = kCountsWholeText;
    if (m_buffer) {
        const char* stop = nullptr;
        m_charCount = CountChars(m_buffer, &stop);
        if (stop != m_buffer + bytes)
            m_lengthsStale = 0;
    }
}

void TvStringEx::RefreshLengths() const {
    if (!(m_lengthsStale & kStale))
        return;
    if (!m_buffer) {
        m_byteLength = m_charCount = 0;
        m_lengthsStale = 0;
        return;
    }
    // A caller of GetBuffer may have filled the buffer to its end: never scan past it.
    m_buffer[m_capacity - 1] = 0;
    SetLengths(static_cast<std::uint32_t>(std::strlen(m_buffer)));
}

// --- Queries ---

std::uint32_t TvStringEx::GetLength() const {
    RefreshLengths();
    return m_charCount;
}

std::uint32_t TvStringEx::GetByteLength() const {
    RefreshLengths();
    return m_byteLength;
}

bool TvStringEx::IsEmpty() const {
    return !m_buffer || m_buffer[0] == 0;
}

// In one-byte text an index equal to the length is allowed and gives the address of the
// terminator; a larger one gives null.
const char* TvStringEx::CharPointer(std::uint32_t i) const {
    RefreshLengths();
    // As many characters as bytes: every character is one byte, so the index is the offset.
    if (m_buffer && m_charCount == m_byteLength)
        return i <= m_charCount ? m_buffer + i : nullptr;
    return m_buffer ? Utf8Advance(static_cast<const char*>(m_buffer), i) : nullptr;
}

TvChar TvStringEx::GetAt(std::uint32_t i) const {
    // The limit is the character count, not the byte length, so "é" has a character at index 0 and
    // none at 1.
    if (i >= GetLength())
        return 0;
    return Utf8Decode(CharPointer(i));
}

const char* TvStringEx::GetString() {
    // Gives even a string that never held text a real, terminated buffer to point to.
    if (!m_buffer)
        AssignBytes("", 0);
    return m_buffer;
}

char* TvStringEx::GetBuffer(std::uint32_t n) {
    if (n > 0xFFFF0000u) // keeps the room computations inside 32 bits
        throw std::bad_alloc();
    if (!m_buffer) {
        // The 1 is for the terminator, which Grow adds by itself in the other branch.
        AllocateFirst(n + 1);
    } else {
        Grow(n);
    }
    // The caller has to finish writing before the next length query. That query recounts and
    // clears the mark, and whatever is written after it goes unnoticed. The pointer is good until
    // an operation replaces the buffer.
    m_lengthsStale = kStale;
    return m_buffer;
}

char16_t* TvStringEx::ToWide() const {
    const std::uint32_t count = GetLength();
    // The caller owns the result and gives it back through FreeWide, since memory from calloc must
    // go to free and not to delete[].
    auto* wide = static_cast<char16_t*>(std::calloc(count + 1, sizeof(char16_t)));
    if (!wide)
        throw std::bad_alloc();
    Utf8ToWide(CStr(), wide, count + 1);
    return wide;
}

void TvStringEx::FreeWide(char16_t* wide) {
    std::free(wide);
}

// --- Comparison and search ---

int TvStringEx::Compare(const TvStringEx& other, std::uint32_t count, std::uint32_t start) const {
    // Settled first because an empty string may have no buffer to walk.
    const bool thisEmpty = IsEmpty();
    const bool otherEmpty = other.IsEmpty();
    if (thisEmpty || otherEmpty)
        return thisEmpty == otherEmpty ? 0 : (thisEmpty ? -1 : 1);
    // start skips characters of this text alone; the other is read from its beginning. A start
    // past the end compares as an empty text, and so as less than the other.
    const char* from = CharPointer(start);
    return CompareTexts(from ? from : "", other.m_buffer, count, [](TvChar c) { return c; });
}

int TvStringEx::CompareNoCase(const TvStringEx& other, std::uint32_t count,
                              std::uint32_t start) const {
    // Two empty strings are equal whether or not they ever held a buffer.
    const bool thisEmpty = IsEmpty();
    const bool otherEmpty = other.IsEmpty();
    if (thisEmpty || otherEmpty)
        return thisEmpty == otherEmpty ? 0 : (thisEmpty ? -1 : 1);
    const char* from = CharPointer(start);
    return CompareTexts(from ? from : "", other.m_buffer, count, FoldCase);
}

bool TvStringEx::Equals(const char* text) const {
    return Compare(TvStringEx(text)) == 0;
}

std::int32_t TvStringEx::Find(const TvStringEx& sub, std::uint32_t from) const {
    const std::uint32_t count = GetLength();
    const std::uint32_t subCount = sub.GetLength();
    // The order matters: from is known to be below count before count - from is taken, so the
    // subtraction cannot wrap. An empty sub is not found anywhere.
    if (!m_buffer || from >= count || subCount == 0 || subCount > count - from)
        return -1;
    const char* p = CharPointer(from);
    // p and i move on together by one character, which saves a walk from the start for each index.
    // In "abcab" a search for "ab" tries 3 as its last start.
    for (std::uint32_t i = from; p && i + subCount <= count; ++i) {
        if (CompareTexts(p, sub.m_buffer, subCount, [](TvChar c) { return c; }) == 0)
            return static_cast<std::int32_t>(i);
        p = Utf8Advance(p, 1);
    }
    return -1;
}

std::int32_t TvStringEx::ReverseFind(TvChar c, std::int32_t from) const {
    const std::uint32_t count = GetLength();
    // -1 stands for the last character. For an empty text that comes to -1 again, which the next
    // test turns away.
    if (from == -1)
        from = static_cast<std::int32_t>(count) - 1;
    if (from < 0 || static_cast<std::uint32_t>(from) >= count)
        return -1;
    std::int32_t found = -1;
    const char* p = m_buffer;
    // Walks forward and keeps the latest match, since the size of a character is known from its
    // start. For '/' in "a/b/c" the answer is 3, or 1 when from is 2.
    for (std::int32_t i = 0; i <= from; ++i) {
        std::uint32_t size = 0;
        if (Utf8Decode(p, &size) == c)
            found = i;
        p += size;
    }
    return found;
}

std::int32_t TvStringEx::ReverseFind(char c, std::int32_t from) const {
    // Going through unsigned char keeps a byte such as 0xE9 at 0xE9 where char is signed, instead
    // of extending its sign.
    return ReverseFind(static_cast<TvChar>(static_cast<unsigned char>(c)), from);
}

// --- Substrings and edits ---

TvStringEx TvStringEx::Left(std::uint32_t n) const {
    if (n >= GetLength())
        return *this;
    TvStringEx result;
    result.AssignChars(m_buffer, n);
    return result;
}

TvStringEx TvStringEx::Mid(std::uint32_t from) const {
    if (from >= GetLength())
        return TvStringEx();
    return TvStringEx(CharPointer(from));
}

TvStringEx TvStringEx::Mid(std::uint32_t from, std::uint32_t n) const {
    if (from >= GetLength())
        return TvStringEx();
    TvStringEx result;
    result.AssignChars(CharPointer(from), n);
    return result;
}

bool TvStringEx::SetAt(std::uint32_t i, TvChar c) {
    if (!m_buffer || i >= GetLength())
        return false;
    // Takes place after GetLength in the test above, so the lengths are fresh and m_byteLength can
    // be used below.
    char* p = const_cast<char*>(CharPointer(i));
    std::uint32_t oldSize = 0;
    Utf8Decode(p, &oldSize);
    if (c == 0) {
        // A zero character ends the text there.
        *p = 0;
        SetLengths(static_cast<std::uint32_t>(p - m_buffer));
        return true;
    }
    // A character of the same size is overwritten in place, which leaves the byte length as it is.
    if (Utf8EncodedSize(c) == oldSize) {
        Utf8Encode(c, p);
        SetLengths(m_byteLength);
        return true;
    }
    // Built in a separate string because p still points into the old buffer. Putting 'e' for "é"
    // in "aéb" joins "a", "e" and "b".
    TvStringEx rebuilt = Left(i);
    rebuilt.Append(c);
    rebuilt.Append(p + oldSize);
    *this = std::move(rebuilt);
    return true;
}

// --- Appending ---

void TvStringEx::AppendBytes(const char* bytes, std::uint32_t size) {
    std::string copy;
    if (m_buffer && bytes >= m_buffer && bytes < m_buffer + m_capacity) {
        copy.assign(bytes, size); // the source would move when the buffer grows
        bytes = copy.data();
    }
    const std::uint32_t length = GetByteLength();
    // Written as a subtraction because length + size could wrap in 32 bits.
    if (size > 0xFFFF0000u - length)
        throw std::bad_alloc();
    const std::uint32_t request = length + size + 1;
    if (!m_buffer)
        AllocateFirst(request);
    else
        Grow(request);
    std::memcpy(m_buffer + length, bytes, size);
    // Needed in a reused buffer, where bytes behind the old end need not be zero, for example
    // after SetAt has cut the text.
    m_buffer[length + size] = 0;
    // Adding the bytes 0xC3 and 0xA9 one at a time shows the need: the first is no character by
    // itself, and the recount after the second finds "é".
    if (!(m_lengthsStale & kCountsWholeText)) {
        SetLengths(length + size); // the appended bytes may complete a cut sequence
        return;
    }
    const char* stop = nullptr;
    // Counts from the old end: "ab" plus "é" goes from 2 characters to 3 and from 2 bytes to 4.
    m_charCount += CountChars(m_buffer + length, &stop);
    m_byteLength = length + size;
    if (stop != m_buffer + m_byteLength)
        m_lengthsStale = 0;
}

TvStringEx& TvStringEx::Append(const TvStringEx& other) {
    const std::uint32_t size = other.GetByteLength();
    // Appending a string to itself works, because AppendBytes copies a source that lies in its own
    // buffer.
    AppendBytes(other.CStr(), size);
    return *this;
}

TvStringEx& TvStringEx::Append(const char* text) {
    AppendBytes(text ? text : "", TextSize(text));
    return *this;
}

TvStringEx& TvStringEx::Append(const char16_t* wide) {
    return Append(TvStringEx(wide));
}

TvStringEx& TvStringEx::Append(char byte) {
    // Takes a raw byte, so a character of several bytes can be added piece by piece. A zero byte
    // adds nothing.
    AppendBytes(&byte, byte == 0 ? 0 : 1);
    return *this;
}

TvStringEx& TvStringEx::Append(TvChar c) {
    char encoded[4] = {};
    const char* end = Utf8Encode(c, encoded);
    AppendBytes(encoded, c == 0 ? 0 : static_cast<std::uint32_t>(end - encoded));
    return *this;
}

TvStringEx& TvStringEx::Append(std::uint32_t number) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%u", number);
    AppendBytes(digits, static_cast<std::uint32_t>(n));
    return *this;
}

TvStringEx& TvStringEx::Append(bool flag) {
    // ToBool reads both texts back as the same value.
    return Append(flag ? "1" : "0");
}

TvStringEx& TvStringEx::Append(std::string_view text) {
    AppendBytes(text.data() ? text.data() : "", ViewSize(text));
    return *this;
}

TvStringEx& TvStringEx::AppendHexByte(std::uint8_t b) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Has no terminator, so the size is passed along. 0x2F gives "2F".
    const char pair[2] = {kDigits[b >> 4], kDigits[b & 0x0F]};
    AppendBytes(pair, 2);
    return *this;
}

TvStringEx& TvStringEx::AppendHexWord(std::uint16_t w) {
    // The high byte goes first: 0x1A2F gives "1A2F".
    AppendHexByte(static_cast<std::uint8_t>(w >> 8));
    return AppendHexByte(static_cast<std::uint8_t>(w & 0xFF));
}

TvStringEx operator+(const TvStringEx& a, const TvStringEx& b) {
    TvStringEx result(a);
    result.Append(b);
    return result;
}

TvStringEx operator+(const TvStringEx& a, const char* b) {
    TvStringEx result(a);
    result.Append(b);
    return result;
}

bool TvStringEx::Format(const char* format, ...) {
    if (!format) {
        Empty();
        return false;
    }
    // The room is fixed beforehand at the length of the format plus 1024 bytes, terminator
    // included. A longer result is not cut off: the call returns false and the string is left
    // empty.
    const std::uint32_t room = TextSize(format) + 1024;
    char* buffer = AllocateZeroed(FirstCapacity(room));
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, room, format, args);
    va_end(args);
    if (n < 0 || static_cast<std::uint32_t>(n) >= room) {
        delete[] buffer;
        Empty();
        return false;
    }
    // Freed after the formatting, so the string's own text may be among the arguments.
    delete[] m_buffer;
    m_buffer = buffer;
    m_capacity = FirstCapacity(room);
    SetLengths(static_cast<std::uint32_t>(n));
    return true;
}

// --- Conversions to values ---

std::uint32_t TvStringEx::ToUInt() const {
    const char* text = CStr();
    // Looks at the very first characters, before blanks are skipped: "0x10" gives 16, but " 0x10"
    // is read as decimal and gives 0. A leading zero does not mean octal, so "010" is 10.
    const int base = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 16 : 10;
    // Behaves like the 32-bit unsigned long conversion: saturates on overflow, wraps a sign.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // strtoull would accept blanks and a sign of its own here, so "+-5" has to be refused before
    // the call.
    if (*p == '-' || *p == '+' || *p == ' ' || (*p >= '\t' && *p <= '\r'))
        return 0;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(p, nullptr, base);
    // Comes before the sign is applied: 5000000000 and -5000000000 both give 0xFFFFFFFF. Within
    // the range "-1" wraps to 0xFFFFFFFF.
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    const auto value = static_cast<std::uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

bool TvStringEx::ToBool() const {
    for (const char* word : {"True", "Yes", "Y", "T", "1"}) {
        // The whole word must match, case included, so "true" and "yes" give false.
        if (Equals(word))
            return true;
    }
    return false;
}

std::uint32_t TvStringEx::ParseHex() const {
    if (IsEmpty())
        return 0;
    const TvChar first = GetAt(0);
    const TvChar second = GetAt(1);
    // Finds where the digits start: "0x1F" at 2, "1F" at 0, "#1F" at 1. One leading character of
    // any other kind is skipped when a hex letter follows, so "xFF" is read but "x12" gives 0.
    std::uint32_t i = 0;
    if (CompareNoCase(TvStringEx("0x"), 2) == 0)
        i = 2;
    else if (IsHexDigit(first))
        i = 0;
    else if (first == u'#' && second >= u'0' && second <= u'9')
        i = 1;
    else if (IsHexDigit(second) && !(second >= u'0' && second <= u'9'))
        i = 1;
    else
        return 0;
    std::uint32_t value = 0;
    std::uint32_t digits = 0;
    const std::uint32_t count = GetLength();
    // Runs to the byte length, not the character count. Where bytes follow a non-character, GetAt
    // gives 0, and the result is 0 instead of the part read so far.
    for (; i < GetByteLength(); ++i) {
        const TvChar c = GetAt(i);
        // An 'h' is accepted as the last character, so "1Fh" is 31; anything else that is no digit
        // makes the result 0.
        if (!IsHexDigit(c))
            return ((c == u'h' || c == u'H') && i + 1 == count && digits <= 8) ? value : 0;
        // Leading zeros count as digits too, so "000000001" gives 0.
        if (++digits > 8)
            return 0;
        value = (value << 4) + HexValue(c);
    }
    return value;
}
