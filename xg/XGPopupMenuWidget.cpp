/*
 * Runs a popup menu with nested sub-menus, from placing it in the window to reporting the choice.
 * Items are added and cleared while the menu is closed; Open then fits the frame to the window and
 * adds a scroll bar when rows are left over. Mouse and keys move m_hover, which drawing and
 * choosing both read. Sub-menus are owned by their items and linked by m_parentMenu and
 * m_openSubMenu, and a choice is recorded in the topmost menu, which closes the chain and then
 * notifies. Steps that can run foreign handlers are followed by a Watch check, since the menu may
 * be gone afterwards.
 */
#include "xg/XGPopupMenuWidget.h"

#include <algorithm>
#include <limits>

#include "xg/XGAccessibleEvents.h"
#include "xg/XGArrow.h"
#include "xg/XGDrawContext.h"
#include "xg/XGModalLayer.h"
#include "xg/XGRootWidget.h"
#include "xg/XGScrollThumb.h"
#include "xg/XGScrollWidget.h"

namespace {

constexpr std::int32_t kMarkIndent = 12;
constexpr std::int32_t kSubMenuArrowRoom = 12;

XGColor Opaque(XGColor colour) {
    colour.alpha = 255;
    return colour;
}

bool GrowsDown(std::int32_t direction) {
    return direction == kXGPopupBelowRight || direction == kXGPopupBelowLeft;
}

bool GrowsRight(std::int32_t direction) {
    return direction == kXGPopupBelowRight || direction == kXGPopupAboveRight;
}

// Relies on how the direction constants are numbered: bit 1 selects left or right and bit 0 above
// or below, so flipping one bit leaves the other axis alone.
std::int32_t MirrorHorizontally(std::int32_t direction) {
    return direction ^ 2; // 0 <-> 2, 1 <-> 3
}

std::int32_t MirrorVertically(std::int32_t direction) {
    return direction ^ 1; // 0 <-> 1, 2 <-> 3
}

// The point becomes the corner the menu grows away from. For p (100, 50), w 80 and h 40, growing
// left and up gives {20, 10, 100, 50}.
XGRect PlaceBeside(const XGPoint& p, std::int32_t direction, std::int32_t w, std::int32_t h) {
    const std::int32_t left = GrowsRight(direction) ? p.x : p.x - w;
    const std::int32_t top = GrowsDown(direction) ? p.y : p.y - h;
    return {left, top, left + w, top + h};
}

// Slides r sideways into the window; a menu wider than the window is narrowed to it.
XGRect FitHorizontally(XGRect r, const XGRect& window) {
    if (XGRectWidth(r) > XGRectWidth(window))
        return {window.left, r.top, window.right, r.bottom};
    // With a window from 0 to 200, a menu at 150 to 230 moves by -30 to 120 to 200. It is no wider
    // than the window here, so this shift cannot push it out on the left.
    if (r.right > window.right)
        r = XGOffsetRect(r, window.right - r.right, 0);
    if (r.left < window.left)
        r = XGOffsetRect(r, window.left - r.left, 0);
    return r;
}

} // namespace

// The item height is raised to at least 1 because the row calculations divide by it. The frame
// height of 1 is provisional; Open sets the real frame. By default the highlight swaps the text
// and background colours.
XGPopupMenuWidget::XGPopupMenuWidget(std::uint32_t id, std::int32_t width,
                                     std::int32_t maximumHeight, std::int32_t itemHeight,
                                     const XGFontDesc& font, std::uint32_t pixelSize,
                                     XGColor textColour, XGColor background)
    : XGPanelWidget(id, XGRect{0, 0, std::max(width, 1), 1}, Opaque(background), nullptr),
      m_width(std::max(width, 1)), m_maximumHeight(maximumHeight),
      m_itemHeight(std::max(itemHeight, 1)), m_lineColour(textColour),
      m_highlightTextColour(Opaque(background)), m_highlightColour(textColour),
      m_textColour(textColour), m_style(this, nullptr, font, pixelSize, textColour) {
    m_style.SetAlignment(kXGAlignMiddle, false);
    m_style.SetTextOffset(2, 0, false);
    SetFlags(kXGFlagFocusable | kXGFlagAcceptsWheel, true);
    SetVisible(false, false);
    SetRange(-1, -1, false);
}

