/*
 * Keeps one object for each exposed widget or pop-up item that has been asked for, and turns the
 * widgets' reports into calls on the tree's sink. Queries such as GetFocus, NodeAt and
 * CollectChildren go through NodeOf and ItemNode, which make an object on first use. Reports
 * travel from Dispatch to OnWidgetChange, whose handlers look objects up without making any, so
 * the sink is handed only objects that already exist. Both maps are keyed by address, so an entry
 * has to go before its widget or item does.
 */
#include "xg/XGAccessibleTree.h"

#include <algorithm>

#include "xg/XGMenuItem.h"
#include "xg/XGModalLayer.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGRadioButtonWidget.h"
#include "xg/XGRadioWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGTextMenuWidget.h"

// ---- Events ------------------------------------------------------------------------------------

void XGAccessibleEvents::AddListener(IListener* listener) {
    // Null and repeated listeners are ignored, so each one is told once per report.
    if (listener &&
        std::find(s_listeners.begin(), s_listeners.end(), listener) == s_listeners.end())
        s_listeners.push_back(listener);
}

void XGAccessibleEvents::RemoveListener(IListener* listener) {
    std::erase(s_listeners, listener);
}

void XGAccessibleEvents::Dispatch(const XGWidget& widget, XGAccessibleChange change) {
    // A listener may leave while it is told.
    const std::vector<IListener*> listeners = s_listeners;
    for (IListener* listener : listeners) {
        // Looked up again in the live list: an earlier listener may have removed this one, whose
        // pointer may then be dead. One added meanwhile first hears the next report.
        if (std::find(s_listeners.begin(), s_listeners.end(), listener) != s_listeners.end())
            listener->OnWidgetChange(const_cast<XGWidget&>(widget), change);
    }
}

// ---- Roles -------------------------------------------------------------------------------------

XGAccessibleRole XGAccessibleTree::RoleOf(const XGWidget& widget) {
    // The modal layer's pop-ups belong to their menus; the layer itself is nothing.
    if (dynamic_cast<const XGModalLayer*>(&widget))
        return XGAccessibleRole::kNone;
    const XGAccessibleInfo* info = widget.GetAccessibleInfo();
    // The creator's role wins over the widget's kind, even when it is kNone, which hides the
    // widget.
    if (info && info->hasRole)
        return info->role;
    const bool named = info && !info->name.empty();
    switch (widget.GetType()) {
    case kXGTypeRoot:
        return XGAccessibleRole::kPanel;
    case kXGTypeText:
        return XGAccessibleRole::kText;
    case kXGTypeTextMenu:
        return XGAccessibleRole::kComboBox;
    case kXGTypeTextEdit:
        return XGAccessibleRole::kEditableText;
    case kXGTypeNumberTextEdit:
        return XGAccessibleRole::kSpinButton;
    case kXGTypeScroll:
        return XGAccessibleRole::kScrollBar;
    case kXGTypeToggle:
        // Radio buttons share the toggle's type code, so only the class tells them apart.
        return dynamic_cast<const XGRadioButtonWidget*>(&widget) ? XGAccessibleRole::kRadioButton
                                                                 : XGAccessibleRole::kToggleButton;
    case kXGTypeImage:
        return named ? XGAccessibleRole::kImage : XGAccessibleRole::kNone;
    default:
        break;
    }
    // Tested before the name below, so a named pop-up stays a menu and does not become a panel.
    if (dynamic_cast<const XGPopupMenuWidget*>(&widget))
        return XGAccessibleRole::kMenu;
    // A radio group is a panel even unnamed: it takes the focus for its buttons.
    if (dynamic_cast<const XGRadioWidget*>(&widget) || named)
        return XGAccessibleRole::kPanel;
    return XGAccessibleRole::kNone;
}

// NodeAt uses this to stop at a whole widget. A role not listed as a container counts as a leaf,
// so a new container role needs a case here.
bool XGAccessibleTree::IsLeaf(XGAccessibleRole role) {
    switch (role) {
    case XGAccessibleRole::kNone:
    case XGAccessibleRole::kPanel:
    case XGAccessibleRole::kTable:
    case XGAccessibleRole::kTableRow:
    case XGAccessibleRole::kComboBox:
    case XGAccessibleRole::kMenu:
        return false;
    default:
        return true;
    }
}

// ---- Objects -----------------------------------------------------------------------------------

