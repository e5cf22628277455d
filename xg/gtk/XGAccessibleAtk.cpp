/*
 * Turns changes in an accessibility tree into ATK signals. Nodes get ATK objects when one is asked
 * for, and an entry beside each object keeps the states, texts and children to compare with later.
 * Change calls from the tree only record bits, flags and gone objects, then arrange one idle
 * callback. That callback runs deferred work first, compares the recorded nodes with their entries
 * and emits the differences, then moves the focus, and last lets go of objects whose nodes have
 * gone. The order matters: a removed child must still be alive while its removal is told.
 */
#include "xg/gtk/XGAccessibleAtk.h"

#include <algorithm>
#include <utility>

#include "xg/gtk/XGAccessibleAtkObject.h"

namespace {

// After GTK's own focus announcements (made from idle callbacks of the default idle priority),
// so that the widget the user is on is told last.
constexpr gint kIdlePriority = G_PRIORITY_DEFAULT_IDLE + 10;

// Pairs one tree state bit with one ATK state; the same bit may stand in several rows.
struct StateMap {
    std::uint32_t bit;
    AtkStateType state;
};
// Enabled has two rows, so a widget that becomes disabled loses both ATK_STATE_ENABLED and
// ATK_STATE_SENSITIVE. A bit without a row is neither put in a state set nor announced.
constexpr StateMap kStates[] = {
    {kXGAccessibleEnabled, ATK_STATE_ENABLED},       {kXGAccessibleEnabled, ATK_STATE_SENSITIVE},
    {kXGAccessibleFocusable, ATK_STATE_FOCUSABLE},   {kXGAccessibleFocused, ATK_STATE_FOCUSED},
    {kXGAccessibleSelectable, ATK_STATE_SELECTABLE}, {kXGAccessibleSelected, ATK_STATE_SELECTED},
    {kXGAccessibleCheckable, ATK_STATE_CHECKABLE},   {kXGAccessibleChecked, ATK_STATE_CHECKED},
    {kXGAccessibleExpandable, ATK_STATE_EXPANDABLE}, {kXGAccessibleExpanded, ATK_STATE_EXPANDED},
    {kXGAccessibleVisible, ATK_STATE_VISIBLE},       {kXGAccessibleShowing, ATK_STATE_SHOWING},
    {kXGAccessibleEditable, ATK_STATE_EDITABLE},
};

} // namespace

XGAccessibleAtkBridge::XGAccessibleAtkBridge(XGRootWidget& root, GtkWidget* area)
    : m_area(area), m_tree(root, *this) {
    // Not the area's accessible itself: the bridge may be made while it is being initialised.
    m_top.node = &m_tree.GetTop();
}

XGAccessibleAtkBridge::~XGAccessibleAtkBridge() {
    // The idle source holds a bare pointer to this bridge, so it must not outlive it.
    if (m_idle != 0)
        g_source_remove(m_idle);
    // Work still waiting is dropped without being run; only its object references are given back.
    for (Deferred& action : m_actions)
        g_object_unref(action.object);
    for (AtkObject* object : m_gone)
        g_object_unref(object);
    // Others may still hold references to these objects, so their pointers to node and bridge are
    // cleared before the bridge's own reference goes.
    for (auto& [node, object] : m_objects) {
        XGAtkObjectDetach(object);
        g_object_unref(object);
    }
    // This reference is separate from the one held through m_objects or m_gone.
    if (m_told)
        g_object_unref(m_told);
}

AtkObject* XGAccessibleAtkBridge::GetTopObject() const {
    return gtk_widget_get_accessible(m_area);
}

// ---- Objects -----------------------------------------------------------------------------------

AtkObject* XGAccessibleAtkBridge::ObjectOf(XGAccessible* node) {
    if (node == nullptr)
        return nullptr;
    // The top's object belongs to the drawing area, so it never enters m_objects and the bridge
    // holds no reference to it.
    if (node == &m_tree.GetTop())
        return GetTopObject();
    if (const auto it = m_objects.find(node); it != m_objects.end())
        return it->second;
    // The single reference from creation passes to m_objects, and OnNodeGone later hands it on to
    // m_gone.
    AtkObject* object = XGAtkObjectNew(*this, *node);
    m_objects[node] = object;
    Entry& entry = m_entries[object];
    entry = Entry{};
    entry.node = node;
    // What the object says from now on is told when it changes.
    entry.states = StatesToTell(*node);
    entry.statesKnown = true;
    entry.name = node->GetName();
    entry.description = node->GetDescription();
    entry.text = node->GetText();
    return object;
}