XGPopupMenuWidget::~XGPopupMenuWidget() {
    // The scroll bar is a child and goes with the children; sub-menus go with the items, each
    // leaving the modal layer as it is destroyed.
    m_scroll = nullptr;
    // The sub-menu belongs to its item, so the pointer is dropped here, not deleted.
    m_openSubMenu = nullptr;
    DestroyChildren();
}

// ---- Items -------------------------------------------------------------------------------------

XGMenuItem* XGPopupMenuWidget::AddItem(const char* text, std::int32_t position, std::int32_t id,
                                       std::int32_t secondValue, std::uint32_t flags,
                                       std::uint32_t userValue) {
    // Refused while open, since the frame, scroll range and hover index were set for the present
    // items.
    if (m_open)
        return nullptr;
    auto item = std::make_unique<XGMenuItem>();
    item->SetText(text);
    item->id = id;
    item->secondValue = secondValue;
    item->flags = flags;
    item->userValue = userValue;
    if (flags & kXGMenuItemSubMenu) {
        // The sub-menu starts with copies of this menu's settings. Its constructor derives the
        // line and highlight colours from the text colour, so the ones in use here are passed on
        // separately below.
        item->subMenu = std::make_unique<XGPopupMenuWidget>(
            GetID(), m_width, m_maximumHeight, m_itemHeight, m_style.GetFont(),
            m_style.GetPixelSize(), m_textColour, GetBackgroundColor());
        XGPopupMenuWidget& sub = *item->subMenu;
        sub.m_parentMenu = this;
        sub.m_minimumVisible = m_minimumVisible;
        sub.SetColors(m_lineColour, GetBackgroundColor());
        sub.SetHighlightColors(m_highlightTextColour, m_highlightColour);
    }
    // Taken before the move empties item. The pointer survives later insertions, because the
    // vector holds pointers and not the items themselves, and ends with ClearItems or the menu.
    XGMenuItem* added = item.get();
    const auto count = static_cast<std::int32_t>(m_items.size());
    // With 3 items, position 1 inserts before the second, while -1 or 3 appends.
    const auto at = position < 0 || position >= count ? m_items.end() : m_items.begin() + position;
    m_items.insert(at, std::move(item));
    SetRange(-1, GetItemCount() - 1, false);
    XGAccessibleEvents::Report(this, XGAccessibleChange::kChildren);
    return added;
}

bool XGPopupMenuWidget::ClearItems() {
    if (m_open)
        return false;
    // Reported before the items are destroyed, while they can still be read.
    XGAccessibleEvents::Report(this, XGAccessibleChange::kMenuItemsClearing);
    m_items.clear();
    SetRange(-1, -1, false);
    return true;
}

// Returns null while the menu is open, even for an id that exists. LookUp does the search without
// that test, so sub-menus are searched whatever their own state.
XGMenuItem* XGPopupMenuWidget::FindItem(std::int32_t id, bool recursive) const {
    return m_open ? nullptr : LookUp(id, recursive);
}

XGMenuItem* XGPopupMenuWidget::LookUp(std::int32_t id, bool recursive) const {
    for (const auto& item : m_items) {
        if (item->id == id)
            return item.get();
        // Depth first: a match inside this item's sub-menu wins over a later item of this menu
        // with the same id.
        if (recursive && item->subMenu) {
            if (XGMenuItem* found = item->subMenu->LookUp(id, true))
                return found;
        }
    }
    return nullptr;
}

XGMenuItem* XGPopupMenuWidget::GetItemAt(std::int32_t index) const {
    // Accepting -1 lets callers pass m_hover or the result of ItemIndexAt without testing it
    // first.
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
}

std::int32_t XGPopupMenuWidget::IndexOfItem(const XGMenuItem* item) const {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == item)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

// ---- Settings ----------------------------------------------------------------------------------

bool XGPopupMenuWidget::SetMinimumVisible(std::int32_t count) {
    if (m_open)
        return false;
    // AddItem copies this count into a new sub-menu; those that already exist keep theirs.
    m_minimumVisible = count;
    return true;
}

// Sub-menus keep looking like their menu when its settings change after they were made.
template <class Apply> void XGPopupMenuWidget::ForEachSubMenu(const Apply& apply) {
    for (const auto& item : m_items) {
        if (item->subMenu)
            apply(*item->subMenu);
    }
}

