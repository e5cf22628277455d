/*
 * Paints a text widget from back to front, with background, image, text and focus frame in that
 * order, and leaves the text's layout to its XGTextStyle.
 */
#include "xg/XGTextWidget.h"

#include "xg/XGDrawContext.h"

XGTextWidget::XGTextWidget(std::uint32_t id, const XGRect& frame, const char* text,
                           const XGFontDesc& font, std::uint32_t pixelSize, XGColor textColour,
                           XGColor background, XGImage* image)
    : XGWidget(id, frame, background, image), m_style(this, text, font, pixelSize, textColour) {}

void XGTextWidget::Draw(XGDrawContext& context) {
    const XGRect bounds = GetLocalBounds();
    // A fully transparent background is not filled, so what lies behind the widget stays visible.
    if (GetBackgroundColor().alpha != 0)
        context.FillRect(bounds, GetBackgroundColor());
    if (GetImage())
        context.DrawImage(GetImage(), {0, 0}, -1, 1.0f);
    LayoutText(context, bounds, true);
    // Two pixels wide: a one-pixel line is lost among the cell lines of a table at 1x.
    if (HasFocus()) {
        // For bounds of 100 by 20 the two frames are {0, 0, 99, 19} and {1, 1, 98, 18}, one just
        // inside the other.
        context.FrameRect({0, 0, bounds.right - 1, bounds.bottom - 1}, GetForegroundColor(), 1);
        context.FrameRect({1, 1, bounds.right - 2, bounds.bottom - 2}, GetForegroundColor(), 1);
    }
}
