#pragma once
// XGToggleWidget: an on/off switch drawn as one frame of its image strip, chosen by value and
// by the pressed, hover and focus states. Frames: 0 off, 1 on, 2/3 pressed off/on, 4/5 focused
// off/on, 6/7 hover off/on, as far as the strip has them. The radio behaviour (only the user can
// switch it on, never off) is the base of XGRadioButtonWidget.
#include <cstdint>

#include "xg/XGTextStyle.h"
#include "xg/XGWidget.h"

class XGToggleWidget : public XGWidget {
public:
    // Range [0, 1], focusable, a double-click counts as a second click.
    XGToggleWidget(std::uint32_t id, const XGRect& frame, XGImage* image);

    std::uint32_t GetType() const override { return kXGTypeToggle; }
    // A radio button switched on loses its hover state first.
    void SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) override;
    void Draw(XGDrawContext& context) override;
    void OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override;
    void OnMouseUp(bool inside, const XGPoint& point, std::int32_t button,
                   std::uint8_t modifiers) override;
    void OnMouseDrag(bool inside, const XGPoint& pressPoint, const XGPoint& point,
                     std::uint8_t modifiers) override;
    void OnMouseEnter(const XGPoint& point, std::uint8_t modifiers) override;
    void OnMouseLeave(const XGPoint& point, std::uint8_t modifiers) override;
    void OnKeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat) override;
    void OnKeyUp(std::uint32_t key, std::uint8_t modifiers) override;
    void OnFocusChanged(bool focused) override;

    // What a whole click does: a toggle flips, a radio button switches on (notification 3 when
    // the value changes). False when disabled.
    bool Press();
    // The frame of the image strip for the current state.
    std::int32_t ChooseFrame() const;
    bool IsPressed() const { return m_pressed; }
    // Shows the pressed frames without a press of the pointer or a key (the control was used
    // elsewhere); the value and the input handling do not change.
    void ShowPressed(bool shown);
    bool IsShownPressed() const { return m_shownPressed; }
    bool IsHovered() const { return m_hover; }
    bool IsRadio() const { return m_radio; }
    // The optional label, drawn over the picture in the local bounds; no text by default.
    XGTextStyle& GetLabel() { return m_label; }

protected:
    void SetRadioBehaviour(bool radio) { m_radio = radio; }
    // How focus shows in the frames: a radio button shows it when it is on and its group has
    // the focus.
    virtual bool ShowsFocus() const { return HasFocus(); }

private:
    bool IsOn() const { return GetValue() != 0; }
    bool IgnoresPress() const { return m_radio && IsOn(); }
    void SetPressed(bool pressed);

    bool m_pressed = false;
    bool m_hover = false;
    bool m_radio = false;
    bool m_pressedByKey = false;
    bool m_shownPressed = false;
    XGTextStyle m_label;
};
