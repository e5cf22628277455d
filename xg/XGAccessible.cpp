/*
 * Presents widgets and menu items as nodes that can be read and operated through roles, states,
 * numbers, actions and selections. A node stands either for a widget, through m_widget, or for one
 * item of a pop-up menu, through m_menu and m_item, and IsMenuItem() tells which pointers may be
 * used. Names, states and bounds are worked out from the live objects at each call, while m_tree
 * supplies the focus and the nodes of parents, children and labels. Changes go through the
 * widgets' own focus, value and press methods, so the program is notified much as it is for user
 * input.
 */
#include "xg/XGAccessible.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "xg/XGAccessibleTree.h"
#include "xg/XGMenuItem.h"
#include "xg/XGNumberTextEditWidget.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGRadioButtonWidget.h"
#include "xg/XGRadioWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGScrollWidget.h"
#include "xg/XGTextEditWidget.h"
#include "xg/XGTextMenuWidget.h"
#include "xg/XGToggleWidget.h"

// The switch has no default label, so a compiler can warn when a new action lacks a name; the
// empty string is left for values outside the enumeration.
const char* XGAccessibleActionName(XGAccessibleAction action) {
    switch (action) {
    case XGAccessibleAction::kPress:
        return "press";
    case XGAccessibleAction::kOpen:
        return "open";
    case XGAccessibleAction::kActivate:
        return "activate";
    case XGAccessibleAction::kIncrement:
        return "increment";
    case XGAccessibleAction::kDecrement:
        return "decrement";
    }
    return "";
}

namespace {

using Role = XGAccessibleRole;

// Text shown by the widget itself, or by its label if it is a toggle; a widget of another kind, or
// a null text, gives an empty string. The null test is needed because a std::string can't be built
// from a null pointer.
std::string TextOf(const XGWidget& widget) {
    const char* text = nullptr;
    if (auto* textWidget = dynamic_cast<const XGTextWidget*>(&widget))
        text = textWidget->GetText();
    else if (auto* toggle = dynamic_cast<const XGToggleWidget*>(&widget))
        text = const_cast<XGToggleWidget*>(toggle)->GetLabel().GetText();
    return text ? text : "";
}

// Roles whose shown text serves as their name. For a role left out, such as kEditableText or
// kComboBox, GetName returns only a name given in the accessible info, and the shown text is left
// to GetText.
bool NamedByText(Role role) {
    switch (role) {
    case Role::kText:
    case Role::kColumnHeader:
    case Role::kStatusBar:
    case Role::kPushButton:
    case Role::kToggleButton:
    case Role::kRadioButton:
    case Role::kMenuButton:
        return true;
    default:
        return false;
    }
}

// The top menu of a menu tree and the widget it belongs to.
XGPopupMenuWidget* TopMenuOf(XGPopupMenuWidget* menu) {
    // Climbs one parent menu at a time, so an item at any depth leads to the same top menu; null
    // in gives null out.
    while (menu && menu->GetParentMenu())
        menu = menu->GetParentMenu();
    return menu;
}

} // namespace

// Node for a widget. Only m_widget is set, so m_menu and m_item must not be used.
XGAccessible::XGAccessible(XGAccessibleTree& tree, XGWidget& widget, XGAccessibleRole role)
    : m_tree(tree), m_widget(&widget), m_role(role) {}

// Node for a menu item. It has no widget, which is why the methods test IsMenuItem() before they
// use m_widget. The role is taken here from whether the item has a sub-menu at this moment.
XGAccessible::XGAccessible(XGAccessibleTree& tree, XGPopupMenuWidget& menu, XGMenuItem& item)
    : m_tree(tree), m_menu(&menu), m_item(&item),
      m_role(item.subMenu ? Role::kMenu : Role::kMenuItem) {}

// ---- Texts -------------------------------------------------------------------------------------

std::string XGAccessible::GetName() const {
    if (IsMenuItem())
        return m_item->text;
    const XGAccessibleInfo* info = m_widget->GetAccessibleInfo();
    // A name given by the program wins over the shown text; an empty one counts as not given.
    if (info && !info->name.empty())
        return info->name;
    return NamedByText(m_role) ? TextOf(*m_widget) : std::string();
}

std::string XGAccessible::GetDescription() const {
    if (IsMenuItem())
        return {};
    const XGAccessibleInfo* info = m_widget->GetAccessibleInfo();
    if (!info)
        return {};
    // A sighted user's tip tells the same, so it stands in for a description not given.
    return info->description.empty() ? info->tooltip : info->description;
}

