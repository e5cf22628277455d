/*
 * Routes a window's mouse, key, text, tick and drag events to the widgets of one tree. Input
 * enters through the Handle methods and Tick, which pick targets by hit test, capture, focus or
 * tick list and run their handlers inside a DispatchScope. Handlers can change the tree, hence the
 * repeated checks that a target is alive and still under this root. The records of focus, capture,
 * hover and drop target are plain pointers, so ForgetSubtree and ForgetDestroyedWidget clear them
 * when widgets go.
 */
#include "xg/XGRootWidget.h"

#include "xg/XGDrawContext.h"
#include "xg/XGModalLayer.h"
#include "xg/XGTextEditWidget.h"
#include "xg/XGWindowPort.h"

namespace {

// With a widget's absolute origin as b, turns a window point into a local one: (120, 50) less
// (100, 40) is (20, 10).
XGPoint Subtract(const XGPoint& a, const XGPoint& b) {
    return {a.x - b.x, a.y - b.y};
}

bool InSubtree(const XGWidget* widget, const XGWidget* subtree) {
    return widget && (widget == subtree || subtree->IsAncestorOf(widget));
}

// Visits a parent before its children and reads the child count anew at each step. A visitor must
// not remove or reorder children, or the walk would skip some.
template <class Visit> void ForEachInSubtree(XGWidget* subtree, const Visit& visit) {
    visit(subtree);
    for (std::int32_t i = 0; i < subtree->GetChildCount(); ++i)
        ForEachInSubtree(subtree->GetChildAt(i), visit);
}

bool TooltipOf(const XGWidget* widget, XGTooltip& tip) {
    for (const XGWidget* w = widget; w; w = w->GetParent()) {
        if (!w->GetTooltip().empty()) {
            tip.text = w->GetTooltip();
            tip.area = w->GetScreenFrame();
            return true;
        }
    }
    return false;
}

bool IsTextByteDropped(const char* text, std::int32_t length) {
    if (length != 1)
        return false;
    // Without the unsigned cast a byte such as 0xE9 could turn negative and pass for a control
    // character.
    const auto c = static_cast<unsigned char>(text[0]);
    const bool control = c < 0x20 || c == 0x7F;
    return control && c != '\t' && c != '\r' && c != '\b' && c != 0x1B;
}

} // namespace

// Counts nested dispatches; widgets handed to DeleteLater die when the outermost one ends, so
// that no handler's widget is freed under it.
class XGRootWidget::DispatchScope {
public:
    explicit DispatchScope(XGRootWidget& root) : m_root(root) { ++m_root.m_dispatchDepth; }
    ~DispatchScope() {
        // A handler that starts a nested dispatch takes the depth from 1 to 2; the end of the
        // inner one brings it back to 1, and nothing is freed until the outer one reaches 0.
        if (--m_root.m_dispatchDepth == 0)
            m_root.FlushDeletions();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    XGRootWidget& m_root;
};

XGRootWidget::XGRootWidget(XGWindowPort* port, std::int32_t width, std::int32_t height)
    : XGWidget(kXGRootID, XGRect{0, 0, width, height}, XGColor{0, 0, 0, 255}, nullptr),
      m_modalLayer(new XGModalLayer()), m_port(port) {
    m_isRootWidget = true;
    m_visible = false;
}

XGRootWidget::~XGRootWidget() {
    // The port may be half torn down: nothing drawn from here on.
    m_port = nullptr;
    // Cleared first, so the teardown below starts with no recorded widget that it could call or
    // unfocus.
    m_focus = m_capture = m_hover = m_dropTarget = nullptr;
    EndModalState(false);
    // Outside a modal state the layer is not in the tree, so destroying the children would not
    // free it.
    delete m_modalLayer;
    m_modalLayer = nullptr;
    FlushDeletions();
    // Children go while this is still a root, so that their destructors can leave the tick list.
    DestroyChildren();
    m_isRootWidget = false;
    m_ticks.Clear();
}

void XGRootWidget::Draw(XGDrawContext& context) {
    context.FillRect(GetLocalBounds(), GetBackgroundColor());
}

void XGRootWidget::OnChildNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument) {
    if (code == kXGNotifyFocus && sender) {
        Watch senderWatch(sender);
        // Gaining and losing the focus arrive with the same code, and HasFocus tells them apart.
        // On a gain the old widget is unfocused first, which can come back here as a loss and
        // clear m_focus before the new widget is recorded.
        if (sender->HasFocus()) {
            if (m_focus && m_focus != sender)
                m_focus->SetFocus(false, true);
            // Unfocusing the previous widget runs handlers that may have moved the focus again.
            if (senderWatch.IsAlive() && sender->HasFocus() && sender->GetRoot() == this)
                m_focus = sender;
        } else if (sender == m_focus) {
            m_focus = nullptr;
        }
    }
    XGWidget::OnChildNotify(code, sender, argument);
}

