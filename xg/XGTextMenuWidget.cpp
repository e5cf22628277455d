/*
 * Runs a drop-down menu whose items live in an owned pop-up, while the menu itself holds the
 * chosen item's id as its value. Presses, keys, typed text and the pop-up's notifications all end
 * in SetValue, which keeps the shown text, the item marks and the pop-up's own value in step.
 * Typed choices are shown at once but stay pending until a pause, Return or loss of focus commits
 * them. Notifications can delete the menu, so code that goes on after one checks a Watch first.
 */
#include "xg/XGTextMenuWidget.h"

#include <cstring>
#include <limits>
#include <string>

#include "xg/XGArrow.h"
#include "xg/XGDrawContext.h"
#include "xg/XGModalLayer.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGRootWidget.h"

// The item height is worked out in integers: a pixel size of 13 gives 13 * 3 / 2 + 1 = 20.
XGTextMenuWidget::XGTextMenuWidget(std::uint32_t id, const XGRect& frame, const char* text,
                                   const XGFontDesc& font, std::uint32_t pixelSize,
                                   XGColor textColour, XGColor background, XGImage* image)
    : XGTextWidget(id, frame, text, font, pixelSize, textColour, background, image),
      m_popup(std::make_unique<XGPopupMenuWidget>(kPopupID, XGRectWidth(frame), 0,
                                                  static_cast<std::int32_t>(pixelSize * 3 / 2 + 1),
                                                  font, pixelSize, textColour, background)) {
    m_popup->SetMinimumVisible(3);
    m_popup->SetReceiver(this, 0);
    m_popup->SetOwner(this);
    SetRange(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
             false);
    // Setting the range selected the item of value 0, of which there is none yet.
    SetText(text, false);
    SetFlags(kXGFlagFocusable, true);
    SetForegroundColor(textColour, false);
}

XGTextMenuWidget::~XGTextMenuWidget() {
    // Gone with its pop-up still open: end the modal state without telling this half-destroyed
    // menu about it.
    m_popup->SetReceiver(nullptr, 0);
    if (m_popup->IsOpen()) {
        XGRootWidget* root = m_popup->GetRoot();
        if (root && root->IsModalActive())
            root->EndModal();
    }
}

// ---- Value -------------------------------------------------------------------------------------

void XGTextMenuWidget::SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) {
    // GetValue still returns the old id until the base class's SetValue runs below. Unmarking
    // before marking also keeps the mark when the old and new items are the same.
    if (XGMenuItem* previous = m_popup->LookUp(GetValue(), true))
        previous->flags &= ~kXGMenuItemMarked;
    XGMenuItem* item = m_popup->LookUp(value, true);
    // A copy, because SetText replaces the buffer that GetText points into.
    const std::string oldText = GetText() ? GetText() : "";
    SetText(item ? item->text : "", false);
    if (item)
        item->flags |= kXGMenuItemMarked;
    // The pop-up's value is an item's index, while the menu's value is the item's id.
    m_popup->SetValue(m_popup->IndexOfItem(item), 0, false);
    const bool textChanged = oldText != GetText();
    const std::int32_t oldValue = GetValue();
    // The base call may notify the parent, whose handler can delete this menu; no member may be
    // touched after it until the Watch has been asked.
    Watch self(this);
    XGTextWidget::SetValue(value, notifyCode, redraw);
    if (!self.IsAlive())
        return;
    // Refilled items may show another text under the same value.
    if (redraw && textChanged && GetValue() == oldValue)
        Redraw();
    // An open pop-up still shows the old mark, so its flags are worked out again before it is
    // redrawn.
    if (m_popup->IsOpen()) {
        m_popup->ComputeItemFlags();
        m_popup->Redraw();
    }
}

// ---- Drawing -----------------------------------------------------------------------------------

