#pragma once
// What the editor's widgets show on the screen, read back from the recording context of the test
// port: a widget is redrawn and the texts that land inside its frame are collected, with whether
// they were drawn dimmed (a disabled widget draws its text with a third of the alpha).
#include <ostream>
#include <string>
#include <vector>

#include "xg/XGDrawContextRecording.h"
#include "xg/XGWidget.h"
#include "xg/XGWindowPortTest.h"

struct ShownText {
    std::string text; // the texts inside the widget, joined by "|"; empty when none
    bool dimmed = false;
    XGColor colour;

    friend bool operator==(const ShownText& a, const ShownText& b) {
        return a.text == b.text && a.dimmed == b.dimmed;
    }
};

inline void PrintTo(const ShownText& shown, std::ostream* out) {
    *out << "\"" << shown.text << "\"" << (shown.dimmed ? " (dimmed)" : "");
}

inline ShownText TextShownIn(const std::vector<XGDrawOp>& texts, const XGRect& screenFrame) {
    ShownText shown;
    for (const XGDrawOp& op : texts) {
        const XGPoint at = op.AbsolutePoint();
        if (at.x < screenFrame.left || at.x >= screenFrame.right || at.y < screenFrame.top ||
            at.y > screenFrame.bottom)
            continue;
        if (!shown.text.empty())
            shown.text += "|";
        shown.text += op.text;
        shown.dimmed = op.colour.alpha < 255;
        shown.colour = op.colour;
    }
    return shown;
}

// Redraws widget and returns what each of the given widgets shows.
inline std::vector<ShownText> ShownBy(XGWindowPortTest& port, XGWidget* widget,
                                      const std::vector<XGWidget*>& parts) {
    port.ClearDrawing();
    widget->Redraw();
    const auto texts = port.GetRecording().GetOps(XGDrawOp::Kind::DrawText);
    std::vector<ShownText> shown;
    for (XGWidget* part : parts)
        shown.push_back(TextShownIn(texts, part->GetScreenFrame()));
    return shown;
}

inline std::string Describe(const std::vector<ShownText>& shown) {
    std::string out;
    for (const ShownText& s : shown)
        out += "[" + s.text + (s.dimmed ? " (dimmed)" : "") + "] ";
    return out;
}
