/*
 * Draws the image frame that the widget's value selects, either at its own size from the top left
 * corner or stretched over the bounds.
 */
#include "xg/XGImageWidget.h"

#include "xg/XGDrawContext.h"
#include "xg/XGImage.h"

XGImageWidget::XGImageWidget(std::uint32_t id, const XGPoint& topLeft, XGImage* image)
    : XGWidget(id, topLeft, image) {
    SetRange(0, image ? image->GetFrameCount() - 1 : 0, false);
}

void XGImageWidget::SetOpacity(float opacity) {
    m_opacity = opacity;
    SetTranslucentContent(opacity < 1.0f);
}

void XGImageWidget::Draw(XGDrawContext& context) {
    XGImage* image = GetImage();
    if (!image)
        return;
    // A value past the last frame draws frame 0: with 4 frames, value 3 draws frame 3 and value 4
    // draws frame 0.
    const std::int32_t frame = GetValue() < image->GetFrameCount() ? GetValue() : 0;
    if (m_scaled)
        context.DrawImageScaled(image, GetLocalBounds(), frame, m_opacity);
    else
        context.DrawImage(image, {0, 0}, frame, m_opacity);
}