void XGTextMenuWidget::Draw(XGDrawContext& context) {
    XGTextWidget::Draw(context);
    const XGRect bounds = GetLocalBounds();
    XGColor arrow = GetTextColor();
    if (!IsEnabled())
        arrow.alpha /= 3;
    // In a menu 100 wide and 20 high the arrow is placed at (88, 8).
    XGDrawArrow(context, {bounds.right - 12, (bounds.bottom - 4) / 2}, kXGArrowDown, 1, arrow);
    // With the focus, the base class has already drawn its own wider frame.
    if (m_open && !HasFocus())
        context.FrameRect({0, 0, bounds.right - 1, bounds.bottom - 1}, GetForegroundColor(), 1);
}

// ---- Opening -----------------------------------------------------------------------------------

bool XGTextMenuWidget::OpenPopup() {
    XGRootWidget* root = GetRoot();
    if (m_popup->GetItemCount() == 0 || !root || m_popup->IsOpen())
        return false;
    // Set before the pop-up opens and cleared only in OnNotify, once the pop-up reports a choice
    // or a closing without one.
    m_open = true;
    m_draggedOut = false;
    XGModalLayer* layer = root->BeginModal();
    // The pop-up needs its modal layer and the item to reveal before Open is called.
    m_popup->SetModalLayer(layer);
    // A long list opens with the selected item in view.
    m_popup->m_revealOnOpen = m_popup->IndexOfItem(m_popup->LookUp(GetValue(), false));
    const XGRect screen = GetScreenFrame();
    m_popup->Open({screen.left, screen.bottom}, kXGPopupBelowRight, true, XGRectWidth(screen),
                  true);
    return true;
}

void XGTextMenuWidget::OnMouseDown(const XGPoint&, std::int32_t button, std::uint8_t) {
    if (button != kXGButtonLeft)
        return;
    // Moving the focus runs other widgets' handlers, which may delete this menu before the pop-up
    // is opened.
    Watch self(this);
    SetFocus(true, true);
    if (self.IsAlive())
        OpenPopup();
}

// Goes through absolute coordinates: with the menu at (100, 50) and the pop-up at (100, 70), the
// menu's point (5, 30) becomes (5, 10) in the pop-up.
XGPoint XGTextMenuWidget::ToPopup(const XGPoint& point) const {
    const XGPoint mine = GetAbsoluteOrigin();
    const XGPoint its = m_popup->GetAbsoluteOrigin();
    return {point.x + mine.x - its.x, point.y + mine.y - its.y};
}

void XGTextMenuWidget::OnMouseDrag(bool, const XGPoint& pressPoint, const XGPoint& point,
                                   std::uint8_t modifiers) {
    if (!m_popup->IsOpen())
        return;
    // Stays set until the next OpenPopup, so coming back over the menu does not undo the drag.
    if (!XGRectContainsPoint(GetLocalBounds(), point))
        m_draggedOut = true;
    const XGPoint p = ToPopup(point);
    m_popup->OnMouseDrag(XGRectContainsPoint(m_popup->GetLocalBounds(), p), ToPopup(pressPoint), p,
                         modifiers);
}

void XGTextMenuWidget::OnMouseUp(bool, const XGPoint& point, std::int32_t button,
                                 std::uint8_t modifiers) {
    // A click only opens the menu; a release counts as a choice only after a drag away from the
    // menu, so that a pop-up opened over the menu does not take the opening click's release.
    if (!m_popup->IsOpen() || !m_draggedOut || button != kXGButtonLeft)
        return;
    const XGPoint p = ToPopup(point);
    // A release outside the pop-up is not passed on, so it chooses nothing.
    if (XGRectContainsPoint(m_popup->GetLocalBounds(), p))
        m_popup->OnMouseUp(true, p, button, modifiers);
}

// ---- Keys --------------------------------------------------------------------------------------

void XGTextMenuWidget::OnKeyDown(std::uint32_t key, std::uint8_t, bool) {
    if (key == kXGKeyReturn && m_choicePending) {
        CommitTypedChoice();
        return;
    }
    switch (key) {
    case kXGKeyMinus:
    case kXGKeyPageUp:
    case kXGKeyUp:
    case kXGKeyLeft:
        StepSelection(-1);
        break;
    case kXGKeyEquals:
    case kXGKeyPageDown:
    case kXGKeyDown:
    case kXGKeyRight:
        StepSelection(1);
        break;
    case kXGKeySpace:
    case kXGKeyReturn:
        OpenPopup();
        break;
    default:
        break;
    }
}

