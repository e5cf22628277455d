/*
 * Defines the GObject types that answer ATK's calls for accessibility nodes, and the functions
 * that make and detach such objects. An object holds bare pointers to one node and to the bridge;
 * calls that need them check them first and give an empty or refusing answer once they are
 * cleared. Reads go to the node or through the bridge's entries and child lists, while actions,
 * new values and selections are handed to the bridge's Defer to run later. GObject ties interfaces
 * to a type, so a type is registered for each combination of action, value, text and selection
 * that is needed, derived from a base with the shared object and component calls.
 */
#include "xg/gtk/XGAccessibleAtkObject.h"

#include <algorithm>
#include <string>
#include <vector>

#include "xg/XGAccessible.h"
#include "xg/gtk/XGAccessibleAtk.h"

namespace {

// The instance as GObject allocates it. The parent must come first so that a pointer to this
// struct is also a pointer to its AtkObject. The memory arrives zero-filled and no C++ constructor
// runs, so the fields have to stay plain pointers.
struct XGAtkObject {
    AtkObject parent;
    XGAccessibleAtkBridge* bridge; // null once detached
    XGAccessible* node;            // null once detached
};

// Adds nothing to ATK's class, but gives the type registrations their class size.
struct XGAtkObjectClass {
    AtkObjectClass parentClass;
};

gpointer g_baseParentClass = nullptr;

// Declared ahead because Self checks against the type, while the type's class setup refers to
// functions built on Self.
GType BaseType();

// Types made by TypeFor derive from the base type and pass the check. Null and accessibles of
// other types give null, so callers may hand in whatever ATK passes them.
XGAtkObject* Self(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_TYPE(object, BaseType()) ? static_cast<XGAtkObject*>(object)
                                                          : nullptr;
}

XGAccessible* Node(gpointer object) {
    XGAtkObject* self = Self(object);
    return self ? self->node : nullptr;
}

// A bridge is returned only while the node is set too. Functions that have checked the bridge can
// therefore use Node(object) without another test.
XGAccessibleAtkBridge* Bridge(gpointer object) {
    XGAtkObject* self = Self(object);
    return self && self->node ? self->bridge : nullptr;
}

// For ATK calls whose caller receives a reference to release; the bridge's lists themselves hand
// out objects without one.
gpointer Ref(AtkObject* object) {
    return object ? g_object_ref(object) : nullptr;
}

// ---- AtkObject ---------------------------------------------------------------------------------

const gchar* GetName(AtkObject* object) {
    XGAccessibleAtkBridge* bridge = Bridge(object);
    if (!bridge)
        return nullptr;
    XGAccessibleAtkBridge::Entry* entry = bridge->EntryOf(object);
    // ATK expects a string it does not free, so the text is kept in the object's entry. The
    // pointer holds until the entry's name is next replaced or the entry is erased.
    entry->name = Node(object)->GetName();
    return entry->name.c_str();
}

const gchar* GetDescription(AtkObject* object) {
    XGAccessibleAtkBridge* bridge = Bridge(object);
    if (!bridge)
        return nullptr;
    XGAccessibleAtkBridge::Entry* entry = bridge->EntryOf(object);
    // Kept in the entry for the same reason as the name.
    entry->description = Node(object)->GetDescription();
    return entry->description.c_str();
}

AtkObject* GetParent(AtkObject* object) {
    // ObjectOf makes the parent's object if it does not exist yet, or gives the drawing area's
    // accessible when the parent is the top. No reference is added.
    XGAccessibleAtkBridge* bridge = Bridge(object);
    return bridge ? bridge->ObjectOf(Node(object)->GetParent()) : nullptr;
}

gint GetChildCount(AtkObject* object) {
    // Asking for the count also builds the child list, and from then on FlushChildren announces
    // changes to it.
    XGAccessibleAtkBridge* bridge = Bridge(object);
    return bridge ? static_cast<gint>(bridge->ChildrenOf(object).size()) : 0;
}

AtkObject* RefChild(AtkObject* object, gint index) {
    XGAccessibleAtkBridge* bridge = Bridge(object);
    if (!bridge || index < 0)
        return nullptr;
    // The index refers to the bridge's kept list, so it agrees with GetChildCount and with the
    // positions in the children-changed signals.
    const std::vector<AtkObject*>& children = bridge->ChildrenOf(object);
    return static_cast<std::size_t>(index) < children.size()
               ? static_cast<AtkObject*>(Ref(children[static_cast<std::size_t>(index)]))
               : nullptr;
}

gint GetIndexInParent(AtkObject* object) {
    XGAccessibleAtkBridge* bridge = Bridge(object);
    AtkObject* parent = bridge ? GetParent(object) : nullptr;
    if (!parent)
        return -1;
    // The search uses the parent's kept list. An object that is not in that list yet gets -1, as
    // does one that is detached or has no parent.
    const std::vector<AtkObject*>& siblings = bridge->ChildrenOf(parent);
    const auto it = std::find(siblings.begin(), siblings.end(), object);
    return it == siblings.end() ? -1 : static_cast<gint>(it - siblings.begin());
}

AtkStateSet* RefStateSet(AtkObject* object) {
    XGAccessibleAtkBridge* bridge = Bridge(object);
    // An object can outlive its widget while someone holds a reference; such an object reports the
    // defunct state and nothing else.
    if (!bridge) {
        AtkStateSet* states = atk_state_set_new();
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    return XGAccessibleAtkBridge::StateSetOf(*Node(object), bridge->AreaHasFocus());
}

AtkRelationSet* RefRelationSet(AtkObject* object) {
    // The caller always gets a set to release, empty when the node is gone or has no labels.
    AtkRelationSet* relations = atk_relation_set_new();
    XGAccessibleAtkBridge* bridge = Bridge(object);
    if (!bridge)
        return relations;
    std::vector<AtkObject*> labels;
    for (XGAccessible* label : Node(object)->GetLabels())
        labels.push_back(bridge->ObjectOf(label));
    if (!labels.empty()) {
        AtkRelation* relation = atk_relation_new(labels.data(), static_cast<gint>(labels.size()),
                                                 ATK_RELATION_LABELLED_BY);
        atk_relation_set_add(relations, relation);
        // The set takes its own reference to the relation, so the one from creation is given back.
        g_object_unref(relation);
    }
    return relations;
}

// Runs once for the base type's class. The derived types register no class setup of their own and
// inherit these functions.
void BaseClassInit(gpointer klass, gpointer) {
    g_baseParentClass = g_type_class_peek_parent(klass);
    auto* atk = static_cast<AtkObjectClass*>(klass);
    atk->get_name = GetName;
    atk->get_description = GetDescription;
    atk->get_parent = GetParent;
    atk->get_n_children = GetChildCount;
    atk->ref_child = RefChild;
    atk->get_index_in_parent = GetIndexInParent;
    atk->ref_state_set = RefStateSet;
    atk->ref_relation_set = RefRelationSet;
}

// ---- AtkComponent ------------------------------------------------------------------------------

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                AtkCoordType coordinates) {
    XGAccessibleAtkBridge* bridge = Bridge(component);
    gint left = 0, top = 0;
    XGRect bounds;
    if (bridge) {
        // Node bounds are relative to the drawing area, so its origin in the requested coordinates
        // is added. With the origin at 100, 50 and bounds starting at 10, 20 the answer is 110,
        // 70. Each output pointer may be null.
        bridge->GetAreaOrigin(&left, &top, coordinates);
        bounds = Node(component)->GetBounds();
    }
    if (x)
        *x = left + bounds.left;
    if (y)
        *y = top + bounds.top;
    if (width)
        *width = XGRectWidth(bounds);
    if (height)
        *height = XGRectHeight(bounds);
}

gboolean GrabFocus(AtkComponent* component) {
    XGAccessibleAtkBridge* bridge = Bridge(component);
    // Unlike actions and values this runs inside the call, so the caller gets the node's own
    // answer.
    return bridge && Node(component)->GrabFocus();
}

AtkObject* RefAccessibleAtPoint(AtkComponent* component, gint x, gint y, AtkCoordType coordinates) {
    XGAccessibleAtkBridge* bridge = Bridge(component);
    if (!bridge)
        return nullptr;
    gint left = 0, top = 0;
    bridge->GetAreaOrigin(&left, &top, coordinates);
    XGAccessible* self = Node(component);
    // The point is brought back to the drawing area's coordinates by taking off its origin, the
    // reverse of GetExtents.
    XGAccessible* found = bridge->GetTree().NodeAt({x - left, y - top});
    // The hit is looked up in the whole tree and then followed upwards to see whether it lies
    // under this object. A hit on a grandchild returns the grandchild itself; a hit on this
    // object, or outside its subtree, returns null.
    for (XGAccessible* n = found; n; n = n->GetParent()) {
        if (n == self)
            return found == self ? nullptr : static_cast<AtkObject*>(Ref(bridge->ObjectOf(found)));
    }
    return nullptr;
}

AtkLayer GetLayer(AtkComponent* component) {
    // A node with a menu is reported in the popup layer; a detached object falls back to the
    // widget layer.
    XGAccessible* node = Node(component);
    return node && node->GetMenu() ? ATK_LAYER_POPUP : ATK_LAYER_WIDGET;
}

// Fills in the component calls answered here; the interface's other entries keep ATK's defaults.
void ComponentInit(gpointer iface, gpointer) {
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = GetExtents;
    component->grab_focus = GrabFocus;
    component->ref_accessible_at_point = RefAccessibleAtPoint;
    component->get_layer = GetLayer;
}

// ---- AtkAction ---------------------------------------------------------------------------------

std::vector<XGAccessibleAction> ActionsOf(gpointer object) {
    // The list is read afresh on each call, so an index is good only for the node's actions at
    // that moment. A detached object has none.
    XGAccessible* node = Node(object);
    return node ? node->GetActions() : std::vector<XGAccessibleAction>{};
}

gint GetActionCount(AtkAction* action) {
    return static_cast<gint>(ActionsOf(action).size());
}

const gchar* GetActionName(AtkAction* action, gint index) {
    const std::vector<XGAccessibleAction> actions = ActionsOf(action);
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (index < 0 || static_cast<std::size_t>(index) >= actions.size())
        return nullptr;
    return XGAccessibleActionName(actions[static_cast<std::size_t>(index)]);
}

gboolean DoAction(AtkAction* action, gint index) {
    const std::vector<XGAccessibleAction> actions = ActionsOf(action);
    XGAccessibleAtkBridge* bridge = Bridge(action);
    if (!bridge || index < 0 || static_cast<std::size_t>(index) >= actions.size() ||
        !Node(action)->HasStates(kXGAccessibleEnabled))
        return FALSE;
    const XGAccessibleAction chosen = actions[static_cast<std::size_t>(index)];
    // The action itself is captured, not its index, so a list that changes before the main loop
    // runs cannot lead to a different action. TRUE means accepted for later, not carried out.
    bridge->Defer(ATK_OBJECT(action), [chosen](XGAccessible& node) { node.DoAction(chosen); });
    return TRUE;
}

void ActionInit(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->get_n_actions = GetActionCount;
    action->get_name = GetActionName;
    // Both names come from the same function, so the localized name is the same text as the plain
    // one.
    action->get_localized_name = GetActionName;
    action->do_action = DoAction;
}

// ---- AtkValue ----------------------------------------------------------------------------------

XGAccessibleNumber NumberOf(gpointer object) {
    XGAccessible* node = Node(object);
    // A detached node and a node without a number both end in a default-constructed number, which
    // spares the callers a test.
    const std::optional<XGAccessibleNumber> number = node ? node->GetNumber() : std::nullopt;
    return number.value_or(XGAccessibleNumber{});
}

// g_value_init needs a value that holds no type yet, so the caller must pass an unset, zero-filled
// GValue.
void SetDouble(GValue* value, double number) {
    g_value_init(value, G_TYPE_DOUBLE);
    g_value_set_double(value, number);
}

void GetCurrentValue(AtkValue* object, GValue* value) {
    SetDouble(value, NumberOf(object).value);
}
void GetMinimumValue(AtkValue* object, GValue* value) {
    SetDouble(value, NumberOf(object).minimum);
}
void GetMaximumValue(AtkValue* object, GValue* value) {
    SetDouble(value, NumberOf(object).maximum);
}
void GetMinimumIncrement(AtkValue* object, GValue* value) {
    SetDouble(value, NumberOf(object).step);
}

gboolean SetNumber(AtkValue* object, double number) {
    XGAccessibleAtkBridge* bridge = Bridge(object);
    // The enabled state is checked at the time of the call; the number is passed on without a
    // range check here.
    if (!bridge || !Node(object)->HasStates(kXGAccessibleEnabled))
        return FALSE;
    bridge->Defer(ATK_OBJECT(object), [number](XGAccessible& node) { node.SetNumber(number); });
    return TRUE;
}

gboolean SetCurrentValue(AtkValue* object, const GValue* value) {
    // Accepts a double or anything GLib can turn into one: an integer value of 5 arrives as 5.0.
    // Other types, such as an object, are refused before the transform.
    if (!G_VALUE_HOLDS(value, G_TYPE_DOUBLE) &&
        !g_value_type_transformable(G_VALUE_TYPE(value), G_TYPE_DOUBLE))
        return FALSE;
    GValue number = G_VALUE_INIT;
    g_value_init(&number, G_TYPE_DOUBLE);
    g_value_transform(value, &number);
    // The local value holds a plain double and owns no memory, so it needs no unset.
    return SetNumber(object, g_value_get_double(&number));
}

void GetValueAndText(AtkValue* object, gdouble* value, gchar** text) {
    XGAccessible* node = Node(object);
    if (value)
        *value = NumberOf(object).value;
    // The text is a fresh copy for the caller to free, or null for a detached object. Either
    // output may be left out.
    if (text)
        *text = node ? g_strdup(node->GetText().c_str()) : nullptr;
}

AtkRange* GetRange(AtkValue* object) {
    const XGAccessibleNumber number = NumberOf(object);
    // A new range for the caller to free, without a description.
    return atk_range_new(number.minimum, number.maximum, nullptr);
}

gdouble GetIncrement(AtkValue* object) {
    return NumberOf(object).step;
}

// This ATK call returns nothing, so a refusal by SetNumber cannot be reported.
void SetValue(AtkValue* object, gdouble value) {
    SetNumber(object, value);
}

// Serves both the GValue-based calls and the newer double-based ones. Both read through NumberOf
// and write through SetNumber, so they agree.
void ValueInit(gpointer iface, gpointer) {
    auto* value = static_cast<AtkValueIface*>(iface);
    value->get_current_value = GetCurrentValue;
    value->get_maximum_value = GetMaximumValue;
    value->get_minimum_value = GetMinimumValue;
    value->get_minimum_increment = GetMinimumIncrement;
    value->set_current_value = SetCurrentValue;
    value->get_value_and_text = GetValueAndText;
    value->get_range = GetRange;
    value->get_increment = GetIncrement;
    value->set_value = SetValue;
}

// ---- AtkText -----------------------------------------------------------------------------------

std::string TextOf(gpointer object) {
    // Every text call fetches the text again, so offsets refer to the text at the time of the
    // call. A detached object has empty text.
    XGAccessible* node = Node(object);
    return node ? node->GetText() : std::string();
}

// ATK offsets count characters while std::string counts bytes: "né" takes 3 bytes but has length
// 2.
gint Length(const std::string& text) {
    return static_cast<gint>(g_utf8_strlen(text.c_str(), -1));
}

gchar* Substring(const std::string& text, gint start, gint end) {
    const gint length = Length(text);
    // A negative or too large end means the end of the text. It has to be settled before start,
    // which is clamped against it. For "abcdef", 2 to -1 gives "cdef", and 9 to 4 gives an empty
    // string. The result is newly allocated.
    if (end < 0 || end > length)
        end = length;
    start = std::clamp(start, 0, end);
    return g_utf8_substring(text.c_str(), start, end);
}

gchar* GetText(AtkText* object, gint start, gint end) {
    return Substring(TextOf(object), start, end);
}

gint GetCharacterCount(AtkText* object) {
    return Length(TextOf(object));
}

// No caret position is offered; the answer is 0 for every text.
gint GetCaretOffset(AtkText*) {
    return 0;
}

gunichar GetCharacterAtOffset(AtkText* object, gint offset) {
    const std::string text = TextOf(object);
    // The range test must come first, because the GLib walk to the offset does not stop at the end
    // of the string. Out of range gives 0.
    if (offset < 0 || offset >= Length(text))
        return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(text.c_str(), offset));
}

