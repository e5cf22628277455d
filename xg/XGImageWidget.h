#pragma once
// XGImageWidget: shows one frame of an image; the widget's value selects the frame.
#include "xg/XGWidget.h"

class XGImageWidget : public XGWidget {
public:
    // Frame size from the image; range [0, frame count - 1] ([0, 0] without an image).
    XGImageWidget(std::uint32_t id, const XGPoint& topLeft, XGImage* image);

    std::uint32_t GetType() const override { return kXGTypeImage; }
    void Draw(XGDrawContext& context) override;

    // Callers redraw after changing these.
    void SetOpacity(float opacity);
    float GetOpacity() const { return m_opacity; }
    // Scaled: the frame is stretched over the local bounds.
    void SetScaled(bool scaled) { m_scaled = scaled; }
    bool IsScaled() const { return m_scaled; }

private:
    float m_opacity = 1.0f;
    bool m_scaled = false;
};
