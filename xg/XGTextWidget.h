#pragma once
// XGTextWidget: a UTF-8 text in one font and colour over an optional background and image, with
// the nine alignments, word wrap and a text offset. A focused text widget shows a frame two
// pixels wide in its foreground colour.
#include "xg/XGTextStyle.h"
#include "xg/XGWidget.h"

class XGTextWidget : public XGWidget {
public:
    // Alignment left, top, no wrap; offset (0,0). text and image may be null.
    XGTextWidget(std::uint32_t id, const XGRect& frame, const char* text, const XGFontDesc& font,
                 std::uint32_t pixelSize, XGColor textColour, XGColor background, XGImage* image);

    std::uint32_t GetType() const override { return kXGTypeText; }
    void Draw(XGDrawContext& context) override;

    void SetText(const char* text, bool redraw) { m_style.SetText(text, redraw); }
    // Null when there is no text.
    const char* GetText() const { return m_style.GetText(); }
    void SetTextColor(XGColor colour, bool redraw) { m_style.SetTextColor(colour, redraw); }
    XGColor GetTextColor() const { return m_style.GetTextColor(); }
    // kXGAlign* values: horizontal | vertical | kXGAlignWordWrap.
    void SetAlignment(std::uint8_t alignment, bool redraw) {
        m_style.SetAlignment(alignment, redraw);
    }
    std::uint8_t GetAlignment() const { return m_style.GetAlignment(); }
    void SetTextOffset(std::int32_t x, std::int32_t y, bool redraw) {
        m_style.SetTextOffset(x, y, redraw);
    }
    XGPoint GetTextOffset() const { return m_style.GetTextOffset(); }
    void SetFont(const XGFontDesc& font, std::uint32_t pixelSize, bool redraw) {
        m_style.SetFont(font, pixelSize, redraw);
    }
    const XGFontDesc& GetFont() const { return m_style.GetFont(); }
    std::uint32_t GetPixelSize() const { return m_style.GetPixelSize(); }
    const XGTextStyle& GetTextStyle() const { return m_style; }

    // Lays the text out in rect (and draws it when draw is set); returns the number of lines.
    std::int32_t LayoutText(XGDrawContext& context, const XGRect& rect, bool draw) const {
        return m_style.Layout(context, rect, draw, IsEnabled());
    }

private:
    XGTextStyle m_style;
};