// The character, the word (between blanks) or the whole text at offset.
gchar* TextAround(AtkText* object, gint offset, bool character, bool word, gint* start, gint* end) {
    const std::string text = TextOf(object);
    const gint length = Length(text);
    // An offset equal to the length is allowed; a character request there gives an empty range at
    // the end.
    offset = std::clamp(offset, 0, length);
    gint from = 0, to = length;
    if (character) {
        from = offset;
        to = std::min(offset + 1, length);
    } else if (word) {
        // Takes a character offset and must be called only with offsets from 0 to length - 1; both
        // loops test their bound first.
        auto blankAt = [&](gint i) {
            return g_unichar_isspace(g_utf8_get_char(g_utf8_offset_to_pointer(text.c_str(), i)));
        };
        // The range grows both ways to the nearest blanks. In "save all files", offset 6 gives 5
        // to 8, "all". Offset 8, the blank behind it, gives the same word, since the leftward walk
        // looks at the character before. Between two blanks the range is empty.
        from = offset;
        while (from > 0 && !blankAt(from - 1))
            --from;
        to = offset;
        while (to < length && !blankAt(to))
            ++to;
    }
    if (start)
        *start = from;
    if (end)
        *end = to;
    return Substring(text, from, to);
}

gchar* GetStringAtOffset(AtkText* object, gint offset, AtkTextGranularity granularity, gint* start,
                         gint* end) {
    // Granularities other than character and word, such as line or sentence, give the whole text.
    return TextAround(object, offset, granularity == ATK_TEXT_GRANULARITY_CHAR,
                      granularity == ATK_TEXT_GRANULARITY_WORD, start, end);
}