// Unlike GetName, ignores the accessible info and returns the shown text whatever the role is.
std::string XGAccessible::GetText() const {
    if (IsMenuItem())
        return m_item->text;
    return TextOf(*m_widget);
}

// ---- Numbers -----------------------------------------------------------------------------------

std::optional<XGAccessibleNumber> XGAccessible::GetNumber() const {
    if (IsMenuItem())
        return std::nullopt;
    // Filled in for any widget, but returned only for the two kinds below, which replace the step
    // of 1; for the rest the result is nullopt.
    XGAccessibleNumber number{static_cast<double>(m_widget->GetValue()),
                              static_cast<double>(m_widget->GetMinimum()),
                              static_cast<double>(m_widget->GetMaximum()), 1.0};
    if (auto* field = dynamic_cast<const XGNumberTextEditWidget*>(m_widget)) {
        number.step = field->GetStep();
        return number;
    }
    if (auto* scroll = dynamic_cast<const XGScrollWidget*>(m_widget)) {
        number.step = scroll->GetScrollSteps().line;
        return number;
    }
    return std::nullopt;
}

bool XGAccessible::SetNumber(double value) {
    // NaN and infinities are refused here, because converting NaN to an integer below would be
    // undefined.
    if (IsMenuItem() || !m_widget->IsEnabled() || !std::isfinite(value))
        return false;
    // Rounds first, then clamps, so the result is a whole number within the range: with 0 to 10,
    // 2.5 becomes 3 and 12.7 becomes 13, then 10. Clamping before the cast also keeps a huge value
    // from overflowing the integer.
    const double clamped =
        std::clamp(std::round(value), static_cast<double>(m_widget->GetMinimum()),
                   static_cast<double>(m_widget->GetMaximum()));
    const auto number = static_cast<std::int32_t>(clamped);
    // A number field commits what is set, as a typed number does; a scroll bar moves as its thumb.
    if (dynamic_cast<XGNumberTextEditWidget*>(m_widget)) {
        m_widget->SetValueNotify(number, true, true);
        return true;
    }
    if (dynamic_cast<XGScrollWidget*>(m_widget)) {
        m_widget->SetValueNotify(number, true, false);
        return true;
    }
    return false;
}

// ---- States and bounds -------------------------------------------------------------------------

std::uint32_t XGAccessible::GetStates() const {
    std::uint32_t states = IsMenuItem() ? ItemStates() : WidgetStates();
    // The focus is asked of the tree, not of the widget, so the same test works for menu items,
    // which have no widget.
    if (m_tree.GetFocus() == this)
        states |= kXGAccessibleFocused;
    return states;
}

std::uint32_t XGAccessible::WidgetStates() const {
    std::uint32_t states = 0;
    const XGWidget& w = *m_widget;
    auto* menu = dynamic_cast<const XGPopupMenuWidget*>(&w);
    if (w.IsEnabled())
        states |= kXGAccessibleEnabled;
    // A closed pop-up is out of the tree and hidden; an open one is shown in the modal layer.
    const bool visible = menu ? menu->IsOpen() : w.IsSelfVisible();
    if (visible)
        states |= kXGAccessibleVisible;
    // Showing asks for more than visible: a widget that is switched on but isn't attached to a
    // root is visible and not showing.
    if (visible && w.IsVisible() && w.GetRoot() != nullptr)
        states |= kXGAccessibleShowing;
    if (w.HasFlags(kXGFlagFocusable) && m_role != Role::kMenu)
        states |= kXGAccessibleFocusable;
    switch (m_role) {
    case Role::kRadioButton:
        // The group takes the focus for its buttons.
        states |= kXGAccessibleFocusable;
        // A radio button is also checkable, and like a toggle it is checked when its value isn't
        // 0.
        [[fallthrough]];
    case Role::kToggleButton:
        states |= kXGAccessibleCheckable;
        if (w.GetValue() != 0)
            states |= kXGAccessibleChecked;
        break;
    case Role::kComboBox:
        states |= kXGAccessibleExpandable;
        // ComboPopup() is null if the widget isn't an XGTextMenuWidget, so it is tested before
        // use.
        if (ComboPopup() && ComboPopup()->IsOpen())
            states |= kXGAccessibleExpanded;
        break;
    case Role::kSpinButton:
    case Role::kEditableText:
        states |= kXGAccessibleEditable;
        break;
    case Role::kTableRow:
        states |= kXGAccessibleSelectable;
        break;
    default:
        break;
    }
    const XGAccessibleInfo* info = w.GetAccessibleInfo();
    // For table rows this flag is what GetSelection looks at.
    if (info && info->selected)
        states |= kXGAccessibleSelected;
    return states;
}

