/*
 * Implements the widget tree: ownership of children, geometry, state, values, notifications and
 * repainting. Frames are in the parent's coordinates, and later children lie above earlier ones,
 * which drawing, hit testing and tree order all follow. Value and focus changes call the widget's
 * receiver and then climb the parents; since a receiver may delete the widget, a Watch is checked
 * before members are used again. A redraw goes through the root to its window port, so a widget
 * outside a rooted tree changes state without painting.
 */
#include "xg/XGWidget.h"

#include <cstdio>

#include "xg/XGAccessibleEvents.h"
#include "xg/XGDrawContext.h"
#include "xg/XGImage.h"
#include "xg/XGRootWidget.h"
#include "xg/XGWindowPort.h"

namespace {

XGPoint Negate(const XGPoint& p) {
    return {-p.x, -p.y};
}

// Without an image the frame is one pixel wide and high by the right - left measure, so it is not
// empty.
XGRect FrameFromImage(const XGPoint& topLeft, const XGImage* image) {
    if (!image)
        return {topLeft.x, topLeft.y, topLeft.x + 1, topLeft.y + 1};
    return {topLeft.x, topLeft.y, topLeft.x + image->GetFrameWidth(),
            topLeft.y + image->GetFrameHeight()};
}

// Pre-order successor within the whole tree.
const XGWidget* NextPreorder(const XGWidget* w) {
    if (w->GetChildCount() > 0)
        return w->GetChildAt(0);
    // No children: climb until some ancestor, or the widget itself, has a next sibling. Running
    // out of parents means the last widget of the tree was reached.
    for (; w; w = w->GetParent()) {
        if (const XGWidget* next = w->GetNextSibling())
            return next;
    }
    return nullptr;
}

const XGWidget* PreviousPreorder(const XGWidget* w) {
    const XGWidget* p = w->GetPreviousSibling();
    if (!p)
        return w->GetParent();
    // The widget just before in pre-order is the last, deepest descendant of the previous sibling.
    while (p->GetChildCount() > 0)
        p = p->GetChildAt(p->GetChildCount() - 1);
    return p;
}

} // namespace

// Refers to the flag that the widget's destructor clears, so it can be asked after the widget is
// gone. A null widget gives a null flag.
XGWidget::Watch::Watch(const XGWidget* widget)
    : m_widget(const_cast<XGWidget*>(widget)), m_alive(widget ? widget->m_alive : nullptr) {}

XGWidget::XGWidget(std::uint32_t id, const XGRect& frame, XGColor background, XGImage* image)
    : m_image(image), m_background(background), m_id(id), m_frame(frame),
      m_alive(std::make_shared<bool>(true)) {}

XGWidget::XGWidget(std::uint32_t id, const XGPoint& topLeft, XGImage* image)
    : m_image(image), m_id(id), m_frame(FrameFromImage(topLeft, image)),
      m_alive(std::make_shared<bool>(true)) {}

// The order matters: the root is found through m_parent and told first, then the link and the
// children go, and the parent's array is corrected last.
XGWidget::~XGWidget() {
    XGAccessibleEvents::Report(this, XGAccessibleChange::kDestroyed);
    *m_alive = false;
    if (XGRootWidget* root = GetRoot())
        root->ForgetDestroyedWidget(this);
    // Clears the partner's pointer too, or its next SetValue would call into a destroyed widget.
    UnlinkPartner();
    DestroyChildren();
    // A widget deleted while still in its parent's array would otherwise be deleted twice.
    if (m_parent)
        m_parent->m_children.Remove(this);
}

void XGWidget::DestroyChildren() {
    // Each child leaves the array before it dies but keeps its parent pointer, so that its own
    // destructor still finds the root.
    while (!m_children.IsEmpty()) {
        // Takes the first child afresh each round, so the loop holds no index that a child's
        // destructor could make stale.
        auto* child = m_children.GetAs<XGWidget>(0);
        m_children.RemoveAt(0);
        delete child;
    }
}