gchar* GetTextAtOffset(AtkText* object, gint offset, AtkTextBoundary boundary, gint* start,
                       gint* end) {
    // Word start and word end boundaries are treated alike: the range covers the word without the
    // blanks around it.
    return TextAround(object, offset, boundary == ATK_TEXT_BOUNDARY_CHAR,
                      boundary == ATK_TEXT_BOUNDARY_WORD_START ||
                          boundary == ATK_TEXT_BOUNDARY_WORD_END,
                      start, end);
}

// Answers for the text both before and after an offset with an empty range there. The empty string
// is still allocated, because the caller frees it.
gchar* GetTextBeside(AtkText*, gint offset, AtkTextBoundary, gint* start, gint* end) {
    if (start)
        *start = offset;
    if (end)
        *end = offset;
    return g_strdup("");
}

void GetCharacterExtents(AtkText* object, gint, gint* x, gint* y, gint* width, gint* height,
                         AtkCoordType coordinates) {
    // Characters have no boxes of their own here: every offset gets the bounds of the whole
    // object.
    GetExtents(ATK_COMPONENT(object), x, y, width, height, coordinates);
}

gint GetOffsetAtPoint(AtkText*, gint, gint, AtkCoordType) {
    return 0;
}

gint GetSelectionCount(AtkText*) {
    return 0;
}