void XGPopupMenuWidget::SetColors(XGColor lineColour, XGColor background) {
    m_lineColour = lineColour;
    SetBackgroundColor(Opaque(background), false);
    // The call recurses through SetColors, so menus nested at deeper levels change too.
    ForEachSubMenu([&](XGPopupMenuWidget& sub) { sub.SetColors(lineColour, background); });
}

void XGPopupMenuWidget::SetHighlightColors(XGColor textColour, XGColor highlightColour) {
    m_highlightTextColour = textColour;
    m_highlightColour = highlightColour;
    ForEachSubMenu(
        [&](XGPopupMenuWidget& sub) { sub.SetHighlightColors(textColour, highlightColour); });
}

void XGPopupMenuWidget::SetTextColor(XGColor colour) {
    // m_style needs no update here, because DrawItem gives it a colour for each row.
    m_textColour = colour;
    ForEachSubMenu([&](XGPopupMenuWidget& sub) { sub.SetTextColor(colour); });
}

void XGPopupMenuWidget::SetFont(const XGFontDesc& font, std::uint32_t pixelSize) {
    m_style.SetFont(font, pixelSize, false);
    ForEachSubMenu([&](XGPopupMenuWidget& sub) { sub.SetFont(font, pixelSize); });
}

// ---- Geometry ----------------------------------------------------------------------------------

XGRect XGPopupMenuWidget::WindowBounds() const {
    // A menu not yet attached to a window is measured against the root of its modal layer.
    if (const XGRootWidget* root = GetRoot())
        return root->GetLocalBounds();
    if (m_modalLayer)
        if (const XGRootWidget* root = m_modalLayer->GetRoot())
            return root->GetLocalBounds();
    // With no root the bounds are practically unlimited. A quarter of the largest value keeps the
    // width, 1073741822, within 32 bits.
    constexpr std::int32_t far = std::numeric_limits<std::int32_t>::max() / 4;
    return {-far, -far, far, far};
}

std::int32_t XGPopupMenuWidget::ItemAreaWidth() const {
    return XGRectWidth(GetFrame()) - (m_scroll ? kScrollBarWidth : 0);
}

std::int32_t XGPopupMenuWidget::GetFirstVisible() const {
    // The scroll bar's value is the index of the top row and the sole record of the scroll
    // position, so without a bar the list starts at item 0.
    return m_scroll ? m_scroll->GetValue() : 0;
}

std::int32_t XGPopupMenuWidget::GetVisibleRows() const {
    // Counts whole rows: a height of 110 with rows of 20 gives 5.
    return XGRectHeight(GetFrame()) / m_itemHeight;
}

XGRect XGPopupMenuWidget::GetItemRect(std::int32_t index) const {
    // With first visible item 4 and rows of 20, item 6 has its top at 40. Items scrolled off above
    // get a negative top.
    const std::int32_t top = (index - GetFirstVisible()) * m_itemHeight;
    return {0, top, ItemAreaWidth(), top + m_itemHeight};
}

std::int32_t XGPopupMenuWidget::ItemIndexAt(const XGPoint& point) const {
    // A negative y must be refused before the division, which rounds towards zero and would turn
    // -5 / 20 into row 0.
    if (point.x < 0 || point.x >= ItemAreaWidth() || point.y < 0)
        return -1;
    const std::int32_t row = point.y / m_itemHeight;
    if (row >= GetVisibleRows())
        return -1;
    // With first visible item 4 and rows of 20, y 45 lies in row 2 and gives item 6.
    const std::int32_t index = GetFirstVisible() + row;
    return index < GetItemCount() ? index : -1;
}

// ---- Opening and closing -----------------------------------------------------------------------

void XGPopupMenuWidget::ComputeItemFlags() {
    // One marked item or one sub-menu is enough to reserve room in all rows, which keeps their
    // texts aligned.
    m_hasSubMenus = m_hasMarkedItems = false;
    for (const auto& item : m_items) {
        m_hasSubMenus |= item->subMenu != nullptr;
        m_hasMarkedItems |= item->HasFlags(kXGMenuItemMarked);
    }
}

