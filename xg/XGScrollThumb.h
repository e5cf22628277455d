#pragma once
// XGScrollThumb: the track and thumb of a scroll bar. The thumb's length shows the visible part
// of the whole and its position the value; it is dragged, paged by presses on the track, and
// stepped by the wheel and keys.
#include <cstdint>

#include "xg/XGWidget.h"

class XGScrollThumb : public XGWidget {
public:
    // Vertical when the frame is taller than wide. Range [0, 100], thumb as long as the track.
    XGScrollThumb(std::uint32_t id, const XGRect& frame, XGColor thumbColour, XGColor background);

    std::uint32_t GetType() const override { return kXGTypeScrollThumb; }
    // Base value logic; the thumb then moves to the position of the value.
    void SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) override;
    void Draw(XGDrawContext& context) override;
    void OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override;
    void OnMouseUp(bool inside, const XGPoint& point, std::int32_t button,
                   std::uint8_t modifiers) override;
    void OnMouseDrag(bool inside, const XGPoint& pressPoint, const XGPoint& point,
                     std::uint8_t modifiers) override;
    void OnMouseWheel(const XGPoint& point, std::int32_t steps, std::uint8_t modifiers) override;
    void OnKeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat) override;

    // visible of total units shown; the range becomes [0, total - visible] and the value 0.
    void Configure(std::int32_t visible, std::int32_t total, std::int32_t lineStep,
                   std::int32_t pageStep);

    bool IsVertical() const { return m_vertical; }
    bool IsDragging() const { return m_dragging; }
    std::int32_t GetThumbLength() const { return m_length; }
    std::int32_t GetThumbPosition() const { return m_position; }
    // Track length minus thumb length, at least 1.
    std::int32_t GetSpan() const { return m_span; }
    std::int32_t GetLineStep() const { return m_lineStep; }
    std::int32_t GetPageStep() const { return m_pageStep; }
    // The thumb in local coordinates (edges included in hit tests).
    XGRect GetThumbRect() const;
    void SetThumbColor(XGColor colour, bool redraw);

private:
    std::int32_t TrackLength() const;
    std::int32_t Breadth() const;
    std::int32_t Along(const XGPoint& point) const { return m_vertical ? point.y : point.x; }
    std::int32_t PositionFor(std::int32_t value) const;
    void StepBy(std::int64_t delta);

    XGColor m_thumbColour;
    bool m_vertical;
    std::int32_t m_length = 0;
    std::int32_t m_position = 0;
    std::int32_t m_span = 1;
    std::int32_t m_lineStep = 1;
    std::int32_t m_pageStep = 1;
    XGPoint m_anchor;
    bool m_dragging = false;
};