// Matches the selection count of 0: whatever the index, the range is empty and there is no string.
gchar* GetTextSelection(AtkText*, gint, gint* start, gint* end) {
    if (start)
        *start = 0;
    if (end)
        *end = 0;
    return nullptr;
}

AtkAttributeSet* GetRunAttributes(AtkText* object, gint, gint* start, gint* end) {
    if (start)
        *start = 0;
    // The whole text is one run from 0 to its length. A null result is an empty attribute list.
    if (end)
        *end = GetCharacterCount(object);
    return nullptr;
}

// Caret moves and selection changes are not filled in; only calls that read are answered here.
void TextInit(gpointer iface, gpointer) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = GetText;
    text->get_character_count = GetCharacterCount;
    text->get_caret_offset = GetCaretOffset;
    text->get_character_at_offset = GetCharacterAtOffset;
    text->get_string_at_offset = GetStringAtOffset;
    text->get_text_at_offset = GetTextAtOffset;
    // Before and after share one function because the answer is the same.
    text->get_text_before_offset = GetTextBeside;
    text->get_text_after_offset = GetTextBeside;
    text->get_character_extents = GetCharacterExtents;
    text->get_offset_at_point = GetOffsetAtPoint;
    text->get_n_selections = GetSelectionCount;
    text->get_selection = GetTextSelection;
    text->get_run_attributes = GetRunAttributes;
}