// ---- Default virtual operations ----------------------------------------------------------------

void XGWidget::SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) {
    // Stores, notifies, redraws, then mirrors. Code 0 keeps this widget silent, but a linked
    // partner still reports its own change. A change that came from the partner is reported as an
    // ordinary value change.
    Watch self(this);
    if (StoreValue(value)) {
        if (notifyCode != 0)
            Notify(notifyCode == kXGNotifyLinkedValue ? kXGNotifyValueChanged : notifyCode, 0);
        if (!self.IsAlive())
            return;
        if (redraw)
            Redraw();
    }
    // Runs even when the value did not change, which brings a partner holding another value into
    // line.
    MirrorValue(notifyCode);
}

// Clamps before comparing: in the range 0 to 1, a 7 becomes 1 and returns false when the value is
// already 1. False means no notification and no redraw in SetValue.
bool XGWidget::StoreValue(std::int32_t value) {
    if (value < m_minimum)
        value = m_minimum;
    else if (value > m_maximum)
        value = m_maximum;
    if (value == m_value)
        return false;
    m_value = value;
    XGAccessibleEvents::Report(this, XGAccessibleChange::kValue);
    return true;
}

void XGWidget::MirrorValue(std::uint32_t notifyCode) {
    // Code 5 stops the echo: the partner does not forward back.
    if (m_linked && notifyCode != kXGNotifyLinkedValue)
        m_linked->SetValue(m_value, kXGNotifyLinkedValue, true);
}

// A plain widget paints nothing here, its background and image included; that is left to overrides
// of Draw.
void XGWidget::Draw(XGDrawContext&) {}
void XGWidget::DrawOverlay(XGDrawContext&) {}
void XGWidget::OnMouseDown(const XGPoint&, std::int32_t, std::uint8_t) {}
void XGWidget::OnMouseUp(bool, const XGPoint&, std::int32_t, std::uint8_t) {}
void XGWidget::OnDoubleClick(const XGPoint&, std::int32_t, std::uint8_t) {}
void XGWidget::OnMouseWheel(const XGPoint&, std::int32_t, std::uint8_t) {}
void XGWidget::OnMouseEnter(const XGPoint&, std::uint8_t) {}
void XGWidget::OnMouseMove(const XGPoint&, std::uint8_t) {}
void XGWidget::OnMouseLeave(const XGPoint&, std::uint8_t) {}
void XGWidget::OnMouseDrag(bool, const XGPoint&, const XGPoint&, std::uint8_t) {}
void XGWidget::OnKeyDown(std::uint32_t, std::uint8_t, bool) {}
void XGWidget::OnText(const char*, std::int32_t) {}
void XGWidget::OnKeyUp(std::uint32_t, std::uint8_t) {}
void XGWidget::OnTick(std::uint32_t) {}
void XGWidget::OnFocusChanged(bool) {}

// Passes a descendant's notification upwards. The sender stays the original widget, while each
// level's receiver gets the user value registered at that level.
void XGWidget::OnChildNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument) {
    Watch self(this);
    if (m_receiver)
        m_receiver->OnNotify(code, sender, argument, m_userValue);
    if (self.IsAlive() && m_parent)
        m_parent->OnChildNotify(code, sender, argument);
}

std::uint8_t XGWidget::OnDragOver(bool, const XGPoint&, std::uint8_t, XGDragData*, std::uint32_t,
                                  std::uint8_t) {
    return 0;
}

void XGWidget::OnDragLeave(XGDragData*, std::uint32_t) {}

bool XGWidget::OnDrop(const XGPoint&, std::uint8_t, XGDragData*, std::uint32_t) {
    return false;
}

void XGWidget::OnModalDismiss() {}

// ---- Identity and tree -------------------------------------------------------------------------