// Null gives null, which lets OnNodeGone pass an unset listedIn. A gone object still has its
// entry, with a null node, until Flush erases it.
XGAccessibleAtkBridge::Entry* XGAccessibleAtkBridge::EntryOf(AtkObject* object) {
    if (object != nullptr && object == GetTopObject())
        return &m_top;
    const auto it = m_entries.find(object);
    return it == m_entries.end() ? nullptr : &it->second;
}

const std::vector<AtkObject*>& XGAccessibleAtkBridge::ChildrenOf(AtkObject* object) {
    static const std::vector<AtkObject*> kNone;
    Entry* entry = EntryOf(object);
    if (entry == nullptr || entry->node == nullptr)
        return kNone;
    // The list is built on the first request and then kept, even when the tree changes, until
    // FlushChildren clears the flag. Removal signals can therefore give positions in the list that
    // callers last saw.
    if (!entry->childrenKnown) {
        entry->children.clear();
        for (XGAccessible* child : entry->node->GetChildren()) {
            AtkObject* childObject = ObjectOf(child);
            // ObjectOf may have grown the table: look the entry up again.
            EntryOf(childObject)->listedIn = object;
            EntryOf(object)->children.push_back(childObject);
        }
        entry = EntryOf(object);
        entry->childrenKnown = true;
    }
    return entry->children;
}

void XGAccessibleAtkBridge::GetAreaOrigin(gint* x, gint* y, AtkCoordType coordinates) const {
    // Only the position is wanted, but the size is fetched into locals that are then dropped.
    gint width = 0, height = 0;
    atk_component_get_extents(ATK_COMPONENT(GetTopObject()), x, y, &width, &height, coordinates);
}

bool XGAccessibleAtkBridge::AreaHasFocus() const {
    return gtk_widget_has_focus(m_area);
}

AtkStateSet* XGAccessibleAtkBridge::StateSetOf(const XGAccessible& node, bool areaHasFocus) {
    // A node can count as focused while the window lacks the keyboard, so the bit is masked unless
    // the area has the focus. The caller owns the returned set.
    std::uint32_t states = node.GetStates();
    if (!areaHasFocus)
        states &= ~kXGAccessibleFocused;
    AtkStateSet* set = atk_state_set_new();
    for (const StateMap& map : kStates) {
        if (states & map.bit)
            atk_state_set_add_state(set, map.state);
    }
    return set;
}

std::uint32_t XGAccessibleAtkBridge::StatesToTell(const XGAccessible& node) const {
    // The focus is told on its own.
    return node.GetStates() & ~kXGAccessibleFocused;
}

// ---- Changes -----------------------------------------------------------------------------------

void XGAccessibleAtkBridge::OnNodeChanged(XGAccessible& node, std::uint32_t what) {
    // Nobody knows an object that was never asked for.
    if (&node != &m_tree.GetTop() && m_objects.find(&node) == m_objects.end())
        return;
    // Bits add up until the flush: a name change followed by a state change leaves one record with
    // both bits and one idle callback.
    m_pending[&node] |= what;
    Schedule();
}

void XGAccessibleAtkBridge::OnFocusMoved() {
    m_focusPending = true;
    Schedule();
}

void XGAccessibleAtkBridge::OnAreaFocusChanged() {
    OnFocusMoved();
}

void XGAccessibleAtkBridge::OnNodeGone(XGAccessible& node) {
    // The node's address must not stay behind: the pending record, m_objects and the entry all
    // drop it during this call.
    m_pending.erase(&node);
    const auto it = m_objects.find(&node);
    if (it == m_objects.end())
        return;
    AtkObject* object = it->second;
    m_objects.erase(it);
    Entry& entry = m_entries[object];
    // The list that holds it is told at the next flush, with the object still there to remove.
    if (Entry* holder = EntryOf(entry.listedIn); holder && holder->node)
        m_pending[holder->node] |= kXGAccessibleChangedChildren;
    // The back pointer is cleared only where it still names this object, since another object may
    // have listed the child since.
    for (AtkObject* child : entry.children) {
        if (Entry* childEntry = EntryOf(child); childEntry && childEntry->listedIn == object)
            childEntry->listedIn = nullptr;
    }
    entry.node = nullptr;
    entry.children.clear();
    XGAtkObjectDetach(object);
    m_gone.push_back(object); // keeps its reference until the flush has told of it
    Schedule();
}