// ---- AtkSelection ------------------------------------------------------------------------------

XGAccessible* CandidateAt(gpointer object, gint index) {
    XGAccessible* node = Node(object);
    if (!node || index < 0)
        return nullptr;
    // Index counts the node's selection candidates, a list read anew from the node, not the
    // bridge's kept children.
    const std::vector<XGAccessible*> candidates = node->GetSelectionCandidates();
    return static_cast<std::size_t>(index) < candidates.size()
               ? candidates[static_cast<std::size_t>(index)]
               : nullptr;
}

gboolean AddSelection(AtkSelection* object, gint index) {
    XGAccessibleAtkBridge* bridge = Bridge(object);
    XGAccessible* candidate = CandidateAt(object, index);
    if (!bridge || !candidate)
        return FALSE;
    // The index is captured, not the candidate, whose node may be gone by the time this runs. The
    // range is therefore tested again: with index 3 and a list shrunk to 2, nothing is selected.
    bridge->Defer(ATK_OBJECT(object), [index](XGAccessible& node) {
        const std::vector<XGAccessible*> candidates = node.GetSelectionCandidates();
        if (static_cast<std::size_t>(index) < candidates.size())
            node.Select(*candidates[static_cast<std::size_t>(index)]);
    });
    return TRUE;
}