XGAccessibleTree::XGAccessibleTree(XGRootWidget& root, ISink& sink) : m_root(root), m_sink(sink) {
    XGAccessibleEvents::AddListener(this);
}

XGAccessibleTree::~XGAccessibleTree() {
    // Leaves the list before the maps are destroyed, so no report reaches a tree without them. The
    // sink gets no OnNodeGone for the objects still held.
    XGAccessibleEvents::RemoveListener(this);
}

XGAccessible& XGAccessibleTree::GetTop() {
    // Relies on the root having a role other than kNone, as NodeOf returns null for that.
    return *NodeOf(&m_root);
}

bool XGAccessibleTree::BelongsHere(XGWidget& widget) const {
    if (widget.GetRoot() == &m_root)
        return true;
    // A closed pop-up is out of the tree, but still its menu's.
    if (auto* menu = dynamic_cast<XGPopupMenuWidget*>(&widget)) {
        // A submenu climbs through its parent menus to the outermost pop-up, whose owner then
        // decides.
        if (XGPopupMenuWidget* parent = menu->GetParentMenu())
            return BelongsHere(*parent);
        return menu->GetOwner() != nullptr && BelongsHere(*menu->GetOwner());
    }
    return false;
}

XGAccessible* XGAccessibleTree::NodeOf(XGWidget* widget) {
    if (widget == nullptr)
        return nullptr;
    // A known widget skips the tests below, so its role stays the one found when the object was
    // made.
    if (XGAccessible* found = FindNode(widget))
        return found;
    const XGAccessibleRole role = RoleOf(*widget);
    if (role == XGAccessibleRole::kNone || !BelongsHere(*widget))
        return nullptr;
    // The slot is taken only after the tests: a refused widget must leave no null entry, because
    // ForgetWidget dereferences what it finds.
    auto& slot = m_widgets[widget];
    slot = std::make_unique<XGAccessible>(*this, *widget, role);
    return slot.get();
}

XGAccessible* XGAccessibleTree::FindNode(const XGWidget* widget) const {
    const auto it = m_widgets.find(widget);
    return it == m_widgets.end() ? nullptr : it->second.get();
}

XGAccessible* XGAccessibleTree::ItemNode(XGPopupMenuWidget& menu, XGMenuItem& item) {
    // With the menu first in the key, the items of one menu lie together in the map, which
    // ChangedItems and ForgetItems depend on.
    auto& slot = m_items[{&menu, &item}];
    if (!slot)
        slot = std::make_unique<XGAccessible>(*this, menu, item);
    return slot.get();
}

XGAccessible* XGAccessibleTree::GetFocus() {
    XGWidget* focus = m_root.GetFocusWidget();
    if (focus == nullptr)
        return nullptr;
    if (auto* group = dynamic_cast<XGRadioWidget*>(focus)) {
        // With no button chosen, the group's own object is the answer further down.
        if (XGRadioButtonWidget* chosen = group->GetButton(group->GetValue()))
            return NodeOf(chosen);
    }
    if (auto* menu = dynamic_cast<XGPopupMenuWidget*>(focus)) {
        if (XGMenuItem* hovered = menu->GetItemAt(menu->GetHoverIndex()))
            return ItemNode(*menu, *hovered);
    }
    if (XGAccessible* node = NodeOf(focus))
        return node;
    // The focused widget exposes nothing, so its nearest exposed ancestor stands for it.
    return ParentOf(*focus);
}

XGAccessible* XGAccessibleTree::NodeAt(const XGPoint& point) {
    // While a modal layer is active the search starts there, so widgets beneath it are not found.
    XGWidget* base = m_root.IsModalActive() ? static_cast<XGWidget*>(m_root.GetModalLayer())
                                            : static_cast<XGWidget*>(&m_root);
    const XGPoint origin = base->GetAbsoluteOrigin();
    // HitTest gets the point relative to base: with an origin of (10, 20), window point (50, 60)
    // becomes (40, 40).
    XGWidget* hit = base->HitTest({point.x - origin.x, point.y - origin.y}, kXGAcceptMouse);
    if (auto* menu = dynamic_cast<XGPopupMenuWidget*>(hit)) {
        const XGPoint at = menu->GetAbsoluteOrigin();
        if (XGMenuItem* item = menu->GetItemAt(menu->ItemIndexAt({point.x - at.x, point.y - at.y})))
            return ItemNode(*menu, *item);
    }
    // The deepest object, unless the widget is a part of something that is one whole (a scroll
    // bar's thumb, a label's icon): then that whole.
    XGAccessible* innermost = nullptr;
    XGAccessible* whole = nullptr;
    for (XGWidget* w = hit; w != nullptr && w != &m_root; w = w->GetParent()) {
        XGAccessible* node = NodeOf(w);
        if (node == nullptr)
            continue;
        if (innermost == nullptr)
            innermost = node;
        // Overwritten on the way up, so the outermost leaf wins. For a button in a table row it
        // stays the button, since a row is no leaf.
        if (IsLeaf(node->GetRole()))
            whole = node;
    }
    if (whole)
        return whole;
    return innermost ? innermost : &GetTop();
}

