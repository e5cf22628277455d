#pragma once
// Font description shared by drawing contexts and text widgets; the pixel size travels apart.
#include <cstdint>
#include <cstring>

constexpr std::uint32_t kXGFontStyleBold = 0x01;
constexpr std::uint32_t kXGFontStyleItalic = 0x02;

// Family kinds pick a substitute when the face is missing.
constexpr std::int32_t kXGFontFamilyModernFixed = 1;
constexpr std::int32_t kXGFontFamilyFixed = 2;
constexpr std::int32_t kXGFontFamilySerif = 3;
constexpr std::int32_t kXGFontFamilySans = 4;

struct XGFontDesc {
    char faceName[128] = {}; // NUL-terminated UTF-8
    std::int32_t familyKind = 0;
    std::uint32_t style = 0;

    // Copies at most 127 bytes, never splitting a UTF-8 sequence.
    void SetFaceName(const char* name) {
        std::size_t n = name ? std::strlen(name) : 0;
        if (n > sizeof(faceName) - 1) {
            n = sizeof(faceName) - 1;
            while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
                --n;
        }
        std::memcpy(faceName, name ? name : "", n);
        faceName[n] = '\0';
    }

    friend bool operator==(const XGFontDesc& a, const XGFontDesc& b) {
        return std::strcmp(a.faceName, b.faceName) == 0 && a.familyKind == b.familyKind &&
               a.style == b.style;
    }
};

inline XGFontDesc XGMakeFontDesc(const char* face, std::int32_t familyKind, std::uint32_t style) {
    XGFontDesc desc;
    desc.SetFaceName(face);
    desc.familyKind = familyKind;
    desc.style = style;
    return desc;
}