// Places the menu and may call itself again with a mirrored direction. Each such call switches off
// the flip it has just used, so there are at most two, and a menu that fits on neither side is
// slid or cut to the window instead of flipping back and forth.
void XGPopupMenuWidget::Open(const XGPoint& point, std::int32_t direction, bool flipHorizontally,
                             std::int32_t xOffsetForFlip, bool flipVertically) {
    direction &= 3;
    ComputeItemFlags();
    m_open = true;
    // The choice is kept in the topmost menu, so opening a sub-menu leaves it alone.
    if (!m_parentMenu)
        m_chosenID = -1;
    // The parent test also keeps the mirrored calls below from adding the menu a second time.
    if (m_modalLayer && GetParent() != m_modalLayer)
        m_modalLayer->AddChild(this, false);
    RemoveScrollBar();

    const XGRect window = WindowBounds();
    const std::int32_t count = GetItemCount();
    // Multiplied in 64 bits, as many tall items could exceed 32. For example, 30 items of 20 make
    // 600, which a maximum of 300 cuts to 300.
    std::int64_t height = static_cast<std::int64_t>(m_itemHeight) * count;
    if (m_maximumHeight > 0)
        height = std::min<std::int64_t>(height, m_maximumHeight);
    height = std::min<std::int64_t>(height, XGRectHeight(window));
    XGRect r = PlaceBeside(point, direction, m_width, static_cast<std::int32_t>(height));

    // Only the side the menu grows towards is tested; FitHorizontally deals with the other one.
    const bool leaves = GrowsRight(direction) ? r.right > window.right : r.left < window.left;
    if (leaves && flipHorizontally) {
        Open({point.x + xOffsetForFlip, point.y}, MirrorHorizontally(direction), false,
             xOffsetForFlip, flipVertically);
        return;
    }
    r = FitHorizontally(r, window);
    r.top = std::max(r.top, window.top);
    r.bottom = std::min(r.bottom, window.bottom);

    // The height can be negative after clipping when the point lies outside the window, hence the
    // lower limit of 0.
    std::int32_t visible = std::max(0, XGRectHeight(r)) / m_itemHeight;
    if (visible < count) {
        // Opening downwards at y 440 in a window 480 high leaves 2 rows of 20. If at least 3 are
        // wanted, the menu opens upwards from the same point.
        if (visible < m_minimumVisible && flipVertically) {
            Open(point, MirrorVertically(direction), flipHorizontally, xOffsetForFlip, false);
            return;
        }
        // At least one item, slid back into the window when the point lay outside it.
        visible = std::max(visible, std::min(1, XGRectHeight(window) / m_itemHeight));
        const std::int32_t shown = visible * m_itemHeight;
        // The height is cut to whole rows, 110 becoming 100 for rows of 20. The edge at the point
        // stays put where the window allows, so a menu growing upwards loses height at its top.
        if (GrowsDown(direction)) {
            r.top = std::min(r.top, window.bottom - shown);
            r.bottom = r.top + shown;
        } else {
            r.bottom = std::max(r.bottom, window.top + shown);
            r.top = r.bottom - shown;
        }
    }
    // The frame must be set before the scroll bar is made, as AddScrollBar takes its position from
    // the menu's bounds.
    SetFrame(r, false);
    if (visible < count)
        AddScrollBar(visible);
    m_hover = m_previousHover = -1;
    // Cleared after AddScrollBar has used it. The mirrored calls return before this line, so the
    // value survives until the final placement.
    m_revealOnOpen = -1;
    SetFocus(true, false);
    SetVisible(true, false);
    Redraw();
}

void XGPopupMenuWidget::AddScrollBar(std::int32_t visible) {
    const XGRect bounds = GetLocalBounds();
    m_scroll = new XGScrollWidget(kScrollBarID,
                                  {bounds.right - kScrollBarWidth, 0, bounds.right, bounds.bottom},
                                  GetBackgroundColor(), m_lineColour);
    // The menu keeps the keys while its scroll bar is used.
    m_scroll->GetThumb()->SetFlags(kXGFlagFocusable, false);
    m_scroll->SetScrollRange(visible, GetItemCount(), kScrollLineStep, std::max(1, visible - 1));
    // Brings the item near the middle: with 8 rows visible, item 20 makes 16 the first row. Items
    // below visible show without scrolling.
    if (m_revealOnOpen >= visible)
        m_scroll->SetValue(m_revealOnOpen - visible / 2, 0, false);
    AddChild(m_scroll, false);
}

