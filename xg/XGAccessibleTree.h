#pragma once
// XGAccessibleTree: the accessibility tree of one window, made when an assistive technology
// first asks for it. Its objects (XGAccessible) are made on demand, one per exposed widget and
// one per item of a pop-up menu; widgets that expose nothing of their own (plain panels, the
// modal layer, unnamed pictures) let their children stand in their place, and a menu's pop-up
// is the child of the menu it belongs to, open or closed. The tree listens to the widgets'
// reports and tells its sink which objects changed; the sink reads them when it suits it, so a
// burst of changes is told once and never while the widgets are half rebuilt.
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "xg/XGAccessible.h"
#include "xg/XGAccessibleEvents.h"

class XGRootWidget;

// What changed of an object (XGAccessibleTree::ISink::OnNodeChanged).
constexpr std::uint32_t kXGAccessibleChangedValue = 0x01; // the text shown or the number
constexpr std::uint32_t kXGAccessibleChangedName = 0x02;  // name or description
constexpr std::uint32_t kXGAccessibleChangedStates = 0x04;
constexpr std::uint32_t kXGAccessibleChangedChildren = 0x08;
constexpr std::uint32_t kXGAccessibleChangedSelection = 0x10;

class XGAccessibleTree : private XGAccessibleEvents::IListener {
public:
    class ISink {
    public:
        virtual ~ISink() = default;
        // what: kXGAccessibleChanged* bits.
        virtual void OnNodeChanged(XGAccessible& node, std::uint32_t what) = 0;
        // The keyboard focus may have moved; GetFocus says where it is.
        virtual void OnFocusMoved() = 0;
        // node is about to be deleted (its widget or item is going).
        virtual void OnNodeGone(XGAccessible& node) = 0;
    };

    XGAccessibleTree(XGRootWidget& root, ISink& sink);
    ~XGAccessibleTree() override;
    XGAccessibleTree(const XGAccessibleTree&) = delete;
    XGAccessibleTree& operator=(const XGAccessibleTree&) = delete;

    XGRootWidget& GetRoot() const { return m_root; }
    // The object of the root widget: the window's content.
    XGAccessible& GetTop();
    // The widget's object, made on first use; null for a widget that exposes nothing of its own
    // or is not in this window (a closed pop-up counts as its menu's).
    XGAccessible* NodeOf(XGWidget* widget);
    XGAccessible* FindNode(const XGWidget* widget) const;
    XGAccessible* ItemNode(XGPopupMenuWidget& menu, XGMenuItem& item);
    // The object that has the keyboard focus (a radio group's chosen button, an open menu's
    // highlighted item), or null.
    XGAccessible* GetFocus();
    // The deepest object at point (window coordinates), or the top.
    XGAccessible* NodeAt(const XGPoint& point);

    // The role a widget's kind or its creator gives it; kNone exposes nothing of its own.
    static XGAccessibleRole RoleOf(const XGWidget& widget);
    // Roles whose widget children are parts of them, not objects of their own.
    static bool IsLeaf(XGAccessibleRole role);
    // The object that holds widget as a child (through widgets that expose nothing).
    XGAccessible* ParentOf(XGWidget& widget);
    // The exposed objects of widget's children, in reading order.
    void CollectChildren(XGWidget& widget, std::vector<XGAccessible*>& out);

private:
    // The menu as a widget: a menu being destroyed is no pop-up any more.
    using ItemKey = std::pair<const XGWidget*, const XGMenuItem*>;

    void OnWidgetChange(XGWidget& widget, XGAccessibleChange change) override;
    bool BelongsHere(XGWidget& widget) const;
    void Changed(XGAccessible* node, std::uint32_t what);
    void ChangedWidget(const XGWidget* widget, std::uint32_t what);
    void ChangedSubtree(XGWidget& widget, std::uint32_t what);
    void ChangedItems(const XGWidget* menu, std::uint32_t what);
    // The object whose children include widget's exposed children.
    XGAccessible* ContainerOf(XGWidget& widget);
    void OnValueChanged(XGWidget& widget);
    void OnStatesChanged(XGWidget& widget);
    void ForgetWidget(const XGWidget& widget);
    void ForgetItems(const XGWidget& menu);

    XGRootWidget& m_root;
    ISink& m_sink;
    std::unordered_map<const XGWidget*, std::unique_ptr<XGAccessible>> m_widgets;
    std::map<ItemKey, std::unique_ptr<XGAccessible>> m_items;
};