XGWidget* XGWidget::FindChildByID(std::uint32_t id, bool recursive) const {
    // Searches depth first: a match inside an earlier child wins over a later direct child. The
    // widget itself is not tested.
    for (std::int32_t i = 0; i < m_children.GetCount(); ++i) {
        auto* child = m_children.GetAs<XGWidget>(i);
        if (child->m_id == id)
            return child;
        if (recursive) {
            if (XGWidget* found = child->FindChildByID(id, true))
                return found;
        }
    }
    return nullptr;
}

// A detached widget is its own top ancestor.
XGWidget* XGWidget::GetTopAncestor() const {
    const XGWidget* w = this;
    while (w->m_parent)
        w = w->m_parent;
    return const_cast<XGWidget*>(w);
}

XGRootWidget* XGWidget::GetRoot() const {
    XGWidget* top = GetTopAncestor();
    // Both tests guard the downcast below, because an ordinary widget may be the top of a detached
    // tree or carry the root's id. Callers must expect null.
    if (top->m_id != kXGRootID || !top->m_isRootWidget)
        return nullptr;
    return static_cast<XGRootWidget*>(top);
}

// Strict: a widget is not its own ancestor, which is why AddChild tests that case separately.
bool XGWidget::IsAncestorOf(const XGWidget* widget) const {
    if (!widget)
        return false;
    for (const XGWidget* w = widget->m_parent; w; w = w->m_parent) {
        if (w == this)
            return true;
    }
    return false;
}

// Null outside the array, which GetNextSibling relies on when it asks for the index after the last
// child.
XGWidget* XGWidget::GetChildAt(std::int32_t index) const {
    if (index < 0 || index >= m_children.GetCount())
        return nullptr;
    return m_children.GetAs<XGWidget>(index);
}

std::int32_t XGWidget::IndexOfChild(const XGWidget* widget) const {
    return widget ? m_children.IndexOf(widget) : -1;
}

XGWidget* XGWidget::GetNextSibling() const {
    return m_parent ? m_parent->GetChildAt(m_parent->IndexOfChild(this) + 1) : nullptr;
}

XGWidget* XGWidget::GetPreviousSibling() const {
    if (!m_parent)
        return nullptr;
    const std::int32_t index = m_parent->IndexOfChild(this);
    return index > 0 ? m_parent->GetChildAt(index - 1) : nullptr;
}

void XGWidget::AddChild(XGWidget* child, bool redraw) {
    // Refuse what would make a cycle or give a widget two owners' arrays.
    if (!child || child == this || child->IsAncestorOf(this) || child->m_parent == this)
        return;
    // Leaves the old parent first, so the widget is never in two arrays, which would both delete
    // it.
    if (child->m_parent)
        child->m_parent->RemoveChild(child, redraw);
    // Appending makes the child the topmost of its siblings.
    m_children.Append(child);
    child->m_parent = this;
    // The parent pointer must be set by now: GetRoot starts from this widget, but the subtree is
    // registered as part of the tree.
    if (XGRootWidget* root = GetRoot())
        root->RegisterSubtree(child);
    XGAccessibleEvents::Report(this, XGAccessibleChange::kChildren);
    if (redraw)
        child->Redraw();
}

// Detaches without deleting: afterwards no parent owns the child, so the caller must delete it or
// add it elsewhere.
bool XGWidget::RemoveChild(XGWidget* child, bool redraw) {
    if (IndexOfChild(child) < 0)
        return false;
    // Done while the child is still attached, so that the root can reach it through the tree.
    if (XGRootWidget* root = GetRoot())
        root->ForgetSubtree(child);
    // Dropping the focus above notifies receivers, which may have rearranged the tree.
    const std::int32_t index = IndexOfChild(child);
    if (index < 0)
        return false;
    const XGRect vacated = child->m_frame;
    m_children.RemoveAt(index);
    child->m_parent = nullptr;
    XGAccessibleEvents::Report(this, XGAccessibleChange::kChildren);
    // The detached child cannot draw any more: repaint the area it covered instead.
    if (redraw)
        RedrawRect(vacated);
    return true;
}