// ---- Mouse -------------------------------------------------------------------------------------

void XGRootWidget::HandleMouse(std::int32_t type, std::int32_t button, const XGPoint& point,
                               std::uint8_t modifiers) {
    DispatchScope scope(*this);
    Watch self(this);
    const std::uint32_t previousCursor = m_cursorKind;
    // In a modal state the hit test starts at the modal layer, so widgets behind it are not found.
    XGWidget* base = m_modalActive ? static_cast<XGWidget*>(m_modalLayer) : this;
    if (type == kXGMouseWheel) {
        // For a wheel event the button argument carries the number of steps.
        DispatchWheel(base, button, point, modifiers);
        return;
    }
    XGWidget* hit = base->HitTest(Subtract(point, base->GetAbsoluteOrigin()), kXGAcceptMouse);
    if (hit) {
        // On such a widget a fast second click counts as another full press, so quick clicking
        // does not lose every other one.
        if (type == kXGMouseDoubleClick && hit->HasFlags(kXGFlagDoubleClickAsPress))
            type = kXGMousePress;
        switch (type) {
        case kXGMousePress:
            DispatchPress(hit, button, point, modifiers);
            break;
        case kXGMouseRelease:
            DispatchRelease(hit, button, point, modifiers);
            break;
        case kXGMouseDoubleClick:
            DispatchDoubleClick(hit, button, point, modifiers);
            break;
        case kXGMouseMove:
            DispatchMove(hit, point, modifiers);
            break;
        default:
            break;
        }
    }
    if (self.IsAlive() && m_cursorKind != previousCursor && m_port)
        m_port->SetCursor(m_cursorKind);
}

void XGRootWidget::DispatchWheel(XGWidget* base, std::int32_t steps, const XGPoint& point,
                                 std::uint8_t modifiers) {
    XGWidget* target = base->HitTest(Subtract(point, base->GetAbsoluteOrigin()), kXGAcceptWheel);
    // Where nothing under the pointer takes the wheel, the focused widget gets the steps, with a
    // point that may lie outside it.
    if (!target)
        target = m_focus;
    if (target)
        target->OnMouseWheel(Subtract(point, target->GetAbsoluteOrigin()), steps, modifiers);
}

void XGRootWidget::DispatchPress(XGWidget* hit, std::int32_t button, const XGPoint& point,
                                 std::uint8_t modifiers) {
    // The notification, the focus change and OnMouseDown can each run handlers that delete or
    // detach the widget, so stillHere is asked after each of them.
    Watch hitWatch(hit);
    const auto stillHere = [&] { return hitWatch.IsAlive() && hit->GetRoot() == this; };
    hit->Notify(button == kXGButtonRight ? kXGNotifyRightDown : kXGNotifyLeftDown, 0);
    // The notification has already gone out, so a disabled widget still reports the press but gets
    // no capture, focus or OnMouseDown.
    if (!stillHere() || !hit->IsEnabled())
        return;
    const XGPoint local = Subtract(point, hit->GetAbsoluteOrigin());
    if (button == kXGButtonLeft) {
        // Only the left button captures. Recorded before the focus change, so that if a focus
        // handler takes the widget out of the tree, ForgetSubtree can clear the capture again. The
        // press point is kept in the widget's own coordinates for OnMouseDrag.
        m_capture = hit;
        m_pressPoint = local;
    }
    // The nearest focusable widget on the way up takes the focus: a press on a radio button, which
    // is not focusable itself, focuses its group. When there is none the focus stays where it was.
    for (XGWidget* w = hit; w; w = w->GetParent()) {
        if (w->HasFlags(kXGFlagFocusable)) {
            if (w != m_focus)
                w->SetFocus(true, true);
            break;
        }
    }
    if (!stillHere())
        return;
    hit->OnMouseDown(local, button, modifiers);
    if (stillHere())
        m_cursorKind = hit->IsEnabled() ? hit->GetCursor(true) : 0;
}