std::uint32_t XGAccessible::ItemStates() const {
    // Holds even while the menu is closed; only the selected and showing states need an open menu.
    std::uint32_t states = kXGAccessibleSelectable | kXGAccessibleVisible;
    // An item counts as enabled only if its menu is enabled too.
    if (!m_item->IsDisabled() && m_menu->IsEnabled())
        states |= kXGAccessibleEnabled;
    // The chosen item is the menu's selection, not a checked item: a screen reader would say
    // "checked" after each choice made with the arrow keys.
    if (m_item->subMenu) {
        states |= kXGAccessibleExpandable;
        if (m_item->subMenu->IsOpen())
            states |= kXGAccessibleExpanded;
    }
    const std::int32_t index = m_menu->IndexOfItem(m_item);
    if (m_menu->IsOpen()) {
        // Selected here means highlighted in the open menu, which can differ from the item chosen
        // last; GetSelection reports that one.
        if (index == m_menu->GetHoverIndex())
            states |= kXGAccessibleSelected;
        // An item scrolled out of view has empty bounds, so it isn't showing although its menu is
        // open.
        if (XGRectWidth(GetBounds()) > 0)
            states |= kXGAccessibleShowing;
    }
    return states;
}

XGRect XGAccessible::GetBounds() const {
    if (!IsMenuItem()) {
        if (auto* menu = dynamic_cast<const XGPopupMenuWidget*>(m_widget); menu && !menu->IsOpen())
            return {};
        return m_widget->GetScreenFrame();
    }
    const std::int32_t index = m_menu->IndexOfItem(m_item);
    // Position among the rows in view. With the first visible index 20 and 10 visible rows, index
    // 25 is row 5 and has bounds, while index 30 is row 10 and gets an empty rectangle.
    const std::int32_t row = index - m_menu->GetFirstVisible();
    if (!m_menu->IsOpen() || row < 0 || row >= m_menu->GetVisibleRows())
        return {};
    // The item's rectangle is relative to the menu, so the menu's absolute origin is added to each
    // edge.
    const XGRect item = m_menu->GetItemRect(index);
    const XGPoint at = m_menu->GetAbsoluteOrigin();
    return {at.x + item.left, at.y + item.top, at.x + item.right, at.y + item.bottom};
}

// ---- Actions -----------------------------------------------------------------------------------

std::vector<XGAccessibleAction> XGAccessible::GetActions() const {
    switch (m_role) {
    case Role::kPushButton:
    case Role::kToggleButton:
    case Role::kRadioButton:
    case Role::kMenuButton:
        // Press is offered only where DoAction can carry it out, which takes an XGToggleWidget.
        return dynamic_cast<XGToggleWidget*>(m_widget)
                   ? std::vector<XGAccessibleAction>{XGAccessibleAction::kPress}
                   : std::vector<XGAccessibleAction>{};
    case Role::kComboBox:
        return {XGAccessibleAction::kOpen};
    case Role::kMenuItem:
    case Role::kTableRow:
        return {XGAccessibleAction::kActivate};
    case Role::kMenu:
        // Two things have this role: an item with a sub-menu, which can be activated, and a pop-up
        // itself, which can't.
        return IsMenuItem() ? std::vector<XGAccessibleAction>{XGAccessibleAction::kActivate}
                            : std::vector<XGAccessibleAction>{};
    case Role::kSpinButton:
        return {XGAccessibleAction::kIncrement, XGAccessibleAction::kDecrement};
    case Role::kEditableText:
        return {XGAccessibleAction::kActivate};
    default:
        return {};
    }
}