// Stands in for clearing and for selecting everything, neither of which is offered through ATK.
gboolean Refuse(AtkSelection*) {
    return FALSE;
}

// Same refusal with the signature that removing one selection needs.
gboolean RefuseIndex(AtkSelection*, gint) {
    return FALSE;
}

AtkObject* RefSelection(AtkSelection* object, gint index) {
    XGAccessibleAtkBridge* bridge = Bridge(object);
    if (!bridge || index < 0)
        return nullptr;
    // Here the index counts the selected nodes only, unlike AddSelection and IsChildSelected,
    // where it counts candidates.
    const std::vector<XGAccessible*> selected = Node(object)->GetSelection();
    if (static_cast<std::size_t>(index) >= selected.size())
        return nullptr;
    return static_cast<AtkObject*>(
        Ref(bridge->ObjectOf(selected[static_cast<std::size_t>(index)])));
}

gint GetSelectedCount(AtkSelection* object) {
    XGAccessible* node = Node(object);
    return node ? static_cast<gint>(node->GetSelection().size()) : 0;
}

gboolean IsChildSelected(AtkSelection* object, gint index) {
    XGAccessible* candidate = CandidateAt(object, index);
    if (!candidate)
        return FALSE;
    // A non-null candidate implies a live node, so Node(object) needs no second test.
    const std::vector<XGAccessible*> selected = Node(object)->GetSelection();
    return std::find(selected.begin(), selected.end(), candidate) != selected.end();
}