void XGRootWidget::DispatchRelease(XGWidget* hit, std::int32_t button, const XGPoint& point,
                                   std::uint8_t modifiers) {
    Watch hitWatch(hit);
    if (XGWidget* capture = m_capture) {
        // The captured widget gets the release even over another widget; the first argument tells
        // it whether the pointer is still on it.
        capture->OnMouseUp(hit == capture, Subtract(point, capture->GetAbsoluteOrigin()), button,
                           modifiers);
    } else if (hit->IsEnabled()) {
        hit->OnMouseUp(true, Subtract(point, hit->GetAbsoluteOrigin()), button, modifiers);
    }
    m_capture = nullptr;
    if (hitWatch.IsAlive() && hit->GetRoot() == this)
        m_cursorKind = hit->IsEnabled() ? hit->GetCursor(false) : 0;
}

void XGRootWidget::DispatchDoubleClick(XGWidget* hit, std::int32_t button, const XGPoint& point,
                                       std::uint8_t modifiers) {
    Watch hitWatch(hit);
    const auto stillHere = [&] { return hitWatch.IsAlive() && hit->GetRoot() == this; };
    hit->Notify(kXGNotifyDoubleClick, 0);
    if (stillHere() && hit->IsEnabled())
        hit->OnDoubleClick(Subtract(point, hit->GetAbsoluteOrigin()), button, modifiers);
    if (stillHere())
        m_cursorKind = hit->IsEnabled() ? hit->GetCursor(false) : 0;
}

void XGRootWidget::DispatchMove(XGWidget* hit, const XGPoint& point, std::uint8_t modifiers) {
    Watch hitWatch(hit);
    const auto stillHere = [&] { return hitWatch.IsAlive() && hit->GetRoot() == this; };
    // While a widget holds the capture, a move is a drag for it, and hover, enter and leave are
    // left alone. Otherwise the old widget gets its leave first, then the new one its enter, then
    // its move.
    if (XGWidget* capture = m_capture) {
        capture->OnMouseDrag(hit == capture, m_pressPoint,
                             Subtract(point, capture->GetAbsoluteOrigin()), modifiers);
        // The capture record is cleared when its widget leaves the tree.
        if (m_capture)
            m_cursorKind = m_capture->GetCursor(true);
        else if (stillHere())
            m_cursorKind = hit->IsEnabled() ? hit->GetCursor(true) : 0;
        return;
    }
    XGWidget* hover = m_hover;
    if (hover && hover != hit) {
        Watch hoverWatch(hover);
        hover->OnMouseLeave(Subtract(point, hover->GetAbsoluteOrigin()), modifiers);
        if (hoverWatch.IsAlive())
            hover->Notify(kXGNotifyMouseLeave, 0);
        if (m_hover == hover)
            m_hover = nullptr;
    }
    if (!stillHere())
        return;
    const XGPoint local = Subtract(point, hit->GetAbsoluteOrigin());
    // The old hover widget may be gone by now; only its address is compared. Enter is sent when
    // the pointer changes widgets, not on every move.
    if (hit != hover) {
        hit->OnMouseEnter(local, modifiers);
        if (stillHere())
            hit->Notify(kXGNotifyMouseEnter, 0);
    }
    if (stillHere())
        hit->OnMouseMove(local, modifiers);
    if (!stillHere())
        return;
    // Recorded after the last check, so a widget that its own handlers removed is not kept as the
    // hover.
    m_hover = hit;
    m_capture = nullptr;
    m_cursorKind = hit->IsEnabled() ? hit->GetCursor(false) : 0;
}

// ---- Keys, text, ticks -------------------------------------------------------------------------

void XGRootWidget::HandleKey(std::int32_t type, std::uint32_t key, std::uint8_t modifiers) {
    if (!m_keyboardEnabled)
        return;
    DispatchScope scope(*this);
    // While a pop-up is open Tab stays with it: focus must not move behind the modal layer.
    if (m_focus && !m_modalActive && (type == kXGKeyEventDown || type == kXGKeyEventRepeat) &&
        key == kXGKeyTab) {
        XGWidget* next = (modifiers & kXGModShift) ? m_focus->PreviousInTree(kXGAcceptFocus)
                                                   : m_focus->NextInTree(kXGAcceptFocus);
        // When no other widget accepts the focus, Tab falls through and reaches the focused widget
        // as an ordinary key.
        if (next) {
            next->SetFocus(true, true);
            return;
        }
    }
    XGWidget* target = m_focus ? m_focus : this;
    switch (type) {
    case kXGKeyEventDown:
        target->OnKeyDown(key, modifiers, false);
        break;
    case kXGKeyEventRepeat:
        target->OnKeyDown(key, modifiers, true);
        break;
    case kXGKeyEventUp:
        target->OnKeyUp(key, modifiers);
        break;
    default:
        break;
    }
}

