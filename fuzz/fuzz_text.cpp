// Arbitrary bytes through the string class, the UTF-8 codec, the code-page converters and the
// version parser: nothing may crash or touch memory outside its buffers.
#include "support/TvStringEx.h"
#include "support/TvVersion.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Index-based calls walk the text from its start, so calling them at every index is quadratic:
// the first and last few indices (and the ends just past them) are where they can go wrong.
constexpr std::uint32_t kEdgeIndices = 24;

bool IsEdgeIndex(std::uint32_t i, std::uint32_t count) {
    return i < kEdgeIndices || i + kEdgeIndices > count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const char* text = bytes.c_str(); // stops at the first zero byte, like every caller's text

    TvStringEx s(text);
    const std::uint32_t count = s.GetLength();
    const TvStringEx probe(s.Mid(count / 2, 3));
    for (std::uint32_t i = 0; i <= count + 1; ++i) {
        if (!IsEdgeIndex(i, count))
            continue;
        (void)s.GetAt(i);
        (void)s.Find(probe, i);
        (void)s.ReverseFind(u'a', static_cast<std::int32_t>(i));
    }
    (void)s.CompareNoCase(probe, 0, count / 3);
    (void)s.ParseHex();
    (void)s.ToUInt();
    TvStringEx edited(s);
    for (std::uint32_t i = 0; i < count; i += 2)
        if (IsEdgeIndex(i, count))
            edited.SetAt(i, static_cast<TvChar>(0x7E0 + i));
    edited.Append(text).Append(edited);

    const char* end = text + std::strlen(text);
    for (const char* p = end; p && p > text;)
        p = Utf8Previous(text, p);

    char16_t* wide = s.ToWide();
    TvStringEx back(wide);
    TvStringEx::FreeWide(wide);

    char16_t* units = TextToWide(kTvCodePageUtf8, bytes.data(), bytes.size());
    if (units) {
        std::free(WideToText(kTvCodePageUtf8, units));
        std::free(units);
    }
    char version[kTvVersionTextSize];
    FormatVersion(ParseVersion(text), static_cast<int>(size % 5), version);
    return 0;
}