void SelectionInit(gpointer iface, gpointer) {
    auto* selection = static_cast<AtkSelectionIface*>(iface);
    selection->add_selection = AddSelection;
    selection->clear_selection = Refuse;
    selection->ref_selection = RefSelection;
    selection->get_selection_count = GetSelectedCount;
    selection->is_child_selected = IsChildSelected;
    selection->remove_selection = RefuseIndex;
    selection->select_all_selection = Refuse;
}

// ---- Types -------------------------------------------------------------------------------------

constexpr unsigned kHasAction = 0x1;
// Each flag is a separate bit, so that any combination gives its own number from 0 to 15 for
// TypeFor.
constexpr unsigned kHasValue = 0x2;
constexpr unsigned kHasText = 0x4;
constexpr unsigned kHasSelection = 0x8;

GType BaseType() {
    // A type name can be registered only once in a process, so the result is kept for later calls.
    static GType type = 0;
    if (type == 0) {
        const GTypeInfo info{
            sizeof(XGAtkObjectClass), nullptr, nullptr, BaseClassInit, nullptr, nullptr,
            sizeof(XGAtkObject),      0,       nullptr, nullptr};
        type =
            g_type_register_static(ATK_TYPE_OBJECT, "XGAccessibleAtkObject", &info, GTypeFlags(0));
        // The component interface sits on the base type, so the derived types have it without a
        // flag.
        const GInterfaceInfo component{ComponentInit, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
    }
    return type;
}

GType TypeFor(unsigned interfaces) {
    // One slot for each combination of the four flags. The slot for 0 stays unused, as a node
    // without these interfaces gets the base type.
    static GType types[16] = {};
    if (interfaces == 0)
        return BaseType();
    // A reference into the table, so that the registration below fills the slot for the next call.
    GType& type = types[interfaces & 0xF];
    if (type != 0)
        return type;
    const GTypeInfo info{sizeof(XGAtkObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                         sizeof(XGAtkObject),      0,       nullptr, nullptr};
    // The flags make the name unique: action with text is 1 + 4, giving XGAccessibleAtkObject5.
    const std::string name = "XGAccessibleAtkObject" + std::to_string(interfaces);
    type = g_type_register_static(BaseType(), name.c_str(), &info, GTypeFlags(0));
    const struct {
        unsigned bit;
        GType iface;
        GInterfaceInitFunc init;
    } parts[] = {{kHasAction, ATK_TYPE_ACTION, ActionInit},
                 {kHasValue, ATK_TYPE_VALUE, ValueInit},
                 {kHasText, ATK_TYPE_TEXT, TextInit},
                 {kHasSelection, ATK_TYPE_SELECTION, SelectionInit}};
    // All interfaces are added before the type is returned, thus before an object of it exists.
    for (const auto& part : parts) {
        if (interfaces & part.bit) {
            const GInterfaceInfo iface{part.init, nullptr, nullptr};
            g_type_add_interface_static(type, part.iface, &iface);
        }
    }
    return type;
}

// Evaluated once, when the object is made. An object's type is fixed after that, so a node that
// later gains a number or its first action does not gain the interface on its existing object.
unsigned InterfacesOf(const XGAccessible& node) {
    unsigned interfaces = 0;
    if (!node.GetActions().empty())
        interfaces |= kHasAction;
    if (XGAtkHasValue(node))
        interfaces |= kHasValue;
    if (XGAtkHasText(node))
        interfaces |= kHasText;
    if (node.HasSelection())
        interfaces |= kHasSelection;
    return interfaces;
}

} // namespace

AtkRole XGAtkRoleOf(const XGAccessible& node) {
    // There is no default case, so compilers that check switches over enums can point out a role
    // added without a mapping.
    switch (node.GetRole()) {
    case XGAccessibleRole::kNone:
    case XGAccessibleRole::kPanel:
        return ATK_ROLE_PANEL;
    case XGAccessibleRole::kPushButton:
        return ATK_ROLE_PUSH_BUTTON;
    case XGAccessibleRole::kToggleButton:
        return ATK_ROLE_TOGGLE_BUTTON;
    case XGAccessibleRole::kRadioButton:
        return ATK_ROLE_RADIO_BUTTON;
    case XGAccessibleRole::kText:
        return ATK_ROLE_LABEL;
    case XGAccessibleRole::kEditableText:
        return ATK_ROLE_ENTRY;
    case XGAccessibleRole::kSpinButton:
        return ATK_ROLE_SPIN_BUTTON;
    case XGAccessibleRole::kComboBox:
        return ATK_ROLE_COMBO_BOX;
    case XGAccessibleRole::kMenuButton:
        return ATK_ROLE_PUSH_BUTTON_MENU;
    case XGAccessibleRole::kMenu:
        return ATK_ROLE_MENU;
    case XGAccessibleRole::kMenuItem:
        return ATK_ROLE_MENU_ITEM;
    case XGAccessibleRole::kScrollBar:
        return ATK_ROLE_SCROLL_BAR;
    case XGAccessibleRole::kTable:
        return ATK_ROLE_TABLE;
    case XGAccessibleRole::kTableRow:
        // A row of widgets is a named group to screen readers: they tell a table row's name
        // only for a row of cells, and a group's whenever the focus comes into it.
        return ATK_ROLE_PANEL;
    case XGAccessibleRole::kColumnHeader:
        return ATK_ROLE_COLUMN_HEADER;
    case XGAccessibleRole::kImage:
        return ATK_ROLE_IMAGE;
    case XGAccessibleRole::kStatusBar:
        return ATK_ROLE_STATUSBAR;
    }
    // Reached only by a value that none of the cases names.
    return ATK_ROLE_UNKNOWN;
}

// Used both to choose the object's type and to decide whether a flush announces a new value.
bool XGAtkHasValue(const XGAccessible& node) {
    return node.GetNumber().has_value();
}

// Decided by role and not by content, so a label whose text is empty for now still gets the text
// interface.
bool XGAtkHasText(const XGAccessible& node) {
    switch (node.GetRole()) {
    case XGAccessibleRole::kText:
    case XGAccessibleRole::kEditableText:
    case XGAccessibleRole::kSpinButton:
    case XGAccessibleRole::kComboBox:
    case XGAccessibleRole::kMenuItem:
    case XGAccessibleRole::kColumnHeader:
    case XGAccessibleRole::kStatusBar:
        return true;
    default:
        return false;
    }
}

// Returns an object with one reference, which ObjectOf stores. Node and bridge are set before
// ATK's initialisation so that calls from there on find them, but the bridge makes the object's
// entry only after this returns.
AtkObject* XGAtkObjectNew(XGAccessibleAtkBridge& bridge, XGAccessible& node) {
    auto* self = static_cast<XGAtkObject*>(g_object_new(TypeFor(InterfacesOf(node)), nullptr));
    self->bridge = &bridge;
    self->node = &node;
    AtkObject* object = ATK_OBJECT(self);
    atk_object_initialize(object, nullptr);
    atk_object_set_role(object, XGAtkRoleOf(node));
    return object;
}

// Cuts the object off from a node or bridge that is going away, without releasing a reference.
// Doing it twice is harmless, and an object of another type is left alone.
void XGAtkObjectDetach(AtkObject* object) {
    if (XGAtkObject* self = Self(object)) {
        self->node = nullptr;
        self->bridge = nullptr;
    }
}

// Lets the bridge ask whether an object still has its node: null means detached or not one of
// these types. Deferred work and focus changes depend on this test.
XGAccessible* XGAtkObjectNode(AtkObject* object) {
    return Node(object);
}