// ---- Structure ---------------------------------------------------------------------------------

XGAccessible* XGAccessibleTree::ParentOf(XGWidget& widget) {
    if (&widget == &m_root)
        return nullptr;
    if (auto* menu = dynamic_cast<XGPopupMenuWidget*>(&widget)) {
        if (XGPopupMenuWidget* parent = menu->GetParentMenu()) {
            for (std::int32_t i = 0; i < parent->GetItemCount(); ++i) {
                XGMenuItem* item = parent->GetItemAt(i);
                // The parent of a submenu is the item that holds it, not the menu around that
                // item.
                if (item->subMenu.get() == menu)
                    return ItemNode(*parent, *item);
            }
            return nullptr;
        }
        return NodeOf(menu->GetOwner());
    }
    for (XGWidget* p = widget.GetParent(); p != nullptr; p = p->GetParent()) {
        if (XGAccessible* node = NodeOf(p))
            return node;
    }
    return nullptr;
}

void XGAccessibleTree::CollectChildren(XGWidget& widget, std::vector<XGAccessible*>& out) {
    // A radio group reads in button order, whichever button lies on top.
    if (auto* group = dynamic_cast<XGRadioWidget*>(&widget)) {
        for (std::int32_t i = 0; i < group->GetButtonCount(); ++i) {
            XGRadioButtonWidget* button = group->GetButton(i);
            if (button->IsSelfVisible())
                if (XGAccessible* node = NodeOf(button))
                    out.push_back(node);
        }
        // Other child widgets of the group are not listed.
        return;
    }
    for (std::int32_t i = 0; i < widget.GetChildCount(); ++i) {
        XGWidget* child = widget.GetChildAt(i);
        // Pop-ups are left out because ParentOf places them under their owner or item, not under
        // the widget that contains them.
        if (!child->IsSelfVisible() || dynamic_cast<XGModalLayer*>(child) ||
            dynamic_cast<XGPopupMenuWidget*>(child))
            continue;
        if (XGAccessible* node = NodeOf(child))
            out.push_back(node);
        else
            CollectChildren(*child, out);
    }
}

XGAccessible* XGAccessibleTree::ContainerOf(XGWidget& widget) {
    if (XGAccessible* node = FindNode(&widget))
        return node;
    if (RoleOf(widget) != XGAccessibleRole::kNone || dynamic_cast<XGModalLayer*>(&widget))
        return nullptr; // not known to anyone yet
    for (XGWidget* p = widget.GetParent(); p != nullptr; p = p->GetParent()) {
        if (XGAccessible* node = FindNode(p))
            return node;
        // An exposed ancestor without an object is the real container, so going on to a higher one
        // would report the wrong object.
        if (RoleOf(*p) != XGAccessibleRole::kNone)
            return nullptr;
    }
    return nullptr;
}

// ---- Changes -----------------------------------------------------------------------------------

void XGAccessibleTree::Changed(XGAccessible* node, std::uint32_t what) {
    // Null is accepted so that callers can pass on a lookup that found nothing.
    if (node != nullptr)
        m_sink.OnNodeChanged(*node, what);
}

void XGAccessibleTree::ChangedWidget(const XGWidget* widget, std::uint32_t what) {
    Changed(FindNode(widget), what);
}

void XGAccessibleTree::ChangedSubtree(XGWidget& widget, std::uint32_t what) {
    ChangedWidget(&widget, what);
    // Goes on below widgets without an object, since exposed ones may lie deeper.
    for (std::int32_t i = 0; i < widget.GetChildCount(); ++i)
        ChangedSubtree(*widget.GetChildAt(i), what);
}

