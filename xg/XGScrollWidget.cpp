/*
 * Builds a scroll bar from two square buttons and a thumb track, and keeps its own range in step
 * with the thumb's. Button steps arrive in OnChildNotify, which changes the bar's value and then
 * passes the notification on. The thumb holds the step sizes and computes the range, so
 * SetScrollRange configures it first and copies the result.
 */
#include "xg/XGScrollWidget.h"

#include <algorithm>

#include "xg/XGScrollButton.h"
#include "xg/XGScrollThumb.h"

XGScrollWidget::XGScrollWidget(std::uint32_t id, const XGRect& frame, XGColor background,
                               XGColor lineColour)
    : XGPanelWidget(id, frame, background, nullptr) {
    const std::int32_t w = XGRectWidth(frame);
    const std::int32_t h = XGRectHeight(frame);
    // The shorter side sizes the buttons and the track takes the rest: a bar 16 wide and 200 high
    // has buttons at 0 to 16 and 184 to 200, with the track between.
    const std::int32_t side = std::min(w, h);
    const bool vertical = h > w;
    const XGRect backFrame = vertical ? XGRect{0, 0, w, side} : XGRect{0, 0, side, h};
    const XGRect forwardFrame = vertical ? XGRect{0, h - side, w, h} : XGRect{w - side, 0, w, h};
    const XGRect track = vertical ? XGRect{0, side, w, h - side} : XGRect{side, 0, w - side, h};
    m_thumb = &AddChild<XGScrollThumb>(kThumbID, track, lineColour, background);
    m_back = &AddChild<XGScrollButton>(
        kBackButtonID, backFrame, vertical ? kXGArrowUp : kXGArrowLeft, lineColour, background);
    m_forward =
        &AddChild<XGScrollButton>(kForwardButtonID, forwardFrame,
                                  vertical ? kXGArrowDown : kXGArrowRight, lineColour, background);
    SetRange(m_thumb->GetMinimum(), m_thumb->GetMaximum(), false);
    SetLinked(m_thumb);
}

void XGScrollWidget::OnChildNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument) {
    Watch self(this);
    if (code == kXGNotifyStepped && (sender == m_back || sender == m_forward)) {
        const std::int32_t line = m_thumb->GetLineStep();
        const std::int64_t target =
            static_cast<std::int64_t>(GetValue()) + (sender == m_back ? -line : line);
        // Clamped first, so value 74 with line step 3 and maximum 75 stops at 75. A handler of the
        // change may delete the bar, hence the check before passing on.
        SetValueNotify(
            static_cast<std::int32_t>(std::clamp<std::int64_t>(target, GetMinimum(), GetMaximum())),
            true, false);
        if (!self.IsAlive())
            return;
    }
    XGPanelWidget::OnChildNotify(code, sender, argument);
}

void XGScrollWidget::SetScrollRange(std::int32_t visible, std::int32_t total, std::int32_t lineStep,
                                    std::int32_t pageStep) {
    m_thumb->Configure(visible, total, lineStep, pageStep);
    SetRange(m_thumb->GetMinimum(), m_thumb->GetMaximum(), false);
    SetValue(0, kXGNotifyValueChanged, false);
    // One redraw covers the changes above, which ask for none themselves.
    Redraw();
}

XGScrollWidget::Steps XGScrollWidget::GetScrollSteps() const {
    return {m_thumb->GetLineStep(), m_thumb->GetPageStep()};
}