void XGRootWidget::HandleText(const char* text, std::int32_t length) {
    if (!text || length <= 0 || IsTextByteDropped(text, length))
        return;
    DispatchScope scope(*this);
    XGWidget* target = m_focus ? m_focus : this;
    target->OnText(text, length);
}

void XGRootWidget::Tick(std::uint32_t elapsedMs) {
    DispatchScope scope(*this);
    // Entries are nulled, never moved, so indices stay valid while handlers change the list;
    // widgets appended during this pass wait for the next tick.
    const std::int32_t count = m_ticks.GetCount();
    for (std::int32_t i = 0; i < count && i < m_ticks.GetCount(); ++i) {
        if (auto* widget = m_ticks.GetAs<XGWidget>(i))
            widget->OnTick(elapsedMs);
    }
}

// ---- Drag and drop -----------------------------------------------------------------------------

std::uint8_t XGRootWidget::HandleDragOver(const XGPoint& point, std::uint8_t modifiers,
                                          XGDragData* dragData, std::uint32_t operationState,
                                          std::uint8_t allowedOperations) {
    DispatchScope scope(*this);
    XGWidget* target = HitTest(point, kXGAcceptDrop);
    if (!target) {
        // The exchange empties the record before the call, so whatever the leave handler does, the
        // old target is no longer on record and cannot get a second leave.
        if (XGWidget* old = std::exchange(m_dropTarget, nullptr))
            old->OnDragLeave(dragData, operationState);
        return 0;
    }
    Watch targetWatch(target);
    bool entered = false;
    if (target != m_dropTarget) {
        if (XGWidget* old = std::exchange(m_dropTarget, nullptr))
            old->OnDragLeave(dragData, operationState);
        // The old target's leave handler may have removed the new one; the answer is then the same
        // 0 as for no target.
        if (!targetWatch.IsAlive() || target->GetRoot() != this)
            return 0;
        m_dropTarget = target;
        // True just for the first call after the target changes, so the widget can tell arrival
        // from movement.
        entered = true;
    }
    return target->OnDragOver(entered, Subtract(point, target->GetAbsoluteOrigin()), modifiers,
                              dragData, operationState, allowedOperations);
}

bool XGRootWidget::HandleDrop(const XGPoint& point, std::uint8_t modifiers, XGDragData* dragData,
                              std::uint32_t operationState) {
    DispatchScope scope(*this);
    XGWidget* target = HitTest(point, kXGAcceptDrop);
    if (!target)
        return false;
    return target->OnDrop(Subtract(point, target->GetAbsoluteOrigin()), modifiers, dragData,
                          operationState);
}

void XGRootWidget::HandleDragLeave(XGDragData* dragData, std::uint32_t operationState) {
    DispatchScope scope(*this);
    if (XGWidget* old = std::exchange(m_dropTarget, nullptr))
        old->OnDragLeave(dragData, operationState);
}

// ---- Modal state -------------------------------------------------------------------------------

XGModalLayer* XGRootWidget::BeginModal() {
    // Without this, keys would go on reaching a widget behind the layer. Until a pop-up takes the
    // focus, they go to the root itself.
    if (XGWidget* focus = m_focus) {
        focus->SetFocus(false, true);
        m_focus = nullptr;
    }
    m_modalActive = true;
    m_modalLayer->SetFrame(GetFrame(), false);
    // Topmost even when an earlier modal state left it below later children.
    if (GetChildAt(GetChildCount() - 1) != m_modalLayer) {
        RemoveChild(m_modalLayer, false);
        AddChild(m_modalLayer, false);
    }
    return m_modalLayer;
}

void XGRootWidget::EndModal() {
    DispatchScope scope(*this);
    EndModalState(true);
}

void XGRootWidget::CancelCapture() {
    XGWidget* capture = m_capture;
    if (capture == nullptr)
        return;
    DispatchScope scope(*this);
    // Cleared before the call, so the handler runs with no capture on record. The widget sees a
    // left release outside itself at the press point, left being the only button that captures.
    m_capture = nullptr;
    capture->OnMouseUp(false, m_pressPoint, kXGButtonLeft, 0);
}