void XGAccessibleAtkBridge::Defer(AtkObject* object, std::function<void(XGAccessible&)> work) {
    // The added reference keeps the object's memory valid until RunDeferred, even if its node goes
    // first.
    m_actions.push_back({ATK_OBJECT(g_object_ref(object)), std::move(work)});
    Schedule();
}

void XGAccessibleAtkBridge::Schedule() {
    // A nonzero m_idle means a callback is already waiting, so a burst of calls shares it.
    if (m_idle == 0)
        m_idle = g_idle_add_full(kIdlePriority, OnIdle, this, nullptr);
}

gboolean XGAccessibleAtkBridge::OnIdle(gpointer self) {
    auto* bridge = static_cast<XGAccessibleAtkBridge*>(self);
    // Cleared before the flush so that Schedule can add a new source from inside it; the present
    // source ends through the return value.
    bridge->m_idle = 0;
    bridge->Flush();
    return G_SOURCE_REMOVE;
}

void XGAccessibleAtkBridge::RunDeferred() {
    std::vector<Deferred> actions;
    // Swapping first means that work which calls Defer fills the emptied member for the next
    // flush, not the vector being walked.
    actions.swap(m_actions);
    for (Deferred& action : actions) {
        // The node is asked for just before each action, because an earlier one may have removed
        // it. If the first of two actions on a button destroys the button's node, the second is
        // skipped.
        if (XGAccessible* node = XGAtkObjectNode(action.object))
            action.work(*node);
    }
    for (Deferred& action : actions)
        g_object_unref(action.object);
}

void XGAccessibleAtkBridge::Flush() {
    // Actions first: what they change is told next.
    RunDeferred();
    std::unordered_map<XGAccessible*, std::uint32_t> pending;
    // Listeners may cause further changes while signals go out; those land in the emptied map and
    // wait for another flush.
    pending.swap(m_pending);
    for (const auto& [node, what] : pending) {
        AtkObject* object = node == &m_tree.GetTop() ? GetTopObject() : nullptr;
        if (object == nullptr) {
            // A node may go while this loop runs, so its address serves only as a key until
            // m_objects confirms it.
            const auto it = m_objects.find(node);
            if (it == m_objects.end())
                continue;
            object = it->second;
        }
        if (Entry* entry = EntryOf(object))
            FlushNode(object, *entry, what);
    }
    FlushFocus();
    // Gone objects are let go only now: the lists that held them have told their removal.
    std::vector<AtkObject*> gone;
    gone.swap(m_gone);
    for (AtkObject* object : gone) {
        // The entry goes before the reference, so a later object at the same address cannot meet
        // an old entry.
        m_entries.erase(object);
        g_object_unref(object);
    }
    if (!m_actions.empty() || !m_pending.empty() || m_focusPending || !m_gone.empty())
        Schedule();
}

void XGAccessibleAtkBridge::FlushNode(AtkObject* object, Entry& entry, std::uint32_t what) {
    if (entry.node == nullptr)
        return;
    if (what & kXGAccessibleChangedChildren)
        FlushChildren(object, entry);
    // Telling may make objects, which moves entries: look this one up again.
    Entry* current = EntryOf(object);
    // For the top only the children are told here; its entry takes no snapshot of states or texts.
    if (current == nullptr || current->node == nullptr || object == GetTopObject())
        return;
    if (what & kXGAccessibleChangedStates)
        FlushStates(object, *current);
    if (what & (kXGAccessibleChangedName | kXGAccessibleChangedValue))
        FlushTexts(object, *EntryOf(object), what);
    if ((what & kXGAccessibleChangedSelection) && current->node->HasSelection())
        g_signal_emit_by_name(object, "selection-changed");
}