bool XGAccessible::DoAction(XGAccessibleAction action) {
    // GetActions decides what is allowed, so an action not offered for this role fails here, and a
    // new action has to be added in both methods.
    const std::vector<XGAccessibleAction> actions = GetActions();
    if (std::find(actions.begin(), actions.end(), action) == actions.end())
        return false;
    // Must come before the first use of m_widget, which an item node doesn't have. Items offer
    // nothing but kActivate, so the action needn't be looked at.
    if (IsMenuItem())
        return ActivateItem();
    if (!m_widget->IsEnabled())
        return false;
    switch (action) {
    case XGAccessibleAction::kPress:
        if (auto* toggle = dynamic_cast<XGToggleWidget*>(m_widget))
            return toggle->Press();
        return false;
    case XGAccessibleAction::kOpen:
        if (auto* menu = dynamic_cast<XGTextMenuWidget*>(m_widget)) {
            // As a click on the menu: the focus, then the pop-up.
            XGWidget::Watch alive(menu);
            // Moving the focus can run handlers that destroy the menu, hence the check of the
            // watch before the pop-up is opened.
            menu->SetFocus(true, true);
            return alive.IsAlive() && menu->OpenPopup();
        }
        return false;
    case XGAccessibleAction::kIncrement:
    case XGAccessibleAction::kDecrement:
        if (auto* field = dynamic_cast<XGNumberTextEditWidget*>(m_widget)) {
            const std::int64_t step = field->GetStep();
            field->StepBy(action == XGAccessibleAction::kIncrement ? step : -step);
            // True means that the step was passed on, not that the value changed; a field at the
            // end of its range gives true as well.
            return true;
        }
        return false;
    case XGAccessibleAction::kActivate:
        // Rows and editable texts share this action: a row passes on its focus or a click, a text
        // starts editing.
        if (m_role == Role::kTableRow)
            return ActivateRow();
        if (auto* edit = dynamic_cast<XGTextEditWidget*>(m_widget)) {
            edit->BeginEdit();
            return true;
        }
        return false;
    }
    return false;
}

// Chooses the item in one of two ways, depending on whether its menu is open. A disabled item is
// refused in both.
bool XGAccessible::ActivateItem() {
    if (m_item->IsDisabled())
        return false;
    const std::int32_t index = m_menu->IndexOfItem(m_item);
    if (m_menu->IsOpen())
        return m_menu->ChooseItemAt(index);
    // A closed menu's item is chosen as the keys choose one: the menu's value, committed.
    auto* menu = dynamic_cast<XGTextMenuWidget*>(TopMenuOf(m_menu)->GetOwner());
    // An item with a sub-menu has no value to commit, so it can't be chosen while its menu is
    // closed.
    if (menu == nullptr || m_item->subMenu || !menu->IsEnabled())
        return false;
    // The value is the item's id, not its index. Choosing the demo's "Sub-choice 2" in a closed
    // menu climbs to the top pop-up and sets its text menu to 1002.
    menu->SetValue(m_item->id, kXGNotifyCommitted, true);
    return true;
}

bool XGAccessible::ActivateRow() {
    // As Tab into the row: its first field takes the focus, which selects the row.
    XGWidget* field = m_widget->NextInTree(kXGAcceptFocus);
    // The search can run past the end of the row, so a field counts only if it lies inside it.
    if (field != nullptr && m_widget->IsAncestorOf(field)) {
        field->SetFocus(true, true);
        return true;
    }
    // A row without a field that takes the focus sends the message of a left press instead,
    // leaving the reaction to its receiver.
    m_widget->Notify(kXGNotifyLeftDown, 0);
    return true;
}

bool XGAccessible::GrabFocus() {
    if (IsMenuItem())
        return false;
    if (m_role == Role::kTableRow)
        return ActivateRow();
    XGWidget* target = m_widget;
    // The group holds the focus for its buttons, which matches the focusable state that
    // WidgetStates gives them.
    if (m_role == Role::kRadioButton && m_widget->GetParent())
        target = m_widget->GetParent();
    if (!target->Accepts(kXGAcceptFocus))
        return false;
    target->SetFocus(true, true);
    return true;
}

// ---- Structure ---------------------------------------------------------------------------------

XGPopupMenuWidget* XGAccessible::ComboPopup() const {
    // The cast turns a null m_widget into null, so this can be called on a node of any kind.
    auto* menu = dynamic_cast<XGTextMenuWidget*>(m_widget);
    return menu ? menu->GetPopupMenu() : nullptr;
}

std::vector<XGAccessible*> XGAccessible::GetLabels() const {
    std::vector<XGAccessible*> labels;
    const XGAccessibleInfo* info = m_widget ? m_widget->GetAccessibleInfo() : nullptr;
    if (info == nullptr)
        return labels;
    for (const XGWidget::Watch& label : info->labels) {
        // A label for which the tree has no node is left out, so the result can be shorter than
        // the given list.
        if (XGAccessible* node = m_tree.NodeOf(label.Get()))
            labels.push_back(node);
    }
    return labels;
}

