#pragma once
// DeviceStringWidget: a label with an icon at its left and a frame drawn around both, centred on
// the widget and as wide as the text needs (at most the widget); the editor's notice that no
// controller is connected.
#include "xg/XGTextWidget.h"

class XGImageWidget;

class DeviceStringWidget : public XGTextWidget {
public:
    // Id 0, pixel size 9; image becomes an icon child at (6, 1) inside the frame's corner.
    DeviceStringWidget(const XGRect& frame, const char* text, XGColor background, XGImage* image,
                       const XGFontDesc& font, XGColor textColour, XGColor frameColour);
    ~DeviceStringWidget() override;

    void Draw(XGDrawContext& context) override;

    XGColor GetFrameColor() const { return m_frameColour; }
    XGImageWidget* GetIcon() const { return m_icon; }

private:
    XGColor m_frameColour;
    XGImageWidget* m_icon; // owned as a child
};