// ---- Geometry ----------------------------------------------------------------------------------

XGPoint XGWidget::GetAbsoluteOrigin() const {
    // Adds up the origins to the top: a widget at 5 in a panel at 100, in a root at 0, starts at
    // 105.
    XGPoint origin;
    for (const XGWidget* w = this; w; w = w->m_parent)
        origin = XGOffsetPoint(origin, w->GetOrigin());
    return origin;
}

// The frame is already relative to the parent, so the parent's origin is added, not the widget's
// own.
XGRect XGWidget::GetScreenFrame() const {
    return m_parent ? XGOffsetRect(m_frame, m_parent->GetAbsoluteOrigin()) : m_frame;
}

void XGWidget::SetFrame(const XGRect& rect, bool redraw) {
    // Growing in place needs no repaint of what lay behind the old frame.
    if (XGIntersectRect(m_frame, rect) == m_frame) {
        m_frame = rect;
        if (redraw)
            Redraw();
        return;
    }
    ChangeFrame(rect, redraw);
}

void XGWidget::MoveTo(const XGPoint& topLeft, bool redraw) {
    // Shifts all four edges by the same amount, so the size stays: from left 10 to 25, right moves
    // by 15 too.
    ChangeFrame(XGOffsetRect(m_frame, topLeft.x - m_frame.left, topLeft.y - m_frame.top), redraw);
}

// Hides the widget at its old place, changes the frame and shows it at the new one. The old frame
// must stay in force for the first redraw, which covers the area being left. A focused widget
// loses the focus and does not get it back here.
void XGWidget::ChangeFrame(const XGRect& rect, bool redraw) {
    Watch self(this);
    const bool wasVisible = m_visible;
    if (wasVisible) {
        // Set directly, not through SetVisible, so that a move is not reported as a state change.
        m_visible = false;
        if (redraw)
            Redraw(); // paints what lies behind the old frame
    }
    if (m_focused)
        SetFocus(false, redraw);
    // Losing the focus called receivers, which may have deleted the widget.
    if (!self.IsAlive())
        return;
    m_frame = rect;
    if (wasVisible) {
        m_visible = true;
        if (redraw)
            Redraw();
    }
}

void XGWidget::FitToChildren(bool redraw) {
    // The empty box starts at 0,0, so that point always belongs to the result: a single child at
    // {10,10,50,30} gives {0,0,50,30}.
    XGRect box;
    for (std::int32_t i = 0; i < m_children.GetCount(); ++i)
        box = XGUnionRect(box, m_children.GetAs<XGWidget>(i)->m_frame);
    SetFrame(box, redraw);
}

// ---- Hit testing and focus navigation ----------------------------------------------------------

bool XGWidget::Accepts(std::uint32_t kind) const {
    // A disabled widget still accepts the mouse; only the kinds in the table below require it to
    // be enabled.
    if ((kind & kXGAcceptMouse) && (HasFlags(kXGFlagMouseTransparent) || !IsVisible()))
        return false;
    const std::pair<std::uint32_t, std::uint32_t> flagged[] = {
        {kXGAcceptFocus, kXGFlagFocusable},
        {kXGAcceptDrop, kXGFlagDropTarget},
        {kXGAcceptWheel, kXGFlagAcceptsWheel},
    };
    // When kind combines several bits, each one asked for must be met.
    for (const auto& [acceptBit, flag] : flagged) {
        if ((kind & acceptBit) && (!HasFlags(flag) || !IsEnabled() || !IsVisible()))
            return false;
    }
    return true;
}