void XGAccessibleTree::ChangedItems(const XGWidget* menu, std::uint32_t what) {
    // Keys sort by menu and then item, so the search with a null item finds the start of this
    // menu's run.
    for (auto it = m_items.lower_bound({menu, nullptr});
         it != m_items.end() && it->first.first == menu; ++it)
        m_sink.OnNodeChanged(*it->second, what);
}

void XGAccessibleTree::ForgetItems(const XGWidget& menu) {
    auto it = m_items.lower_bound({&menu, nullptr});
    while (it != m_items.end() && it->first.first == &menu) {
        // The sink is told first, while the object is still alive, and only then is it erased.
        m_sink.OnNodeGone(*it->second);
        it = m_items.erase(it);
    }
}

void XGAccessibleTree::ForgetWidget(const XGWidget& widget) {
    // Only the address: the widget is half destroyed.
    ForgetItems(widget);
    const auto it = m_widgets.find(&widget);
    if (it == m_widgets.end())
        return;
    m_sink.OnNodeGone(*it->second);
    m_widgets.erase(it);
}

void XGAccessibleTree::OnValueChanged(XGWidget& widget) {
    ChangedWidget(&widget, kXGAccessibleChangedValue | kXGAccessibleChangedStates);
    // A radio group's choice is told by its buttons' states and, while it has the focus, by the
    // focus moving: a selection signal as well would have it said twice.
    if (auto* group = dynamic_cast<XGRadioWidget*>(&widget)) {
        if (group->HasFocus())
            m_sink.OnFocusMoved();
    } else if (auto* menu = dynamic_cast<XGTextMenuWidget*>(&widget)) {
        ChangedWidget(menu, kXGAccessibleChangedSelection);
        // Both the old and the new choice change state, so every known item is marked.
        ChangedItems(menu->GetPopupMenu(), kXGAccessibleChangedStates);
    }
}

void XGAccessibleTree::OnStatesChanged(XGWidget& widget) {
    // Enabled and showing pass down to every object below.
    ChangedSubtree(widget, kXGAccessibleChangedStates);
    if (XGWidget* parent = widget.GetParent()) {
        // CollectChildren skips hidden widgets, so showing or hiding one alters its container's
        // list of children.
        if (XGAccessible* container = ContainerOf(*parent))
            Changed(container, kXGAccessibleChangedChildren);
    }
    if (auto* menu = dynamic_cast<XGPopupMenuWidget*>(&widget)) {
        // Neither the owner nor the items are child widgets of the pop-up, so ChangedSubtree has
        // not reached them.
        ChangedWidget(menu->GetOwner(), kXGAccessibleChangedStates);
        ChangedItems(menu, kXGAccessibleChangedStates);
    }
}

void XGAccessibleTree::OnWidgetChange(XGWidget& widget, XGAccessibleChange change) {
    // Comes before BelongsHere, which would call into a widget already half destroyed.
    if (change == XGAccessibleChange::kDestroyed) {
        ForgetWidget(widget);
        return;
    }
    // Reports from all windows of the process arrive here; those of other windows are dropped.
    if (!BelongsHere(widget))
        return;
    switch (change) {
    case XGAccessibleChange::kFocus:
        m_sink.OnFocusMoved();
        break;
    case XGAccessibleChange::kValue:
        OnValueChanged(widget);
        break;
    case XGAccessibleChange::kText:
        // A pop-up's text style draws its items one after the other: no text of its own.
        if (!dynamic_cast<XGPopupMenuWidget*>(&widget))
            ChangedWidget(&widget, kXGAccessibleChangedValue | kXGAccessibleChangedName);
        break;
    case XGAccessibleChange::kName:
        ChangedWidget(&widget, kXGAccessibleChangedName);
        break;
    case XGAccessibleChange::kStates:
        OnStatesChanged(widget);
        break;
    case XGAccessibleChange::kChildren:
        Changed(ContainerOf(widget), kXGAccessibleChangedChildren);
        break;
    case XGAccessibleChange::kMenuItemsClearing:
        // Item objects refer to their items, so they must go before the items are deleted.
        ForgetItems(widget);
        ChangedWidget(&widget, kXGAccessibleChangedChildren);
        break;
    case XGAccessibleChange::kMenuHover:
        ChangedItems(&widget, kXGAccessibleChangedStates);
        // GetFocus answers with the highlighted item, so a new highlight moves the focus too.
        m_sink.OnFocusMoved();
        break;
    case XGAccessibleChange::kDestroyed:
        break;
    }
}