void XGPopupMenuWidget::RemoveScrollBar() {
    // The member is cleared first, so code running during the removal already sees a menu without
    // a scroll bar.
    XGScrollWidget* scroll = std::exchange(m_scroll, nullptr);
    if (!scroll)
        return;
    RemoveChild(scroll, false);
    // A scroll bar may be closed from inside its own handler: the root deletes it afterwards.
    if (XGRootWidget* root = GetRoot())
        root->DeleteLater(scroll);
    else
        delete scroll;
}

void XGPopupMenuWidget::Close() {
    CloseMenu(true, true);
}

// Closes the sub-menus below before leaving the parent. m_open stays true until the menu has been
// removed, so AddItem and ClearItems are still refused to handlers that run on the way.
void XGPopupMenuWidget::CloseMenu(bool repaint, bool refocusParent) {
    if (!m_open)
        return;
    Watch self(this);
    m_typeAhead.Reset();
    SetFlags(kXGFlagWantsTicks, false);
    RemoveScrollBar();
    CloseSubMenu(repaint);
    SetVisible(false, false);
    if (!self.IsAlive())
        return;
    // Without a repaint here, the end of the modal state repaints the whole window.
    if (XGWidget* parent = GetParent())
        parent->RemoveChild(this, repaint);
    if (!self.IsAlive())
        return;
    m_open = false;
    if (m_parentMenu) {
        // Matters when a sub-menu closes by itself, as with Escape; CloseSubMenu has already
        // cleared the pointer.
        if (m_parentMenu->m_openSubMenu == this)
            m_parentMenu->m_openSubMenu = nullptr;
        if (refocusParent && m_parentMenu->m_open)
            m_parentMenu->SetFocus(true, false);
    }
}

void XGPopupMenuWidget::CloseSubMenu(bool repaint) {
    // Clearing the pointer before closing makes a nested call return at once.
    XGPopupMenuWidget* sub = std::exchange(m_openSubMenu, nullptr);
    if (!sub)
        return;
    Watch self(this);
    sub->CloseMenu(repaint, false);
    // The keys went to the sub-menu; while this menu stays open they come back here.
    XGRootWidget* root = self.IsAlive() ? GetRoot() : nullptr;
    // Focus is taken back only if no other widget has received it in the meantime.
    if (repaint && m_open && root && !root->GetFocusWidget())
        SetFocus(true, false);
}

void XGPopupMenuWidget::OpenSubMenu(std::int32_t index) {
    XGMenuItem* item = GetItemAt(index);
    if (!item || !item->subMenu)
        return;
    XGPopupMenuWidget* sub = item->subMenu.get();
    // Pointer moves along the same row end here; otherwise each one would close and reopen the
    // sub-menu.
    if (m_openSubMenu == sub)
        return;
    CloseSubMenu(true);
    if (sub->GetItemCount() == 0)
        return;
    const XGRect screen = GetScreenFrame();
    const XGRect row = GetItemRect(index);
    // Passed on at each opening, as the layer is not among the settings copied in AddItem.
    sub->SetModalLayer(m_modalLayer);
    m_openSubMenu = sub;
    // The sub-menu starts at the right end of the row. If it does not fit there, the negative
    // offset moves the point to this menu's left edge: with the menu at 100 to 180, a sub-menu 80
    // wide then covers 20 to 100.
    sub->Open({screen.right, screen.top + row.top}, kXGPopupBelowRight, true, -XGRectWidth(screen),
              true);
}

void XGPopupMenuWidget::OnModalDismiss() {
    // Read before closing, since the menu may no longer exist afterwards. The notification goes
    // out last, when the menu is already closed and its listener may open or delete it.
    const bool chosen = m_closedByChoice;
    Watch self(this);
    CloseMenu(false, false);
    if (self.IsAlive())
        Notify(chosen ? kXGNotifyStepped : kXGNotifyMenuClosedNoChoice, 0);
}

XGPopupMenuWidget* XGPopupMenuWidget::TopMenu() {
    XGPopupMenuWidget* top = this;
    while (top->m_parentMenu)
        top = top->m_parentMenu;
    return top;
}

void XGPopupMenuWidget::Choose(const XGMenuItem& item) {
    XGPopupMenuWidget* top = TopMenu();
    // The id and the flag must be in place before the menu ends, because OnModalDismiss reads the
    // flag to select the notification.
    top->m_chosenID = item.id;
    top->m_closedByChoice = true;
    Watch topWatch(top);
    XGRootWidget* root = top->GetRoot();
    if (root && root->IsModalActive())
        root->EndModal();
    else
        top->OnModalDismiss();
    // Reset so that a later dismissal is not reported as a choice; the listener may have deleted
    // the menu by now.
    if (topWatch.IsAlive())
        top->m_closedByChoice = false;
}

