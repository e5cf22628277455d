#pragma once
// XGAccessible: one object of a window's accessibility tree, a widget or an item of a pop-up
// menu. Everything it answers is read from the widget when asked: its role (from the widget's
// kind, or the creator's), name, description, the text it shows, the number of a number field
// with its range, its states, its bounds in window coordinates, its children and its actions.
// Actions and changes go down the same paths as the user's own keys and clicks, so an edit made
// through an assistive technology is an edit like any other. Made and owned by XGAccessibleTree.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xg/XGAccessibleTypes.h"
#include "xg/XGTypes.h"

class XGAccessibleTree;
class XGPopupMenuWidget;
class XGWidget;
struct XGMenuItem;

struct XGAccessibleNumber {
    double value = 0;
    double minimum = 0;
    double maximum = 0;
    double step = 1;
};

class XGAccessible {
public:
    XGAccessible(XGAccessibleTree& tree, XGWidget& widget, XGAccessibleRole role);
    XGAccessible(XGAccessibleTree& tree, XGPopupMenuWidget& menu, XGMenuItem& item);
    XGAccessible(const XGAccessible&) = delete;
    XGAccessible& operator=(const XGAccessible&) = delete;

    // Null for a menu item.
    XGWidget* GetWidget() const { return m_widget; }
    // The item's menu and the item, or null for a widget.
    XGPopupMenuWidget* GetMenu() const { return m_menu; }
    XGMenuItem* GetItem() const { return m_item; }

    // Fixed when the object is made.
    XGAccessibleRole GetRole() const { return m_role; }
    std::string GetName() const;
    std::string GetDescription() const;
    // The text shown: a label's text, a menu's chosen item, a number field's number as shown.
    std::string GetText() const;
    // For number fields and scroll bars.
    std::optional<XGAccessibleNumber> GetNumber() const;
    // Sets a number field as a typed number does (committed: the edit is sent); false for
    // objects without a number or disabled ones.
    bool SetNumber(double value);
    std::uint32_t GetStates() const;
    bool HasStates(std::uint32_t mask) const { return (GetStates() & mask) == mask; }
    // Window coordinates; empty for an item of a closed menu or one scrolled out of view.
    XGRect GetBounds() const;

    std::vector<XGAccessibleAction> GetActions() const;
    // False when the action is not one of this object's or cannot be done now (disabled).
    bool DoAction(XGAccessibleAction action);
    // Gives the keyboard focus as Tab would; false when the object cannot take it.
    bool GrabFocus();

    // The objects whose names label this one (a field's column heading), in reading order.
    std::vector<XGAccessible*> GetLabels() const;

    // Null for the tree's top.
    XGAccessible* GetParent() const;
    std::vector<XGAccessible*> GetChildren() const;
    // -1 for the top.
    std::int32_t GetIndexInParent() const;

    // Tables (their rows), menus shown as combo boxes (their items) and radio groups (their
    // buttons) have a selection.
    bool HasSelection() const;
    std::vector<XGAccessible*> GetSelection() const;
    // The objects a selection is made among: a combo box's items, else the children.
    std::vector<XGAccessible*> GetSelectionCandidates() const;
    // Selects candidate as the user would (a row as a click on it, an item as choosing it).
    bool Select(XGAccessible& candidate);

private:
    bool IsMenuItem() const { return m_item != nullptr; }
    std::uint32_t WidgetStates() const;
    std::uint32_t ItemStates() const;
    bool ActivateItem();
    bool ActivateRow();
    XGPopupMenuWidget* ComboPopup() const;

    XGAccessibleTree& m_tree;
    XGWidget* m_widget = nullptr;
    XGPopupMenuWidget* m_menu = nullptr;
    XGMenuItem* m_item = nullptr;
    XGAccessibleRole m_role;
};