void XGAccessibleAtkBridge::FlushChildren(AtkObject* object, Entry& entry) {
    if (!entry.childrenKnown)
        return; // nobody has seen them: nothing to tell
    // This has to be a copy, because ChildrenOf clears and refills the entry's own vector.
    const std::vector<AtkObject*> before = entry.children;
    EntryOf(object)->childrenKnown = false;
    const std::vector<AtkObject*> after = ChildrenOf(object);
    // Removals run from the back so that each index still fits the list as the listener has it.
    // From A B C D to A D E, C goes at 2, B at 1, and then E is added at 2. A mere change of order
    // emits nothing.
    for (std::size_t i = before.size(); i-- > 0;) {
        if (std::find(after.begin(), after.end(), before[i]) == after.end())
            g_signal_emit_by_name(object, "children-changed::remove", static_cast<guint>(i),
                                  before[i]);
    }
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (std::find(before.begin(), before.end(), after[i]) == before.end())
            g_signal_emit_by_name(object, "children-changed::add", static_cast<guint>(i), after[i]);
    }
}

void XGAccessibleAtkBridge::FlushStates(AtkObject* object, Entry& entry) {
    const std::uint32_t now = StatesToTell(*entry.node);
    // The exclusive or keeps just the bits that differ: from 0011 to 0110 it gives 0101, so the
    // lowest bit is told as lost and the third as gained.
    const std::uint32_t changed = now ^ entry.states;
    entry.states = now;
    if (changed == 0)
        return;
    for (const StateMap& map : kStates) {
        if (changed & map.bit)
            atk_object_notify_state_change(object, map.state, (now & map.bit) != 0);
    }
}

void XGAccessibleAtkBridge::FlushTexts(AtkObject* object, Entry& entry, std::uint32_t what) {
    XGAccessible& node = *entry.node;
    // Names and descriptions are compared on value changes too, and signals go out only where the
    // string really differs.
    if (std::string name = node.GetName(); name != entry.name) {
        entry.name = std::move(name);
        g_object_notify(G_OBJECT(object), "accessible-name");
    }
    if (std::string description = node.GetDescription(); description != entry.description) {
        EntryOf(object)->description = std::move(description);
        g_object_notify(G_OBJECT(object), "accessible-description");
    }
    if (!(what & kXGAccessibleChangedValue))
        return;
    Entry& current = *EntryOf(object);
    std::string text = node.GetText();
    if (XGAtkHasText(node) && text != current.text) {
        // The text is replaced as a whole: from "cat" to "cart" listeners get a removal of 3
        // characters at 0, then an insertion of 4 at 0. Lengths count characters, not bytes, and
        // an empty side sends no signal.
        const std::string before = std::move(current.text);
        current.text = text;
        if (!before.empty())
            g_signal_emit_by_name(object, "text-remove", 0,
                                  static_cast<gint>(g_utf8_strlen(before.c_str(), -1)),
                                  before.c_str());
        if (!text.empty())
            g_signal_emit_by_name(object, "text-insert", 0,
                                  static_cast<gint>(g_utf8_strlen(text.c_str(), -1)), text.c_str());
    }
    if (XGAtkHasValue(node))
        g_object_notify(G_OBJECT(object), "accessible-value");
}

void XGAccessibleAtkBridge::FlushFocus() {
    if (!m_focusPending)
        return;
    m_focusPending = false;
    AtkObject* focus = AreaHasFocus() ? ObjectOf(m_tree.GetFocus()) : nullptr;
    // Focus on the top counts as no focus here, so an object told earlier still hears that it lost
    // it.
    if (focus == GetTopObject())
        focus = nullptr;
    // Comparing addresses works because m_told holds a reference: no new object can take that
    // address meanwhile.
    if (focus == m_told)
        return;
    if (m_told) {
        AtkObject* old = std::exchange(m_told, nullptr);
        // An object whose node has gone gets no focus signal, only its reference back.
        if (XGAtkObjectNode(old))
            atk_object_notify_state_change(old, ATK_STATE_FOCUSED, FALSE);
        g_object_unref(old);
    }
    if (focus) {
        m_told = ATK_OBJECT(g_object_ref(focus));
        atk_object_notify_state_change(focus, ATK_STATE_FOCUSED, TRUE);
    }
}