// Also returns true for an item with a sub-menu, which is opened without a choice being made.
bool XGPopupMenuWidget::ChooseItemAt(std::int32_t index) {
    const XGMenuItem* item = GetItemAt(index);
    if (!m_open || !item || item->IsDisabled())
        return false;
    if (item->subMenu)
        OpenSubMenu(index);
    else
        Choose(*item);
    return true;
}

void XGPopupMenuWidget::Dismiss() {
    XGPopupMenuWidget* top = TopMenu();
    XGRootWidget* root = top->GetRoot();
    // Ends the menu as Choose does, but with m_closedByChoice unset, so the listener hears that
    // nothing was chosen.
    if (root && root->IsModalActive())
        root->EndModal();
    else
        top->OnModalDismiss();
}

// ---- Hover and scrolling -----------------------------------------------------------------------

void XGPopupMenuWidget::HoverAt(const XGPoint& point) {
    const std::int32_t index = ItemIndexAt(point);
    const XGMenuItem* item = GetItemAt(index);
    // Over a disabled item or outside the rows, the old highlight and an open sub-menu stay as
    // they are.
    if (!item || item->IsDisabled())
        return;
    Watch self(this);
    SetHover(index);
    if (!self.IsAlive())
        return;
    if (item->subMenu)
        OpenSubMenu(index);
    else
        CloseSubMenu(true);
}

void XGPopupMenuWidget::SetHover(std::int32_t index) {
    if (index == m_hover)
        return;
    // m_hover changes before the repaint because DrawItem compares against it; both the row losing
    // the highlight and the one gaining it are drawn.
    m_previousHover = m_hover;
    m_hover = index;
    XGAccessibleEvents::Report(this, XGAccessibleChange::kMenuHover);
    RedrawItem(m_previousHover);
    RedrawItem(m_hover);
}

void XGPopupMenuWidget::MoveHoverTo(std::int32_t index) {
    // Indexes outside the list are ignored, so Up on the first item does not wrap around and a -1
    // from FindEnabled does nothing.
    if (index < 0 || index >= GetItemCount() || index == m_hover)
        return;
    const std::int32_t first = GetFirstVisible();
    const std::int32_t rows = std::max(1, GetVisibleRows());
    if (m_scroll && (index < first || index >= first + rows)) {
        // One repaint of every row shows both the scroll and the new highlight.
        m_previousHover = m_hover;
        m_hover = index;
        XGAccessibleEvents::Report(this, XGAccessibleChange::kMenuHover);
        // Scrolls just far enough: with items 4 to 8 showing, item 9 makes 9 - 5 + 1 = 5 the first
        // row, while item 3 becomes the first row itself.
        ScrollTo(index < first ? index : index - rows + 1);
        return;
    }
    SetHover(index);
}

std::int32_t XGPopupMenuWidget::FindEnabled(std::int32_t from, std::int32_t step) const {
    // An empty list searched from its end starts at -1 and returns -1 at once. The step must not
    // be 0, or a disabled item would be tested forever.
    for (std::int32_t i = from; i >= 0 && i < GetItemCount(); i += step) {
        if (!GetItemAt(i)->IsDisabled())
            return i;
    }
    return -1;
}

void XGPopupMenuWidget::ScrollTo(std::int32_t first) {
    if (m_scroll)
        m_scroll->SetValueNotify(first, true, false);
}

void XGPopupMenuWidget::RedrawItem(std::int32_t index) {
    const std::int32_t row = index - GetFirstVisible();
    if (index < 0 || index >= GetItemCount() || row < 0 || row >= GetVisibleRows())
        return;
    // Set just for this call: Draw then paints a single row and skips the background, the other
    // rows and the border.
    m_onlyItem = index;
    RedrawRect(GetItemRect(index));
    m_onlyItem = -1;
}

void XGPopupMenuWidget::RedrawItems() {
    const XGRect bounds = GetLocalBounds();
    RedrawRect({0, 0, ItemAreaWidth(), bounds.bottom});
}

