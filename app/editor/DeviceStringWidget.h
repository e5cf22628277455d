#pragma once
// DeviceStringWidget: a label with an icon at its left and a frame drawn around its text,
// centred on the widget; the editor's notice that no controller is connected.
#include "xg/XGTextWidget.h"

class XGImageWidget;

class DeviceStringWidget : public XGTextWidget {
public:
    // Id 0, pixel size 9; image becomes an icon child at (6, 1).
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