void XGTextMenuWidget::StepSelection(std::int32_t step) {
    // A step is a choice of its own and is committed with the typed one.
    StopTyping();
    const std::int32_t count = m_popup->GetItemCount();
    const std::int32_t current = m_popup->IndexOfItem(m_popup->LookUp(GetValue(), false));
    // With nothing selected, a forward step starts at the first item and a backward step at the
    // last: among 5 items, at 0 or 4. There is no wrap-around; running past either end leaves the
    // value alone.
    std::int32_t i = current >= 0 ? current + step : (step > 0 ? 0 : count - 1);
    // Items that cannot be chosen from the pop-up cannot be stepped onto either.
    for (; i >= 0 && i < count; i += step) {
        const XGMenuItem* item = m_popup->GetItemAt(i);
        if (!item->IsDisabled() && !item->subMenu) {
            SetValue(item->id, kXGNotifyCommitted, true);
            return;
        }
    }
}

// ---- Typing -------------------------------------------------------------------------------------

void XGTextMenuWidget::OnText(const char* text, std::int32_t length) {
    if (!HasFocus() || m_popup->IsOpen())
        return;
    const std::int32_t current = m_popup->IndexOfItem(m_popup->LookUp(GetValue(), false));
    const std::int32_t index = m_typeAhead.Type(text, length, *m_popup, current);
    // Ticks are needed only to notice the pause that ends the typing; StopTyping turns them off
    // again.
    if (m_typeAhead.IsTyping())
        SetFlags(kXGFlagWantsTicks, true);
    const XGMenuItem* item = m_popup->GetItemAt(index);
    // Without a match, or when the match is already selected, nothing is sent and an earlier
    // pending choice stays pending.
    if (!item || item->id == GetValue())
        return;
    // Set before SetValue, because a handler of its notification may move the focus, and
    // OnFocusChanged must then find the choice pending in order to commit it.
    m_choicePending = true;
    SetValue(item->id, kXGNotifyValueChanged, true);
}

void XGTextMenuWidget::OnTick(std::uint32_t elapsedMs) {
    if (m_typeAhead.Tick(elapsedMs))
        CommitTypedChoice();
}

void XGTextMenuWidget::OnFocusChanged(bool focused) {
    XGTextWidget::OnFocusChanged(focused);
    if (!focused)
        CommitTypedChoice();
}

void XGTextMenuWidget::CommitTypedChoice() {
    // StopTyping clears the flag, so it is read first. Clearing it before Notify also means that a
    // handler which takes the focus away cannot commit the same choice twice.
    const bool pending = m_choicePending;
    StopTyping();
    if (pending)
        Notify(kXGNotifyCommitted, 0);
}

void XGTextMenuWidget::StopTyping() {
    m_typeAhead.Reset();
    m_choicePending = false;
    // Nothing typed: no ticks, so an idle window costs nothing.
    SetFlags(kXGFlagWantsTicks, false);
}

// ---- The pop-up's notifications ----------------------------------------------------------------

void XGTextMenuWidget::OnNotify(std::uint32_t code, XGWidget* sender, std::int32_t, std::uint32_t) {
    // The pop-up's scroll bar bubbles its own notifications through here too.
    if (sender != m_popup.get())
        return;
    if (code != kXGNotifyStepped && code != kXGNotifyMenuClosedNoChoice)
        return;
    Watch self(this);
    if (code == kXGNotifyStepped) {
        const XGMenuItem* item = m_popup->LookUp(m_popup->GetChosenID(), true);
        // The value becomes -1 when the chosen id no longer has an item.
        SetValue(item ? item->id : -1, kXGNotifyCommitted, true);
        if (!self.IsAlive())
            return;
    }
    // Cleared only after the commit, so handlers of that notification still see IsOpen() return
    // true.
    m_open = false;
    if (HasFocus())
        Redraw();
    else
        SetFocus(true, true);
}
