#pragma once
// XGAccessibleAtk: a window's accessibility tree (XGAccessibleTree) as ATK objects under the
// window port's drawing area, which the ATK bridge of GTK carries to AT-SPI. The bridge is made
// when the drawing area's accessible is (an assistive technology uses the window); its objects
// are made when asked for, one per exposed widget or menu item, and announce what changed —
// children, states, names, values, texts, selections and the focus — from an idle callback, so
// that a burst of changes is told once, with the widgets settled. Actions and values set by an
// assistive technology also run from the main loop, never inside its call: an edit may ask the
// user something in a dialog of its own.
#include <atk/atk.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "xg/XGAccessibleTree.h"

class XGRootWidget;

class XGAccessibleAtkBridge : public XGAccessibleTree::ISink {
public:
    // What is known of one ATK object, to tell its changes precisely.
    struct Entry {
        XGAccessible* node = nullptr;
        AtkObject* listedIn = nullptr; // the object whose children list holds it
        bool childrenKnown = false;
        std::vector<AtkObject*> children;
        bool statesKnown = false;
        std::uint32_t states = 0;
        std::string name;
        std::string description;
        std::string text;
    };

    // area: the drawing area whose accessible is the top of the tree (area's own accessible).
    XGAccessibleAtkBridge(XGRootWidget& root, GtkWidget* area);
    ~XGAccessibleAtkBridge() override;
    XGAccessibleAtkBridge(const XGAccessibleAtkBridge&) = delete;
    XGAccessibleAtkBridge& operator=(const XGAccessibleAtkBridge&) = delete;

    XGAccessibleTree& GetTree() { return m_tree; }
    AtkObject* GetTopObject() const;
    // The ATK object of node, made on first use (the top's is the drawing area's accessible);
    // no reference is added. Null for null.
    AtkObject* ObjectOf(XGAccessible* node);
    // The children of object (the top or one of the bridge's), as last told.
    const std::vector<AtkObject*>& ChildrenOf(AtkObject* object);
    Entry* EntryOf(AtkObject* object);
    // Window or screen position of the drawing area's top-left corner.
    void GetAreaOrigin(gint* x, gint* y, AtkCoordType coordinates) const;
    // The drawing area has the keyboard focus (objects claim it only then).
    bool AreaHasFocus() const;
    // Runs work on node from the main loop, unless node is gone by then.
    void Defer(AtkObject* object, std::function<void(XGAccessible& node)> work);
    // The drawing area got or lost the keyboard focus.
    void OnAreaFocusChanged();

    // ---- XGAccessibleTree::ISink ---------------------------------------------------------------
    void OnNodeChanged(XGAccessible& node, std::uint32_t what) override;
    void OnFocusMoved() override;
    void OnNodeGone(XGAccessible& node) override;

    // ATK's state set of node's object.
    static AtkStateSet* StateSetOf(const XGAccessible& node, bool areaHasFocus);

private:
    struct Deferred {
        AtkObject* object; // referenced
        std::function<void(XGAccessible&)> work;
    };

    void Schedule();
    static gboolean OnIdle(gpointer self);
    void Flush();
    void FlushNode(AtkObject* object, Entry& entry, std::uint32_t what);
    void FlushChildren(AtkObject* object, Entry& entry);
    void FlushStates(AtkObject* object, Entry& entry);
    void FlushTexts(AtkObject* object, Entry& entry, std::uint32_t what);
    void FlushFocus();
    void RunDeferred();
    std::uint32_t StatesToTell(const XGAccessible& node) const;

    GtkWidget* m_area;
    XGAccessibleTree m_tree;
    std::unordered_map<XGAccessible*, AtkObject*> m_objects; // referenced, except the top's
    Entry m_top;                                             // the drawing area's accessible
    std::unordered_map<AtkObject*, Entry> m_entries;
    std::unordered_map<XGAccessible*, std::uint32_t> m_pending;
    std::vector<Deferred> m_actions;
    std::vector<AtkObject*> m_gone; // detached, referenced until the next flush has told of them
    bool m_focusPending = false;
    AtkObject* m_told = nullptr; // the object last told to have the focus (referenced)
    guint m_idle = 0;
};