XGWidget* XGWidget::HitTest(const XGPoint& point, std::uint32_t kind) {
    // A hidden widget hides its whole subtree, so one check covers every child's parent chain.
    const bool chainVisible = IsVisible();
    // From last to first, the reverse of drawing, so the topmost child wins. Both edges count as
    // inside, so a point on a shared edge also goes to the later child.
    for (std::int32_t i = m_children.GetCount() - 1; i >= 0; --i) {
        auto* child = m_children.GetAs<XGWidget>(i);
        if (!chainVisible || !child->m_visible || !XGRectContainsPoint(child->m_frame, point))
            continue;
        // The child expects its own coordinates: point 30,20 in a child at 10,15 becomes 20,5.
        const XGPoint local{point.x - child->m_frame.left, point.y - child->m_frame.top};
        if (XGWidget* hit = child->HitTest(local, kind))
            return hit;
    }
    // A child that refuses lets the search go on to the siblings below it, and finally to this
    // widget. The point is not checked against this widget's own frame; the caller has to do that.
    return Accepts(kind) ? this : nullptr;
}

// Starts after this widget, enters its children first and then leaves its subtree. It does not
// wrap: null means the end of the tree.
XGWidget* XGWidget::NextInTree(std::uint32_t kind) const {
    for (const XGWidget* w = NextPreorder(this); w; w = NextPreorder(w)) {
        if (w->Accepts(kind))
            return const_cast<XGWidget*>(w);
    }
    return nullptr;
}

XGWidget* XGWidget::PreviousInTree(std::uint32_t kind) const {
    for (const XGWidget* w = PreviousPreorder(this); w; w = PreviousPreorder(w)) {
        if (w->Accepts(kind))
            return const_cast<XGWidget*>(w);
    }
    return nullptr;
}

// ---- State -------------------------------------------------------------------------------------

void XGWidget::SetEnabled(bool enabled, bool redraw) {
    ChangeShownState(m_enabled, enabled, redraw);
}

void XGWidget::SetVisible(bool visible, bool redraw) {
    ChangeShownState(m_visible, visible, redraw);
}

// Enabled or visible: a change is told to assistive technology, and a subtree turned off gives
// up the keyboard focus (it must not keep receiving keys through a focused descendant).
void XGWidget::ChangeShownState(bool& state, bool on, bool redraw) {
    const bool changed = state != on;
    // Written through the reference, so the report below and the redraw already see the new state.
    state = on;
    if (changed)
        XGAccessibleEvents::Report(this, XGAccessibleChange::kStates);
    Watch self(this);
    // Runs even when the state was already off. The focus may sit on this widget or on a
    // descendant, and the root finds the latter.
    if (!on) {
        if (m_focused)
            SetFocus(false, redraw);
        else if (XGRootWidget* root = GetRoot())
            root->DropFocusWithin(this, redraw);
    }
    // After hiding, this redraw paints what lies behind, since the widget itself no longer draws.
    if (self.IsAlive() && changed && redraw)
        Redraw();
}

// Combines the widget's own flag with those of all ancestors. Disabling a parent thus disables its
// subtree while the children keep their own flags, which count again once the parent is enabled.
bool XGWidget::IsEnabled() const {
    for (const XGWidget* w = this; w; w = w->m_parent) {
        if (!w->m_enabled)
            return false;
    }
    return true;
}

// Follows the parents in the same way, so a shown widget in a hidden panel is not visible.
bool XGWidget::IsVisible() const {
    for (const XGWidget* w = this; w; w = w->m_parent) {
        if (!w->m_visible)
            return false;
    }
    return true;
}

void XGWidget::SetFocus(bool focused, bool redraw) {
    // The second test keeps repeated calls from notifying twice.
    if (!HasFlags(kXGFlagFocusable) || m_focused == focused)
        return;
    // Stored before the redraw and the calls below, so that they all see the new focus. No other
    // widget's focus is cleared here.
    m_focused = focused;
    if (redraw)
        Redraw();
    Watch self(this);
    OnFocusChanged(focused);
    if (self.IsAlive())
        Notify(kXGNotifyFocus, 0);
    if (self.IsAlive())
        XGAccessibleEvents::Report(this, XGAccessibleChange::kFocus);
}

