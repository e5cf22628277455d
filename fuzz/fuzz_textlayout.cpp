// Arbitrary text through the text widgets' layout and the number field's parser, as a broken
// string file or a user's typing would give them: the first byte is the alignment, the second
// the rectangle's width, the third the character width; the rest is the text. Nothing may
// crash, loop or draw outside the text.
#include <cstdint>
#include <string>

#include "xg/XGDrawContextRecording.h"
#include "xg/XGNumberTextEditWidget.h"
#include "xg/XGTextStyle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    XGDrawContextRecording context;
    context.SetTextMetrics(10, 3, data[2] % 16);
    XGTextStyle style(nullptr, text.c_str(), XGMakeFontDesc("Verdana", kXGFontFamilySans, 0), 12,
                      {0, 0, 0, 255});
    style.SetAlignment(data[0], false);
    const std::int32_t width = data[1] - 16; // narrow and negative widths too
    const std::int32_t lines = style.Layout(context, {0, 0, width, 40}, true, (data[0] & 1) != 0);
    std::size_t drawn = 0;
    for (const XGDrawOp& op : context.GetOps(XGDrawOp::Kind::DrawText)) {
        drawn += op.text.size();
    }
    if (lines < 0 || static_cast<std::size_t>(lines) != context.CountOps(XGDrawOp::Kind::DrawText))
        __builtin_trap();
    if (drawn > text.size())
        __builtin_trap();
    (void)XGNumberTextEditWidget::ParseNumber(text.c_str());
    return 0;
}
