#pragma once
// XGTextMenuWidget: the closed form of a drop-down menu. It shows the text of its selected item
// with a small arrow; a press (or Space or Return) opens its pop-up in the root's modal layer,
// and the keys step through the items while it is closed. Its value is the id of the selected
// item, which carries the mark in the pop-up. Digits and letters typed while it has the focus
// choose an item (XGTypeAhead): each shows at once (kXGNotifyValueChanged) and the choice is
// committed (kXGNotifyCommitted) once typing pauses, or at once by Return or losing the focus.
#include <cstdint>
#include <memory>

#include "xg/XGTextWidget.h"
#include "xg/XGTypeAhead.h"

class XGPopupMenuWidget;

class XGTextMenuWidget : public XGTextWidget, public XGWidget::INotifyReceiver {
public:
    static constexpr std::uint32_t kPopupID = 1;

    // The pop-up (id 1) has the menu's width, font, colours and background, no height limit,
    // items font size x 3 / 2 + 1 high and a minimum of 3 visible items.
    XGTextMenuWidget(std::uint32_t id, const XGRect& frame, const char* text,
                     const XGFontDesc& font, std::uint32_t pixelSize, XGColor textColour,
                     XGColor background, XGImage* image);
    ~XGTextMenuWidget() override;

    std::uint32_t GetType() const override { return kXGTypeTextMenu; }
    // Selects the item with that id (found in sub-menus too): its text is shown and it is marked.
    // An id with no item shows no text.
    void SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) override;
    void Draw(XGDrawContext& context) override;
    void OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override;
    // While the button is still held after opening, the pop-up follows the pointer and a release
    // on one of its items chooses it.
    void OnMouseDrag(bool inside, const XGPoint& pressPoint, const XGPoint& point,
                     std::uint8_t modifiers) override;
    void OnMouseUp(bool inside, const XGPoint& point, std::int32_t button,
                   std::uint8_t modifiers) override;
    // Return commits a typed choice instead of opening the pop-up.
    void OnKeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat) override;
    void OnText(const char* text, std::int32_t length) override;
    void OnTick(std::uint32_t elapsedMs) override;
    // Losing the focus commits a typed choice: the menu shows it, so it is the user's.
    void OnFocusChanged(bool focused) override;
    // The pop-up's closing: kXGNotifyStepped selects the chosen item (kXGNotifyCommitted when
    // the value changes); it and kXGNotifyMenuClosedNoChoice give the focus back.
    void OnNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument,
                  std::uint32_t userValue) override;

    // Fill it with items; the menu's value picks among them.
    XGPopupMenuWidget* GetPopupMenu() const { return m_popup.get(); }
    bool IsOpen() const { return m_open; }
    // A choice typed and shown but not yet committed.
    bool HasPendingChoice() const { return m_choicePending; }
    // Opens the pop-up under the menu, as a press does. False when it has no items or the menu is
    // not in a window.
    bool OpenPopup();

private:
    // The point in the pop-up's coordinates.
    XGPoint ToPopup(const XGPoint& point) const;
    void StepSelection(std::int32_t step);
    void CommitTypedChoice();
    void StopTyping();

    std::unique_ptr<XGPopupMenuWidget> m_popup;
    bool m_open = false;
    bool m_draggedOut = false; // the held button left the menu after opening it
    XGTypeAhead m_typeAhead;
    bool m_choicePending = false;
};