void XGWidget::SetFlags(std::uint32_t mask, bool on) {
    if (on)
        m_flags |= mask;
    else
        m_flags &= ~mask;
    // Other flags need nothing more. The tick flag must also reach the root's list; a detached
    // widget has no root, so only its bit changes here.
    if (!(mask & kXGFlagWantsTicks))
        return;
    if (XGRootWidget* root = GetRoot()) {
        if (on)
            root->RegisterTick(this);
        else
            root->UnregisterTick(this);
    }
}

void XGWidget::SetBackgroundColor(XGColor colour, bool redraw) {
    m_background = colour;
    if (redraw)
        Redraw();
}

void XGWidget::SetForegroundColor(XGColor colour, bool redraw) {
    m_foreground = colour;
    if (redraw)
        Redraw();
}

void XGWidget::SetImage(XGImage* image, bool redraw) {
    // The frame keeps its size, even when the new picture has another one.
    m_image = XGImageRef(image);
    if (redraw)
        Redraw();
}

// Decides whether redraws may skip what lies behind. Translucent content overrules an opaque image
// or background, because blending over the previous picture would show both.
bool XGWidget::IsOpaque() const {
    if (m_translucentContent)
        return false;
    return (m_image && m_image->IsOpaque()) || m_background.alpha == 255;
}

void XGWidget::SetCursor(bool pressed, std::uint32_t kind) {
    (pressed ? m_pressedCursor : m_cursor) = kind;
}

std::uint32_t XGWidget::GetCursor(bool pressed) const {
    return pressed ? m_pressedCursor : m_cursor;
}

// ---- Value -------------------------------------------------------------------------------------

void XGWidget::SetValueNotify(std::int32_t value, bool redraw, bool committed) {
    SetValue(value, committed ? kXGNotifyCommitted : kXGNotifyValueChanged, redraw);
}

void XGWidget::SetRange(std::int32_t minimum, std::int32_t maximum, bool redraw) {
    m_minimum = minimum;
    m_maximum = maximum;
    // Sets the current value again to clamp it: a 5 in the new range 0 to 3 becomes 3 and is
    // notified. The call is virtual, so within a constructor it reaches the override of the class
    // under construction.
    SetValue(m_value, kXGNotifyValueChanged, redraw);
}

void XGWidget::UnlinkPartner() {
    if (m_linked) {
        // The partner's side goes first, while m_linked still leads to it.
        m_linked->m_linked = nullptr;
        m_linked = nullptr;
    }
}

void XGWidget::SetLinked(XGWidget* partner) {
    // Also covers clearing a link that does not exist, as both pointers are then null.
    if (partner == m_linked || partner == this)
        return;
    UnlinkPartner();
    if (!partner)
        return;
    // Links are strictly in pairs, so the new partner gives up its old one. The values are not
    // matched here but at the next SetValue on either side.
    partner->UnlinkPartner();
    m_linked = partner;
    partner->m_linked = this;
}

// The buffer must hold kXGFormatBufferSize characters. Without a formatter a value of 5 gives
// "5.000000".
void XGWidget::FormatValue(char* buffer, bool forDisplay) const {
    if (!buffer)
        return;
    if (m_formatter) {
        m_formatter(static_cast<float>(m_value), forDisplay, buffer);
        buffer[kXGFormatBufferSize - 1] = '\0'; // a formatter that fills the buffer stays bounded
        return;
    }
    std::snprintf(buffer, kXGFormatBufferSize, "%f", static_cast<double>(m_value));
}

// ---- Accessibility -----------------------------------------------------------------------------

namespace {

// Creates the record on first use, so widgets without accessible data do not carry one.
XGAccessibleInfo& InfoOf(std::unique_ptr<XGAccessibleInfo>& info) {
    if (!info)
        info = std::make_unique<XGAccessibleInfo>();
    return *info;
}

} // namespace

