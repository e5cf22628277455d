#pragma once
// XGNumberTextEditWidget: shows the widget's integer value as text (through its formatter) and
// changes it by dragging up and down, the mouse wheel, the arrow, page, '=' and '-' keys, or by
// typing a number into the native edit control after a double-click.
#include "xg/XGTextEditWidget.h"

class XGNumberTextEditWidget : public XGTextEditWidget {
public:
    // As XGTextEditWidget; also accepts the wheel, shows a hand over it and a vertical-resize
    // cursor while pressed. Divisors 1000 (one unit per pixel or notch), steps 1.
    XGNumberTextEditWidget(std::uint32_t id, const XGRect& frame, const char* text,
                           const XGFontDesc& font, std::uint32_t pixelSize, XGColor textColour,
                           XGColor background, XGImage* image, bool commitOnFocusLoss);

    std::uint32_t GetType() const override { return kXGTypeNumberTextEdit; }
    // Clamps, stores and mirrors, shows the value as display text, then sends notifyCode even
    // when the value did not change (0 sends nothing; 5 is reported as 4).
    void SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) override;
    // A drag (notifications 1 and 2) is the left button's, as the capture is: it begins at its
    // press and ends at its release, or when the field loses the capture or the focus.
    void OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override;
    void OnMouseUp(bool inside, const XGPoint& point, std::int32_t button,
                   std::uint8_t modifiers) override;
    void OnFocusChanged(bool focused) override;
    bool IsDragging() const { return m_dragging; }
    void OnMouseDrag(bool inside, const XGPoint& pressPoint, const XGPoint& point,
                     std::uint8_t modifiers) override;
    void OnMouseWheel(const XGPoint& point, std::int32_t steps, std::uint8_t modifiers) override;
    void OnKeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat) override;
    // Opens the edit control with the editing form of the value.
    void OnDoubleClick(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override;

    // The typed text read as a decimal number, truncated toward zero (not a number: 0), is the
    // new value, with kXGNotifyCommitted.
    void CommitText(const char* text) override;
    // The display text is rebuilt from the value.
    void OnEditEnded() override;

    // Units per pixel dragged and per wheel notch are 1000 / divisor (a divisor below 1 counts
    // as 1).
    void SetDragDivisors(std::int32_t dragDivisor, std::int32_t wheelDivisor);
    std::int32_t GetDragDivisor() const { return m_dragDivisor; }
    std::int32_t GetWheelDivisor() const { return m_wheelDivisor; }
    void SetSteps(std::int32_t step, std::int32_t pageStep);
    std::int32_t GetStep() const { return m_step; }
    std::int32_t GetPageStep() const { return m_pageStep; }

    // The number text means, as the C library reads a decimal number, truncated toward zero
    // and limited to 32 bits; 0 when it is not a number.
    static std::int32_t ParseNumber(const char* text);
    // value + change, limited to 32 bits, committed with kXGNotifyCommitted: what the arrow
    // keys do.
    void StepBy(std::int64_t change);

protected:
    // Shows the editing form of the value and opens the native edit control over the field.
    void BeginValueEdit();
    void ShowValueText(bool forDisplay, bool redraw);
    // Sends notification 2 when a drag is under way.
    void EndDrag();

private:
    bool m_dragging = false;
    XGPoint m_lastDragPoint;
    std::int32_t m_wheelAccumulator = 0;
    std::int32_t m_wheelApplied = 0;
    std::int32_t m_dragDivisor = 1000;
    std::int32_t m_wheelDivisor = 1000;
    std::int32_t m_step = 1;
    std::int32_t m_pageStep = 1;
};