XGAccessible* XGAccessible::GetParent() const {
    if (IsMenuItem())
        return m_tree.NodeOf(m_menu);
    return m_tree.ParentOf(*m_widget);
}

std::vector<XGAccessible*> XGAccessible::GetChildren() const {
    std::vector<XGAccessible*> children;
    XGPopupMenuWidget* items = nullptr;
    // An item with a sub-menu lists the sub-menu's items as its own children, with no node for the
    // pop-up in between.
    if (IsMenuItem())
        items = m_item->subMenu.get();
    else if (m_role == Role::kComboBox) {
        // The pop-up's node is the only child of a combo box; its items are one level further
        // down.
        if (XGAccessible* menu = m_tree.NodeOf(ComboPopup()))
            children.push_back(menu);
        return children;
    } else if (m_role == Role::kMenu)
        items = dynamic_cast<XGPopupMenuWidget*>(m_widget);
    if (items != nullptr) {
        // Lists every item, including those scrolled out of view or in a closed menu.
        for (std::int32_t i = 0; i < items->GetItemCount(); ++i)
            children.push_back(m_tree.ItemNode(*items, *items->GetItemAt(i)));
    }
    if (!IsMenuItem() && !XGAccessibleTree::IsLeaf(m_role))
        m_tree.CollectChildren(*m_widget, children);
    return children;
}

std::int32_t XGAccessible::GetIndexInParent() const {
    const XGAccessible* parent = GetParent();
    if (parent == nullptr)
        return -1;
    // The parent's list is built anew at each call, so asking each of a menu's 129 items for its
    // index builds 129 such lists.
    const std::vector<XGAccessible*> siblings = parent->GetChildren();
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() ? -1 : static_cast<std::int32_t>(it - siblings.begin());
}

// ---- Selection ---------------------------------------------------------------------------------

bool XGAccessible::HasSelection() const {
    // A radio group is recognized by its class, the other two by their role.
    return m_role == Role::kComboBox || m_role == Role::kTable ||
           (!IsMenuItem() && dynamic_cast<XGRadioWidget*>(m_widget));
}

std::vector<XGAccessible*> XGAccessible::GetSelectionCandidates() const {
    // For a table or a radio group the candidates are the children. A combo box's only child is
    // its pop-up, so the pop-up's items are taken instead; those inside sub-menus are not
    // included.
    if (m_role != Role::kComboBox)
        return GetChildren();
    std::vector<XGAccessible*> items;
    XGPopupMenuWidget* popup = ComboPopup();
    for (std::int32_t i = 0; popup && i < popup->GetItemCount(); ++i)
        items.push_back(m_tree.ItemNode(*popup, *popup->GetItemAt(i)));
    return items;
}

std::vector<XGAccessible*> XGAccessible::GetSelection() const {
    std::vector<XGAccessible*> selected;
    if (!HasSelection())
        return selected;
    for (XGAccessible* candidate : GetSelectionCandidates()) {
        // A row is chosen when it is selected, a radio button when it is checked.
        const std::uint32_t wanted =
            candidate->GetRole() == Role::kTableRow ? kXGAccessibleSelected : kXGAccessibleChecked;
        // Menu items are judged by their mark, because their selected state follows the highlight
        // and ItemStates gives them no checked state.
        if (candidate->IsMenuItem() ? candidate->m_item->HasFlags(kXGMenuItemMarked)
                                    : (candidate->GetStates() & wanted) != 0)
            selected.push_back(candidate);
    }
    return selected;
}

bool XGAccessible::Select(XGAccessible& candidate) {
    const std::vector<XGAccessible*> candidates = GetSelectionCandidates();
    // The candidate must belong to this node; one from another menu, table or group is refused
    // before anything changes.
    if (!HasSelection() ||
        std::find(candidates.begin(), candidates.end(), &candidate) == candidates.end())
        return false;
    switch (candidate.GetRole()) {
    case Role::kMenuItem:
        return candidate.ActivateItem();
    case Role::kTableRow:
        return candidate.ActivateRow();
    case Role::kRadioButton:
        // Goes through DoAction, so a disabled button is refused.
        return candidate.DoAction(XGAccessibleAction::kPress);
    default:
        // Reached by an item with a sub-menu, among others: its role is kMenu, and it can't be a
        // choice itself.
        return false;
    }
}
