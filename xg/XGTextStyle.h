#pragma once
// XGTextStyle: one text in one font and colour, with alignment, optional word wrap and an
// offset; laid out and drawn in a rectangle. Every text widget keeps one, and so do widgets
// that draw several texts in the same style (menu items).
#include <cstdint>
#include <string>
#include <vector>

#include "xg/XGFontDesc.h"
#include "xg/XGTypes.h"

class XGDrawContext;
class XGWidget;

// Alignment byte: low four bits horizontal, bits 0x70 vertical, 0x80 word wrap.
constexpr std::uint8_t kXGAlignLeft = 0x00;
constexpr std::uint8_t kXGAlignCentre = 0x01;
constexpr std::uint8_t kXGAlignRight = 0x02;
constexpr std::uint8_t kXGAlignTop = 0x00;
constexpr std::uint8_t kXGAlignMiddle = 0x10;
constexpr std::uint8_t kXGAlignBottom = 0x20;
constexpr std::uint8_t kXGAlignWordWrap = 0x80;

class XGTextStyle {
public:
    // owner is redrawn when a setter asks for it (may be null).
    XGTextStyle(XGWidget* owner, const char* text, const XGFontDesc& font, std::uint32_t pixelSize,
                XGColor textColour);

    // A copy is kept; null clears (nothing is drawn).
    void SetText(const char* text, bool redraw);
    // Null when there is no text.
    const char* GetText() const { return m_hasText ? m_text.c_str() : nullptr; }
    void SetTextColor(XGColor colour, bool redraw);
    XGColor GetTextColor() const { return m_colour; }
    void SetAlignment(std::uint8_t alignment, bool redraw);
    std::uint8_t GetAlignment() const { return m_alignment; }
    // Added to every line's position.
    void SetTextOffset(std::int32_t x, std::int32_t y, bool redraw);
    XGPoint GetTextOffset() const { return m_offset; }
    void SetFont(const XGFontDesc& font, std::uint32_t pixelSize, bool redraw);
    const XGFontDesc& GetFont() const { return m_font; }
    std::uint32_t GetPixelSize() const { return m_pixelSize; }

    // Selects the font on context, lays the text out in rect and, when draw is set, draws it
    // (with a third of the colour's alpha when not enabled). Returns the number of lines.
    std::int32_t Layout(XGDrawContext& context, const XGRect& rect, bool draw, bool enabled) const;

private:
    struct Line {
        std::size_t start;
        std::size_t length;
        std::int32_t width = -1; // measured while laying out; -1 when not yet
    };

    std::vector<Line> WrapLines(XGDrawContext& context, std::int32_t width) const;
    void DrawLines(XGDrawContext& context, const XGRect& rect, const std::vector<Line>& lines,
                   bool enabled) const;
    void RedrawOwner(bool redraw) const;

    XGWidget* m_owner;
    std::string m_text;
    bool m_hasText = false;
    XGFontDesc m_font;
    std::uint32_t m_pixelSize;
    XGColor m_colour;
    std::uint8_t m_alignment = 0;
    XGPoint m_offset;
};
