/*
 * Keeps one text with its style and turns it into lines inside a rectangle. Layout selects the
 * font first, because all measuring and drawing after it relies on the context's current font. It
 * then takes the text as one line or has WrapLines split it, and passes the lines to DrawLines if
 * drawing is wanted. Lines are offsets into the stored text, so they hold only while that text is
 * unchanged.
 */
#include "xg/XGTextStyle.h"

#include "xg/XGAccessibleEvents.h"
#include "xg/XGDrawContext.h"
#include "xg/XGWidget.h"

namespace {

std::int32_t Measure(XGDrawContext& context, const std::string& text, std::size_t start,
                     std::size_t end) {
    return context.MeasureText(text.data() + start, static_cast<std::uint32_t>(end - start));
}

} // namespace

XGTextStyle::XGTextStyle(XGWidget* owner, const char* text, const XGFontDesc& font,
                         std::uint32_t pixelSize, XGColor textColour)
    : m_owner(owner), m_text(text ? text : ""), m_hasText(text != nullptr), m_font(font),
      m_pixelSize(pixelSize), m_colour(textColour) {}

void XGTextStyle::RedrawOwner(bool redraw) const {
    if (redraw && m_owner)
        m_owner->Redraw();
}

void XGTextStyle::SetText(const char* text, bool redraw) {
    // The argument may point into the current text: copy before replacing.
    std::string copy = text ? text : "";
    // After the swap, copy holds the old text for the comparison below. Null and an empty text
    // count as different, so going from one to the other is reported as a change too.
    m_text.swap(copy);
    const bool changed = copy != m_text || m_hasText != (text != nullptr);
    m_hasText = text != nullptr;
    if (changed)
        XGAccessibleEvents::Report(m_owner, XGAccessibleChange::kText);
    RedrawOwner(redraw);
}

void XGTextStyle::SetTextColor(XGColor colour, bool redraw) {
    m_colour = colour;
    RedrawOwner(redraw);
}

void XGTextStyle::SetAlignment(std::uint8_t alignment, bool redraw) {
    m_alignment = alignment;
    RedrawOwner(redraw);
}

void XGTextStyle::SetTextOffset(std::int32_t x, std::int32_t y, bool redraw) {
    m_offset = {x, y};
    RedrawOwner(redraw);
}

void XGTextStyle::SetFont(const XGFontDesc& font, std::uint32_t pixelSize, bool redraw) {
    m_font = font;
    m_pixelSize = pixelSize;
    RedrawOwner(redraw);
}

std::int32_t XGTextStyle::Layout(XGDrawContext& context, const XGRect& rect, bool draw,
                                 bool enabled) const {
    if (!m_hasText)
        return 0;
    context.SetFont(m_font, static_cast<std::int32_t>(m_pixelSize));
    const std::int32_t width = XGRectWidth(rect);
    const bool hasNewline = m_text.find('\n') != std::string::npos;
    // A text with a newline is not measured whole; the -1 makes DrawLines measure the line if its
    // alignment needs the width.
    const std::int32_t whole = hasNewline ? -1 : Measure(context, m_text, 0, m_text.size());
    std::vector<Line> lines;
    if ((!hasNewline && whole <= width) || !(m_alignment & kXGAlignWordWrap))
        lines.push_back({0, m_text.size(), whole}); // without wrap a newline is a character
    else
        lines = WrapLines(context, width);
    // Without draw, the call only counts lines: none for a null text, one for an empty text in a
    // rectangle of zero or greater width.
    if (draw)
        DrawLines(context, rect, lines, enabled);
    return static_cast<std::int32_t>(lines.size());
}

// Break points are spaces and newlines. The latest break point whose line still fits is the
// candidate; the first that does not fit ends the line there and is tried again on the next
// line; a newline always ends the line. A word wider than the rectangle keeps a line of its own.
std::vector<XGTextStyle::Line> XGTextStyle::WrapLines(XGDrawContext& context,
                                                      std::int32_t width) const {
    // The added space gives the last word a break point. With room for five equally wide
    // characters, "aa bb cc" fits up to 2 and 5 but not up to 8, so the line {0, 5} is stored, and
    // the rest is measured again from 6.
    const std::string text = m_text + ' ';
    std::vector<Line> lines;
    std::size_t lineStart = 0;
    std::size_t candidate = std::string::npos;
    for (std::size_t pos = text.find_first_of(" \n"); pos != std::string::npos;) {
        const bool fits = Measure(context, text, lineStart, pos) <= width;
        if (!fits && candidate != std::string::npos) {
            lines.push_back({lineStart, candidate - lineStart});
            lineStart = candidate + 1;
            candidate = std::string::npos;
            continue; // the same break point, measured from the new line
        }
        // Reached without a fit only when no candidate is left, which is the case of a single word
        // that is too wide. The break character itself belongs to no line.
        if (text[pos] == '\n' || !fits) {
            lines.push_back({lineStart, pos - lineStart});
            lineStart = pos + 1;
            candidate = std::string::npos;
        } else {
            candidate = pos;
        }
        pos = text.find_first_of(" \n", pos + 1);
    }
    // Stores the last line, which was so far only a candidate. If a too wide last word was already
    // stored, lineStart is past the end and nothing is added; a trailing newline adds no empty
    // line either.
    if (lineStart < m_text.size())
        lines.push_back({lineStart, m_text.size() - lineStart});
    return lines;
}

void XGTextStyle::DrawLines(XGDrawContext& context, const XGRect& rect,
                            const std::vector<Line>& lines, bool enabled) const {
    const auto count = static_cast<std::int32_t>(lines.size());
    const std::int32_t ascent = context.GetAscent();
    const std::int32_t descent = context.GetDescent();
    // The last line's descent is left out. Three lines with ascent 10 and descent 3 take 36;
    // centred in a height of 50 they start at 7, with baselines at 17, 30 and 43 when the offset
    // is zero.
    const std::int32_t total = ascent * count + descent * (count - 1);
    std::int32_t top = rect.top;
    switch (m_alignment & 0x70) {
    case kXGAlignMiddle:
        top = rect.top + (XGRectHeight(rect) - total) / 2;
        break;
    case kXGAlignBottom:
        top = rect.bottom - total;
        break;
    default:
        break;
    }
    XGColor colour = m_colour;
    if (!enabled)
        colour.alpha = static_cast<std::uint8_t>(colour.alpha / 3);
    // Text larger than the rectangle, or moved out of it by the offset, is cut at the edges.
    context.PushClipRect(rect);
    std::int32_t baseline = top + m_offset.y + ascent;
    for (std::int32_t i = 0; i < count; ++i) {
        const Line& line = lines[static_cast<std::size_t>(i)];
        const char* start = m_text.data() + line.start;
        const auto length = static_cast<std::uint32_t>(line.length);
        // Called only for centred and right-aligned lines, so left-aligned text is not measured
        // again. Lines from WrapLines carry no width and are measured here.
        const auto lineWidth = [&] {
            return line.width >= 0 ? line.width : context.MeasureText(start, length);
        };
        std::int32_t x = rect.left;
        switch (m_alignment & 0x0F) {
        case kXGAlignCentre:
            x = rect.left + (XGRectWidth(rect) - lineWidth()) / 2;
            break;
        case kXGAlignRight:
            x = rect.right - lineWidth();
            break;
        default:
            break;
        }
        context.DrawText({x + m_offset.x, baseline}, start, length, colour);
        baseline += ascent + (i + 1 < count ? descent : 0);
    }
    context.PopClip();
}