void XGWidget::SetAccessibleRole(XGAccessibleRole role) {
    XGAccessibleInfo& info = InfoOf(m_accessible);
    info.hasRole = true;
    info.role = role;
}

void XGWidget::SetAccessibleName(const char* name) {
    // Null becomes an empty text, because a std::string must not be assigned from a null pointer.
    InfoOf(m_accessible).name = name ? name : "";
    XGAccessibleEvents::Report(this, XGAccessibleChange::kName);
}

void XGWidget::SetAccessibleDescription(const char* description) {
    InfoOf(m_accessible).description = description ? description : "";
    XGAccessibleEvents::Report(this, XGAccessibleChange::kName);
}

void XGWidget::SetTooltip(const char* text) {
    InfoOf(m_accessible).tooltip = text ? text : "";
    XGAccessibleEvents::Report(this, XGAccessibleChange::kName);
}

const std::string& XGWidget::GetTooltip() const {
    // Static, so the returned reference stays valid, and reading a tooltip does not create the
    // record.
    static const std::string kNone;
    return m_accessible ? m_accessible->tooltip : kNone;
}

void XGWidget::SetAccessibleLabels(std::initializer_list<const XGWidget*> labels) {
    XGAccessibleInfo& info = InfoOf(m_accessible);
    // The new list replaces the old one; it is not added to it.
    info.labels.clear();
    for (const XGWidget* label : labels)
        info.labels.emplace_back(label);
}

void XGWidget::SetAccessibleSelected(bool selected) {
    XGAccessibleInfo& info = InfoOf(m_accessible);
    if (info.selected == selected)
        return;
    info.selected = selected;
    XGAccessibleEvents::Report(this, XGAccessibleChange::kStates);
}

// ---- Notifications -----------------------------------------------------------------------------

void XGWidget::SetReceiver(INotifyReceiver* receiver, std::uint32_t userValue) {
    m_receiver = receiver;
    m_userValue = userValue;
}

// Tells the widget's own receiver first and then the parent, whose OnChildNotify carries it on.
// For a button in a panel, the button's receiver hears of it before the panel's.
void XGWidget::Notify(std::uint32_t code, std::int32_t argument) {
    Watch self(this);
    if (m_receiver)
        m_receiver->OnNotify(code, this, argument, m_userValue);
    if (self.IsAlive() && m_parent)
        m_parent->OnChildNotify(code, this, argument);
}

// ---- Drawing -----------------------------------------------------------------------------------

void XGWidget::Redraw() {
    RedrawClipped(nullptr);
}

void XGWidget::RedrawRect(const XGRect& rect) {
    RedrawClipped(&rect);
}

// Repaints this widget, or the part of it in limit, in three layers: what shows through from
// behind, the widget with its subtree, and the siblings that cover it. The limit is in local
// coordinates, the presented rectangle in those of the window.
void XGWidget::RedrawClipped(const XGRect* limit) {
    XGRootWidget* root = GetRoot();
    XGWindowPort* port = root ? root->GetWindowPort() : nullptr;
    if (!port)
        return;
    const XGPoint absolute = GetAbsoluteOrigin();
    XGRect presented = GetScreenFrame();
    if (limit)
        presented = XGIntersectRect(presented, XGOffsetRect(*limit, absolute));
    if (XGDrawContext* context = port->BeginDraw()) {
        const std::int32_t exclusions = root->PushModalExclusions(*context, *this);
        context->SetOrigin(absolute);
        XGRect clip = GetLocalBounds();
        // The parent's bounds are moved into local coordinates. For a child at 80 in a parent 100
        // wide they run from -80 to 20, so nothing right of 20 is drawn.
        if (m_parent)
            clip = XGIntersectRect(clip,
                                   XGOffsetRect(m_parent->GetLocalBounds(), Negate(GetOrigin())));
        if (limit)
            clip = XGIntersectRect(clip, *limit);
        context->PushClipRect(clip);
        // A hidden widget needs the background as well, to erase it. The parent's IsVisible covers
        // all its ancestors, so DrawBehind does not test them again.
        if (!(IsOpaque() && IsVisible()) && m_parent && m_parent->IsVisible()) {
            // DrawBehind expects the parent's coordinates; the origin is moved back afterwards for
            // DrawTree.
            context->OffsetOrigin(Negate(GetOrigin()));
            m_parent->DrawBehind(*context, this);
            context->OffsetOrigin(GetOrigin());
        }
        DrawTree(*context, true);
        context->PopClip();
        // Each pushed exclusion must be popped, or it would go on clipping later drawing.
        for (std::int32_t i = 0; i < exclusions; ++i)
            context->PopClip();
    }
    // Reached even when BeginDraw gave no context, and always before Present.
    port->EndDraw();
    port->Present(&presented);
}