void XGRootWidget::EndModalState(bool redraw) {
    if (!m_modalActive || !m_modalLayer)
        return;
    // Each pop-up's dismiss handler may itself remove it; stop once the layer is empty.
    while (XGWidget* popup = m_modalLayer->GetChildAt(0)) {
        Watch popupWatch(popup);
        popup->OnModalDismiss();
        // A handler that leaves its pop-up in place gets it removed here; otherwise the loop would
        // find the same first child forever.
        if (popupWatch.IsAlive() && popup->GetParent() == m_modalLayer)
            m_modalLayer->RemoveChild(popup, false);
    }
    RemoveChild(m_modalLayer, redraw);
    m_modalActive = false;
    // Both may point into a pop-up just removed. With the hover empty, the next move starts with a
    // fresh enter.
    m_capture = nullptr;
    m_hover = nullptr;
}

// ---- Tips --------------------------------------------------------------------------------------

bool XGRootWidget::GetTooltipAt(const XGPoint& point, XGTooltip& tip) {
    if (m_modalActive || !IsVisible())
        return false;
    return TooltipOf(HitTest(point, kXGAcceptMouse), tip);
}

bool XGRootWidget::GetFocusTooltip(XGTooltip& tip) const {
    return !m_modalActive && TooltipOf(m_focus, tip);
}

// ---- Window ------------------------------------------------------------------------------------

void XGRootWidget::SizeToContent(std::int32_t extraWidth, std::int32_t extraHeight) {
    FitToChildren(false);
    XGRect frame = GetFrame();
    frame.right += extraWidth;
    frame.bottom += extraHeight;
    // If the fit gives 300 by 200, extras of 10 and 20 make frame and client area 310 by 220.
    SetFrame(frame, false);
    if (m_port)
        m_port->SetClientSize(XGRectWidth(frame), XGRectHeight(frame));
    Redraw();
}

void XGRootWidget::SetDropEnabled(bool enabled) {
    if (m_port)
        m_port->SetDropEnabled(enabled);
}

// ---- Deferred deletion -------------------------------------------------------------------------

void XGRootWidget::DeleteLater(XGWidget* widget) {
    if (!widget || widget == this || widget == m_modalLayer)
        return;
    // The widget leaves the tree at once; only the freeing waits, so a handler still running on it
    // keeps its object.
    if (XGWidget* parent = widget->GetParent())
        parent->RemoveChild(widget, true);
    if (m_dispatchDepth > 0)
        m_pendingDeletes.push_back(widget);
    else
        delete widget;
}

void XGRootWidget::FlushDeletions() {
    // A destructor may hand further widgets to DeleteLater; take them in turn.
    while (!m_pendingDeletes.empty()) {
        std::vector<XGWidget*> batch;
        // Swapped out first, so that additions made while the batch is deleted go into another
        // vector and do not upset this loop's iterators.
        batch.swap(m_pendingDeletes);
        for (XGWidget* widget : batch)
            delete widget;
    }
}

// ---- Tick list ---------------------------------------------------------------------------------

void XGRootWidget::RegisterTick(XGWidget* widget) {
    if (!widget || m_ticks.IndexOf(widget) >= 0)
        return;
    // Emptied slots are used again: in a list of A, null, C a new widget takes slot 1, and the
    // list stays as long as it was.
    const std::int32_t freeSlot = m_ticks.IndexOf(nullptr);
    if (freeSlot >= 0)
        m_ticks.Set(freeSlot, widget);
    else
        m_ticks.Append(widget);
    SetTickWidgetCount(m_tickWidgetCount + 1);
}

void XGRootWidget::UnregisterTick(XGWidget* widget) {
    const std::int32_t index = widget ? m_ticks.IndexOf(widget) : -1;
    // Unlisted widgets are not counted down, so ForgetSubtree may call this for every widget it
    // visits.
    if (index < 0)
        return;
    m_ticks.Set(index, nullptr);
    SetTickWidgetCount(m_tickWidgetCount - 1);
}

bool XGRootWidget::IsTickRegistered(const XGWidget* widget) const {
    return widget && m_ticks.IndexOf(widget) >= 0;
}

void XGRootWidget::SetTickListListener(std::function<void(bool)> listener) {
    m_tickListener = std::move(listener);
}

