#include "app/editor/DeviceStringWidget.h"

#include <algorithm>
#include <cstring>

#include "xg/XGDrawContext.h"
#include "xg/XGImageWidget.h"

namespace {

// Room for the icon on the left and a margin on the right of the text.
constexpr std::int32_t kFramePadding = 42;
constexpr XGPoint kIconInFrame{6, 1};

} // namespace

DeviceStringWidget::DeviceStringWidget(const XGRect& frame, const char* text, XGColor background,
                                       XGImage* image, const XGFontDesc& font, XGColor textColour,
                                       XGColor frameColour)
    : XGTextWidget(0, frame, text, font, 9, textColour, background, nullptr),
      m_frameColour(frameColour), m_icon(new XGImageWidget(0, kIconInFrame, image)) {
    AddChild(m_icon, true);
}

DeviceStringWidget::~DeviceStringWidget() = default;

void DeviceStringWidget::Draw(XGDrawContext& context) {
    XGTextWidget::Draw(context);
    const char* text = GetText();
    const std::int32_t textWidth =
        text ? context.MeasureText(text, static_cast<std::uint32_t>(std::strlen(text))) : 0;
    const XGRect bounds = GetLocalBounds();
    // A text too long for the widget still gets all four sides of its frame.
    const std::int32_t width = std::min(textWidth + kFramePadding, XGRectWidth(bounds));
    const std::int32_t left = XGRectWidth(bounds) / 2 - width / 2;
    context.FrameRect({left, bounds.top, left + width - 2, bounds.bottom - 1}, m_frameColour, 1);
    // The icon keeps its place in the frame, whatever the text's width in this font; the
    // children are drawn after this.
    m_icon->MoveTo({left + kIconInFrame.x, kIconInFrame.y}, false);
}
