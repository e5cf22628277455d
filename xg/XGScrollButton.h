#pragma once
// XGScrollButton: an arrow button of a scroll bar. A press steps at once (kXGNotifyStepped);
// held, it steps again after 500 ms and then every 100 ms, counted on the root's ticks, which
// it asks for only while it is held.
#include <cstdint>

#include "xg/XGArrow.h"
#include "xg/XGWidget.h"

class XGScrollButton : public XGWidget {
public:
    static constexpr std::uint32_t kRepeatDelayMs = 500;
    static constexpr std::uint32_t kRepeatIntervalMs = 100;

    // direction: kXGArrowUp, Right, Down or Left.
    XGScrollButton(std::uint32_t id, const XGRect& frame, std::int32_t direction,
                   XGColor arrowColour, XGColor background);

    std::uint32_t GetType() const override { return kXGTypeScrollButton; }
    void Draw(XGDrawContext& context) override;
    void OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override;
    void OnMouseUp(bool inside, const XGPoint& point, std::int32_t button,
                   std::uint8_t modifiers) override;
    void OnTick(std::uint32_t elapsedMs) override;

    std::int32_t GetDirection() const { return m_direction; }
    bool IsPressed() const { return m_pressed; }
    void SetArrowColor(XGColor colour, bool redraw);

private:
    std::int32_t m_direction;
    bool m_pressed = false;
    XGColor m_arrowColour;
    bool m_firstTick = false;
    std::uint32_t m_pressTime = 0;
    std::uint32_t m_lastRepeatTime = 0;
};