void XGRootWidget::SetTickWidgetCount(std::int32_t count) {
    // The listener hears only of changes between none and some: 0 to 1 calls it with true, 1 to 2
    // does not call it, and 1 to 0 calls it with false.
    const bool had = m_tickWidgetCount > 0;
    m_tickWidgetCount = count;
    const bool has = m_tickWidgetCount > 0;
    if (had != has && m_tickListener)
        m_tickListener(has);
}

// ---- Tree bookkeeping --------------------------------------------------------------------------

void XGRootWidget::RegisterSubtree(XGWidget* subtree) {
    XGWidget* focused = nullptr;
    // The walk only notes the first focused widget; moving the focus runs handlers that could
    // change the tree, so that waits until the walk is over.
    ForEachInSubtree(subtree, [&](XGWidget* w) {
        if (w->HasFlags(kXGFlagWantsTicks))
            RegisterTick(w);
        if (w->HasFocus() && focused == nullptr)
            focused = w;
    });
    // A subtree built with a focused widget (a view that selects its first row) brings the
    // focus with it: one focused widget per tree, and the root knows which.
    if (focused != nullptr && focused != m_focus)
        TakeFocusOf(focused, subtree);
}

void XGRootWidget::TakeFocusOf(XGWidget* focused, XGWidget* subtree) {
    Watch watch(focused);
    ForEachInSubtree(subtree, [focused](XGWidget* w) {
        if (w != focused && w->HasFocus())
            w->SetFocus(false, false);
    });
    // A recorded focus inside the subtree has been dealt with by the loop above. One outside is
    // unfocused now, and its handlers may take the focus from the new widget too, hence the check
    // before recording it.
    if (m_focus != nullptr && !InSubtree(m_focus, subtree))
        m_focus->SetFocus(false, true);
    if (watch.IsAlive() && focused->HasFocus() && focused->GetRoot() == this)
        m_focus = focused;
}

void XGRootWidget::ForgetSubtree(XGWidget* subtree) {
    ForEachInSubtree(subtree, [this](XGWidget* w) { UnregisterTick(w); });
    // An edit control left open over a widget outside the tree would later call into it, and
    // the widget may be deleted by then.
    if (m_port && InSubtree(m_port->GetTextEditWidget(), subtree))
        m_port->CancelTextEdit();
    DropFocusWithin(subtree, true);
    // These records are just cleared: no release, leave or drag-leave is sent to widgets on their
    // way out.
    if (InSubtree(m_capture, subtree))
        m_capture = nullptr;
    if (InSubtree(m_hover, subtree))
        m_hover = nullptr;
    if (InSubtree(m_dropTarget, subtree))
        m_dropTarget = nullptr;
}

// Compares addresses and clears records without calling the widget's methods, since it is being
// destroyed. Unlike ForgetSubtree it deals with this one widget and not with its children.
void XGRootWidget::ForgetDestroyedWidget(XGWidget* widget) {
    UnregisterTick(widget);
    if (m_port && m_port->GetTextEditWidget() == widget)
        m_port->CancelTextEdit();
    for (XGWidget** record : {&m_focus, &m_capture, &m_hover, &m_dropTarget}) {
        if (*record == widget)
            *record = nullptr;
    }
}

void XGRootWidget::DropFocusWithin(XGWidget* subtree, bool redraw) {
    if (XGWidget* focus = m_focus; InSubtree(focus, subtree)) {
        focus->SetFocus(false, redraw);
        // SetFocus may have run handlers that gave the focus to another widget; that newer record
        // must stay.
        if (m_focus == focus)
            m_focus = nullptr;
    }
}

std::int32_t XGRootWidget::PushModalExclusions(XGDrawContext& context,
                                               const XGWidget& widget) const {
    // Keeps a widget behind the pop-ups from painting over them. Widgets of the modal layer itself
    // get no exclusions. The caller learns how many rectangles were pushed, so that it can take
    // the same number off again: with two pop-ups of which one touches the widget, that is 1.
    if (!m_modalActive || &widget == m_modalLayer || m_modalLayer->IsAncestorOf(&widget))
        return 0;
    const XGRect target = widget.GetScreenFrame();
    std::int32_t pushed = 0;
    for (std::int32_t i = 0; i < m_modalLayer->GetChildCount(); ++i) {
        const XGRect popup = m_modalLayer->GetChildAt(i)->GetScreenFrame();
        if (XGRectsIntersect(popup, target)) {
            context.PushExcludeRect(popup);
            ++pushed;
        }
    }
    return pushed;
}