void XGPopupMenuWidget::OnChildNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument) {
    Watch self(this);
    if (sender == m_scroll && code == kXGNotifyValueChanged) {
        // The rows moved under a sub-menu opened from one of them.
        CloseSubMenu(true);
        if (self.IsAlive())
            RedrawItems();
    }
    if (self.IsAlive())
        XGPanelWidget::OnChildNotify(code, sender, argument);
}

// ---- Input -------------------------------------------------------------------------------------

void XGPopupMenuWidget::OnMouseDown(const XGPoint& point, std::int32_t, std::uint8_t) {
    // Pressing only highlights. The choice falls on release, so the pointer can still be dragged
    // to another item.
    HoverAt(point);
}

void XGPopupMenuWidget::OnMouseMove(const XGPoint& point, std::uint8_t) {
    HoverAt(point);
}

void XGPopupMenuWidget::OnMouseDrag(bool, const XGPoint&, const XGPoint& point, std::uint8_t) {
    HoverAt(point);
}

void XGPopupMenuWidget::OnMouseUp(bool inside, const XGPoint& point, std::int32_t button,
                                  std::uint8_t) {
    if (!inside || button != kXGButtonLeft)
        return;
    // Only the highlighted item under the pointer: a highlight left there by the keys, or the
    // pointer on a disabled item, chooses nothing.
    const std::int32_t index = ItemIndexAt(point);
    const XGMenuItem* item = GetItemAt(index);
    // An item with a sub-menu is not chosen by a click, as hovering over it has already opened the
    // sub-menu.
    if (item && index == m_hover && !item->IsDisabled() && !item->subMenu)
        Choose(*item);
}

void XGPopupMenuWidget::OnMouseWheel(const XGPoint& point, std::int32_t steps, std::uint8_t) {
    if (!m_scroll)
        return;
    // Positive steps move towards the start: from row 10, 2 steps with a line step of 3 give row
    // 4. The sum is made in 64 bits and then clamped to the bar's range.
    const std::int64_t target = static_cast<std::int64_t>(m_scroll->GetValue()) -
                                static_cast<std::int64_t>(steps) * m_scroll->GetScrollSteps().line;
    const auto first = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(target, m_scroll->GetMinimum(), m_scroll->GetMaximum()));
    if (first == m_scroll->GetValue())
        return;
    // The highlight follows the pointer onto the item that scrolls under it, in the same repaint.
    const std::int32_t row = point.y / m_itemHeight;
    const XGMenuItem* under = GetItemAt(first + row);
    // ItemIndexAt still counts from the old scroll position, so it only tells whether the pointer
    // is on a row; the item itself is found from first + row.
    if (ItemIndexAt(point) >= 0 && under && !under->IsDisabled()) {
        m_previousHover = m_hover;
        m_hover = first + row;
        XGAccessibleEvents::Report(this, XGAccessibleChange::kMenuHover);
    }
    // The rows repaint on the change and the thumb through its link; the arrows stay as they are.
    m_scroll->SetValueNotify(first, false, false);
}

void XGPopupMenuWidget::OnKeyDown(std::uint32_t key, std::uint8_t, bool) {
    const XGMenuItem* hovered = GetItemAt(m_hover);
    switch (key) {
    case kXGKeyEscape:
        // Escape closes a sub-menu alone and hands the keys back to its parent, but ends the whole
        // menu at the top level.
        if (m_parentMenu)
            Close();
        else
            Dismiss();
        break;
    case kXGKeyReturn:
        if (!hovered || hovered->IsDisabled())
            break;
        if (hovered->subMenu)
            OpenSubMenu(m_hover);
        else
            Choose(*hovered);
        break;
    case kXGKeyUp:
        // With nothing highlighted, Up and Down both go to the first item. They can stop on a
        // disabled item, which Return then refuses; Home and End skip such items.
        MoveHoverTo(m_hover < 0 ? 0 : m_hover - 1);
        break;
    case kXGKeyDown:
        MoveHoverTo(m_hover < 0 ? 0 : m_hover + 1);
        break;
    case kXGKeyHome:
        MoveHoverTo(FindEnabled(0, 1));
        break;
    case kXGKeyEnd:
        MoveHoverTo(FindEnabled(GetItemCount() - 1, -1));
        break;
    case kXGKeyPageUp:
        // A page is one row less than what is visible, so one row stays in view: with 8 rows, item
        // 12 leads to item 5. The step is at least 1, so a menu with a single row still moves.
        MoveHoverTo(std::max(0, (m_hover < 0 ? 0 : m_hover) - std::max(1, GetVisibleRows() - 1)));
        break;
    case kXGKeyPageDown:
        MoveHoverTo(std::min(GetItemCount() - 1,
                             (m_hover < 0 ? 0 : m_hover) + std::max(1, GetVisibleRows() - 1)));
        break;
    case kXGKeyLeft:
        // Left at the top level closes an open sub-menu but keeps the menu itself open.
        if (m_parentMenu)
            Close();
        else
            CloseSubMenu(true);
        break;
    case kXGKeyRight:
        if (hovered && hovered->subMenu && !hovered->IsDisabled())
            OpenSubMenu(m_hover);
        break;
    default:
        break;
    }
}

