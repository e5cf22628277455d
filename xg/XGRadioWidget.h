#pragma once
// XGRadioWidget: a group of radio buttons whose value is the index of the one that is on. The
// buttons' own value notifications stay inside the group; the group reports a user's choice
// with kXGNotifyCommitted.
#include <cstdint>
#include <vector>

#include "xg/XGPanelWidget.h"

class XGRadioButtonWidget;

class XGRadioWidget : public XGPanelWidget {
public:
    // Button ids are 'RAD0' + index.
    static constexpr std::uint32_t kFirstButtonID = 0x52414430;

    // Focusable.
    XGRadioWidget(std::uint32_t id, const XGRect& frame, XGColor background, XGImage* image);

    // A value outside [0, button count - 1] is ignored. The button that is on moves to the top
    // of the group's children.
    void SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) override;
    void OnChildNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument) override;
    void OnKeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat) override;

    // A button of the image's frame size at topLeft (group coordinates); the range becomes
    // [0, button count - 1].
    XGRadioButtonWidget* AddButton(const XGPoint& topLeft, XGImage* image, bool redraw);
    std::int32_t GetButtonCount() const { return static_cast<std::int32_t>(m_buttons.size()); }
    XGRadioButtonWidget* GetButton(std::int32_t index) const;

    // A part of the group (group coordinates) that a press switches on one of buttons: the one
    // already on when it is among them, else the first. Buttons take their own presses first;
    // of overlapping areas the one added first wins. Lets a printed control, its name or its
    // surroundings be pressed, not only the small picture laid over it.
    void AddHitArea(const XGRect& area, std::vector<std::int32_t> buttons);
    // The button a press at point (group coordinates) outside every button switches on, or -1.
    std::int32_t ButtonForPoint(const XGPoint& point) const;

    void OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override;

private:
    struct HitArea {
        XGRect area;
        std::vector<std::int32_t> buttons;
    };

    std::int32_t IndexOfButton(const XGWidget* widget) const;

    std::vector<XGRadioButtonWidget*> m_buttons; // children, in the order they were added
    std::vector<HitArea> m_hitAreas;
};