void XGWidget::DrawTree(XGDrawContext& context, bool drawSiblingsAbove) {
    // Stays in force for the children, the overlay and the siblings above, so that none of them
    // paints outside this widget.
    context.PushClipRect(GetLocalBounds());
    if (IsVisible()) {
        Draw(context);
        for (std::int32_t i = 0; i < m_children.GetCount(); ++i) {
            auto* child = m_children.GetAs<XGWidget>(i);
            context.OffsetOrigin(child->GetOrigin());
            // False, because this loop draws the later children itself; asking for siblings above
            // would draw them twice.
            child->DrawTree(context, false);
            context.OffsetOrigin(Negate(child->GetOrigin()));
        }
        DrawOverlay(context);
    }
    // Outside the visibility test: when a hidden widget is erased, the siblings above it must
    // still be restored over the background.
    if (drawSiblingsAbove && m_parent)
        DrawSiblingsAbove(context);
    context.PopClip();
}

void XGWidget::DrawSiblingsAbove(XGDrawContext& context) {
    context.OffsetOrigin(Negate(GetOrigin()));
    const XGPtrArray& siblings = m_parent->m_children;
    for (std::int32_t i = siblings.IndexOf(this) + 1; i < siblings.GetCount(); ++i) {
        auto* sibling = siblings.GetAs<XGWidget>(i);
        // Frames that only share an edge are skipped: right 10 against left 10 overlaps by 0.
        if (!XGRectsIntersect(sibling->m_frame, m_frame))
            continue;
        context.OffsetOrigin(sibling->GetOrigin());
        sibling->DrawTree(context, false);
        context.OffsetOrigin(Negate(sibling->GetOrigin()));
    }
    // Undoes the shift to the parent's coordinates, since the caller goes on in this widget's own.
    context.OffsetOrigin(GetOrigin());
}

void XGWidget::DrawBehind(XGDrawContext& context, const XGWidget* child) {
    // Climbs until an opaque ancestor or the top, then paints on the way back down, so the
    // farthest layer comes first. The clip set by the redraw keeps all of it within the widget
    // being repainted.
    if (!IsOpaque() && m_parent) {
        context.OffsetOrigin(Negate(GetOrigin()));
        m_parent->DrawBehind(context, this);
        context.OffsetOrigin(GetOrigin());
    }
    Draw(context);
    for (std::int32_t i = 0; i < m_children.GetCount(); ++i) {
        auto* sibling = m_children.GetAs<XGWidget>(i);
        // Children from here on lie above and are painted later, by DrawSiblingsAbove.
        if (sibling == child)
            break;
        if (!XGRectsIntersect(sibling->m_frame, child->m_frame))
            continue;
        context.OffsetOrigin(sibling->GetOrigin());
        sibling->DrawTree(context, false);
        context.OffsetOrigin(Negate(sibling->GetOrigin()));
    }
    DrawOverlay(context);
}
