#include "app/editor/DeviceStringWidget.h"

#include <cstring>

#include "xg/XGDrawContext.h"
#include "xg/XGImageWidget.h"

namespace {

// Room for the icon on the left and a margin on the right of the text.
constexpr std::int32_t kFramePadding = 42;

} // namespace

DeviceStringWidget::DeviceStringWidget(const XGRect& frame, const char* text, XGColor background,
                                       XGImage* image, const XGFontDesc& font, XGColor textColour,
                                       XGColor frameColour)
    : XGTextWidget(0, frame, text, font, 9, textColour, background, nullptr),
      m_frameColour(frameColour), m_icon(new XGImageWidget(0, XGPoint{6, 1}, image)) {
    AddChild(m_icon, true);
}

DeviceStringWidget::~DeviceStringWidget() = default;

void DeviceStringWidget::Draw(XGDrawContext& context) {
    XGTextWidget::Draw(context);
    const char* text = GetText();
    const std::int32_t textWidth =
        text ? context.MeasureText(text, static_cast<std::uint32_t>(std::strlen(text))) : 0;
    const std::int32_t width = textWidth + kFramePadding;
    const XGRect bounds = GetLocalBounds();
    const std::int32_t left = XGRectWidth(bounds) / 2 - width / 2;
    context.FrameRect({left, bounds.top, left + width - 2, bounds.bottom - 1}, m_frameColour, 1);
}