void XGPopupMenuWidget::OnText(const char* text, std::int32_t length) {
    if (!m_open)
        return;
    const std::int32_t index = m_typeAhead.Type(text, length, *this, m_hover);
    // Ticks are requested while typed text is pending, and OnTick turns them off again once Tick
    // reports the end.
    if (m_typeAhead.IsTyping())
        SetFlags(kXGFlagWantsTicks, true);
    if (index >= 0)
        MoveHoverTo(index);
}

void XGPopupMenuWidget::OnTick(std::uint32_t elapsedMs) {
    if (m_typeAhead.Tick(elapsedMs))
        SetFlags(kXGFlagWantsTicks, false);
}

// ---- Drawing -----------------------------------------------------------------------------------

void XGPopupMenuWidget::Draw(XGDrawContext& context) {
    XGRect bounds = GetLocalBounds();
    bounds.right = ItemAreaWidth();
    context.PushClipRect(bounds);
    if (m_onlyItem >= 0) {
        DrawItem(context, m_onlyItem);
        context.PopClip();
        return;
    }
    XGPanelWidget::Draw(context);
    const std::int32_t first = GetFirstVisible();
    // The fraction keeps a partly visible last row in the loop: 110 / 20 is 5.5, so from item 4 it
    // runs to item 10 and the clip cuts what lies outside.
    const double rows = static_cast<double>(bounds.bottom) / m_itemHeight;
    for (std::int32_t i = first; i < GetItemCount() && i < first + rows + 1; ++i)
        DrawItem(context, i);
    // Drawn after the rows so that they cannot paint over the border.
    context.FrameRect({0, 0, bounds.right - 1, bounds.bottom - 1}, m_lineColour, 1);
    context.PopClip();
}

void XGPopupMenuWidget::DrawItem(XGDrawContext& context, std::int32_t index) {
    const XGMenuItem* item = GetItemAt(index);
    if (!item)
        return;
    const std::int32_t top = (index - GetFirstVisible()) * m_itemHeight;
    const std::int32_t w = ItemAreaWidth();
    const std::int32_t h = m_itemHeight;
    const bool hovered = index == m_hover;
    const XGColor text = hovered ? m_highlightTextColour : m_textColour;
    // From here on coordinates are relative to the row. The offset is undone at the end, so a
    // return in between would shift the rows that follow.
    context.OffsetOrigin({0, top});
    context.FillRect({1, 1, w - 2, h - 2}, hovered ? m_highlightColour : GetBackgroundColor());
    // The highlight's own colour can lie close to the background's (the selected row's menus):
    // a frame in the text colour shows where the keys are.
    if (hovered)
        context.FrameRect({1, 1, w - 2, h - 2}, text, 1);
    // One text style serves all rows, so its text and colour are set anew for each.
    m_style.SetText(item->text, false);
    m_style.SetTextColor(text, false);
    const XGRect textRect{m_hasMarkedItems ? kMarkIndent : 0, 0,
                          w - (m_hasSubMenus ? kSubMenuArrowRoom : 0), h};
    m_style.Layout(context, textRect, true, !item->IsDisabled());
    if (item->HasFlags(kXGMenuItemMarked))
        XGDrawArrow(context, {4, h / 2 - 4}, kXGArrowRight, 1, text);
    if (item->HasFlags(kXGMenuItemSeparator))
        context.DrawLine({1, h / 2}, {w - 2, h / 2}, m_lineColour, 1);
    if (item->subMenu)
        XGDrawArrow(context, {w - 7, h / 2 - 4}, kXGArrowRight, 1, text);
    context.OffsetOrigin({0, -top});
}
