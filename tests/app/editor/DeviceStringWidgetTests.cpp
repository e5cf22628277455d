// The no-device notice: centred text, the icon child, and the frame around the text.
#include <gtest/gtest.h>

#include <string_view>

#include "app/editor/DeviceStringWidget.h"
#include "xg/XGDrawContextRecording.h"
#include "xg/XGImageWidget.h"

namespace {

const XGFontDesc kFont = XGMakeFontDesc("Verdana", kXGFontFamilySans, 0);

} // namespace

TEST(DeviceStringWidget, FramesTheTextCentredOnTheWidget) {
    struct Case {
        const char* text;
        XGRect frame; // every character 10 wide: text width + 42, centred, drawn 2 narrower
        XGPoint icon; // 6 right of the frame's left edge
    };
    const Case cases[] = {
        {"", {79, 0, 119, 29}, {85, 1}},
        {nullptr, {79, 0, 119, 29}, {85, 1}},
        {"No device", {34, 0, 164, 29}, {40, 1}},
        // Wider than the widget: the frame stops at its edges, all four sides showing.
        {"No Tavrin device found", {0, 0, 198, 29}, {6, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        DeviceStringWidget widget({0, 0, 200, 30}, c.text, {0, 0, 0, 0}, nullptr, kFont,
                                  {20, 20, 20, 255}, {200, 0, 0, 255});
        widget.SetAlignment(0x11, false);
        widget.SetTextOffset(9, -2, false);
        XGDrawContextRecording context;
        context.SetTextMetrics(10, 3, 10);
        widget.Draw(context);
        const auto frames = context.GetOps(XGDrawOp::Kind::FrameRect);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].rect, c.frame);
        EXPECT_EQ(frames[0].colour, (XGColor{200, 0, 0, 255}));
        EXPECT_EQ(frames[0].penWidth, 1u);
        EXPECT_EQ(widget.GetIcon()->GetOrigin(), c.icon);
        if (c.text && std::string_view(c.text) == "No device") {
            const auto texts = context.GetOps(XGDrawOp::Kind::DrawText);
            ASSERT_EQ(texts.size(), 1u);
            // 90 wide in 200, offset (9, -2); middle of 30 for ascent 10: baseline 20 - 2.
            EXPECT_EQ(texts[0].point, (XGPoint{64, 18}));
        }
    }
}

TEST(DeviceStringWidget, HoldsItsIconAtSixOneBeforeItIsDrawn) {
    DeviceStringWidget widget({0, 0, 200, 30}, "x", {0, 0, 0, 0}, nullptr, kFont, {20, 20, 20, 255},
                              {200, 0, 0, 255});
    ASSERT_EQ(widget.GetChildCount(), 1);
    EXPECT_EQ(widget.GetChildAt(0), widget.GetIcon());
    EXPECT_EQ(widget.GetIcon()->GetOrigin(), (XGPoint{6, 1}));
    EXPECT_EQ(widget.GetID(), 0u);
    EXPECT_EQ(widget.GetPixelSize(), 9u);
    EXPECT_EQ(widget.GetType(), kXGTypeText);
}
