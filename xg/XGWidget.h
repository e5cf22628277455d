#pragma once
// XGWidget: the base of every element the toolkit draws. Widgets form one tree per window; a
// parent owns its children, the top of a rooted tree is an XGRootWidget owned by a window port.
// Sections: construction, tree, geometry, state and value, notifications, drawing, the 23
// virtual operations.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xg/XGAccessibleTypes.h"
#include "xg/XGEvents.h"
#include "xg/XGImageRef.h"
#include "xg/XGPtrArray.h"
#include "xg/XGTypes.h"

class XGDrawContext;
class XGDragData;
class XGRootWidget;
struct XGAccessibleInfo;

// Turns a value into text: value, true for display text (false: text offered for editing), and
// an output buffer of kXGFormatBufferSize bytes.
using XGValueFormatter = void (*)(float value, bool forDisplay, char* buffer);
constexpr std::size_t kXGFormatBufferSize = 128;

constexpr std::uint32_t kXGRootID = 0xFFFFFFFFu;

class XGWidget {
public:
    class INotifyReceiver {
    public:
        virtual ~INotifyReceiver() = default;
        virtual void OnNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument,
                              std::uint32_t userValue) = 0;
    };

    // Tells whether a widget still exists, so that dispatch code can stop when a handler has
    // destroyed the widget it was called on.
    class Watch {
    public:
        Watch() = default;
        explicit Watch(const XGWidget* widget);
        XGWidget* Get() const { return m_alive && *m_alive ? m_widget : nullptr; }
        bool IsAlive() const { return Get() != nullptr; }

    private:
        XGWidget* m_widget = nullptr;
        std::shared_ptr<bool> m_alive;
    };

    // image may be null; a reference is added.
    XGWidget(std::uint32_t id, const XGRect& frame, XGColor background, XGImage* image);
    // Frame at topLeft with the size of one frame of image (1 x 1 without image).
    XGWidget(std::uint32_t id, const XGPoint& topLeft, XGImage* image);
    XGWidget(const XGWidget&) = delete;
    XGWidget& operator=(const XGWidget&) = delete;

    // ---- Virtual operations, in slot order ----------------------------------------------------
    // The root forgets it (ticks, focus, capture, hover, drop target; an open text edit on it is
    // cancelled), its linked widget lets go of it, its children are destroyed in index order and
    // it leaves its parent's child list. The parent gets no redraw: RemoveChild first for that.
    virtual ~XGWidget();
    virtual std::uint32_t GetType() const = 0;
    // Clamps, stores, notifies, redraws and mirrors to the linked widget.
    virtual void SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw);
    // Own content, before the children.
    virtual void Draw(XGDrawContext& context);
    // Over the widget, after the children.
    virtual void DrawOverlay(XGDrawContext& context);
    virtual void OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t modifiers);
    // inside: the release happened over this widget.
    virtual void OnMouseUp(bool inside, const XGPoint& point, std::int32_t button,
                           std::uint8_t modifiers);
    virtual void OnDoubleClick(const XGPoint& point, std::int32_t button, std::uint8_t modifiers);
    // steps: one per notch, positive away from the user.
    virtual void OnMouseWheel(const XGPoint& point, std::int32_t steps, std::uint8_t modifiers);
    virtual void OnMouseEnter(const XGPoint& point, std::uint8_t modifiers);
    virtual void OnMouseMove(const XGPoint& point, std::uint8_t modifiers);
    virtual void OnMouseLeave(const XGPoint& point, std::uint8_t modifiers);
    // Sent to the capture widget while the left button is held.
    virtual void OnMouseDrag(bool inside, const XGPoint& pressPoint, const XGPoint& point,
                             std::uint8_t modifiers);
    virtual void OnKeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat);
    // One UTF-8 character of length 1 to 4 bytes.
    virtual void OnText(const char* text, std::int32_t length);
    virtual void OnKeyUp(std::uint32_t key, std::uint8_t modifiers);
    virtual void OnTick(std::uint32_t elapsedMs);
    virtual void OnFocusChanged(bool focused);
    // Passes the notification to this widget's receiver, then to the parent (bubbling).
    virtual void OnChildNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument);
    // Returns an operation code; 0 refuses the drop.
    virtual std::uint8_t OnDragOver(bool entered, const XGPoint& point, std::uint8_t modifiers,
                                    XGDragData* dragData, std::uint32_t operationState,
                                    std::uint8_t allowedOperations);
    virtual void OnDragLeave(XGDragData* dragData, std::uint32_t operationState);
    virtual bool OnDrop(const XGPoint& point, std::uint8_t modifiers, XGDragData* dragData,
                        std::uint32_t operationState);
    // Called on each child of the modal layer when the modal state ends.
    virtual void OnModalDismiss();

    // ---- Identity and tree ---------------------------------------------------------------------
    std::uint32_t GetID() const { return m_id; }
    void SetID(std::uint32_t id) { m_id = id; }
    // Depth first when recursive: each child's subtree is searched right after the child.
    XGWidget* FindChildByID(std::uint32_t id, bool recursive) const;
    XGWidget* GetParent() const { return m_parent; }
    // The root of the tree this widget is in, or null when the tree is not rooted.
    XGRootWidget* GetRoot() const;
    XGWidget* GetTopAncestor() const;
    // Strict ancestor; false for null.
    bool IsAncestorOf(const XGWidget* widget) const;
    std::int32_t GetChildCount() const { return m_children.GetCount(); }
    XGWidget* GetChildAt(std::int32_t index) const;          // null when out of range
    std::int32_t IndexOfChild(const XGWidget* widget) const; // -1 when absent or null
    XGWidget* GetNextSibling() const;
    XGWidget* GetPreviousSibling() const;
    // Takes ownership and puts child on top; does nothing when it is already a child.
    void AddChild(XGWidget* child, bool redraw);
    // Builds a child in place and adds it without redraw.
    template <class T, class... Args> T& AddChild(Args&&... args) {
        T* child = new T(std::forward<Args>(args)...);
        AddChild(child, false);
        return *child;
    }
    // False when child is not a child. Ownership passes to the caller.
    bool RemoveChild(XGWidget* child, bool redraw);

    // ---- Geometry ------------------------------------------------------------------------------
    const XGRect& GetFrame() const { return m_frame; }
    XGPoint GetOrigin() const { return XGRectTopLeft(m_frame); }
    XGRect GetLocalBounds() const { return {0, 0, XGRectWidth(m_frame), XGRectHeight(m_frame)}; }
    // Origin in window (root) coordinates.
    XGPoint GetAbsoluteOrigin() const;
    // Frame in window (root) coordinates.
    XGRect GetScreenFrame() const;
    void SetFrame(const XGRect& rect, bool redraw);
    // Moves without resizing; always drops the focus.
    void MoveTo(const XGPoint& topLeft, bool redraw);
    // Bounding box of {0,0,0,0} and every child's frame.
    void FitToChildren(bool redraw);

    // ---- Hit testing and focus navigation ------------------------------------------------------
    bool Accepts(std::uint32_t kind) const;
    // point in this widget's coordinates; the topmost accepting widget or null.
    XGWidget* HitTest(const XGPoint& point, std::uint32_t kind);
    // Pre-order walk from this widget (no wrap); null at the end of the tree.
    XGWidget* NextInTree(std::uint32_t kind) const;
    XGWidget* PreviousInTree(std::uint32_t kind) const;

    // ---- State ---------------------------------------------------------------------------------
    void SetEnabled(bool enabled, bool redraw);
    void SetVisible(bool visible, bool redraw);
    // This widget and every ancestor.
    bool IsEnabled() const;
    bool IsVisible() const;
    bool IsSelfEnabled() const { return m_enabled; }
    bool IsSelfVisible() const { return m_visible; }
    bool HasFocus() const { return m_focused; }
    // Only for focusable widgets, and only when the state changes.
    void SetFocus(bool focused, bool redraw);
    void SetFlags(std::uint32_t mask, bool on);
    bool HasFlags(std::uint32_t mask) const { return (m_flags & mask) == mask; }
    std::uint32_t GetFlags() const { return m_flags; }

    XGColor GetBackgroundColor() const { return m_background; }
    XGColor GetForegroundColor() const { return m_foreground; }
    void SetBackgroundColor(XGColor colour, bool redraw);
    void SetForegroundColor(XGColor colour, bool redraw);
    XGImage* GetImage() const { return m_image.Get(); }
    void SetImage(XGImage* image, bool redraw);
    // An opaque image, or an opaque background; never while the content is drawn translucent.
    bool IsOpaque() const;
    void SetCursor(bool pressed, std::uint32_t kind);
    std::uint32_t GetCursor(bool pressed) const;

    // ---- Value ---------------------------------------------------------------------------------
    std::int32_t GetValue() const { return m_value; }
    std::int32_t GetMinimum() const { return m_minimum; }
    std::int32_t GetMaximum() const { return m_maximum; }
    // SetValue with kXGNotifyCommitted when committed, else kXGNotifyValueChanged.
    void SetValueNotify(std::int32_t value, bool redraw, bool committed);
    // Re-applies the value so that one outside the new range is clamped and reported.
    void SetRange(std::int32_t minimum, std::int32_t maximum, bool redraw);
    // Symmetric: the old partners of both sides are unlinked; null dissolves the pair.
    void SetLinked(XGWidget* partner);
    XGWidget* GetLinked() const { return m_linked; }
    void SetFormatter(XGValueFormatter formatter) { m_formatter = formatter; }
    // buffer holds kXGFormatBufferSize bytes.
    void FormatValue(char* buffer, bool forDisplay) const;

    // ---- Notifications -------------------------------------------------------------------------
    void SetReceiver(INotifyReceiver* receiver, std::uint32_t userValue);
    INotifyReceiver* GetReceiver() const { return m_receiver; }
    // To this widget's receiver, then bubbling up through the parents.
    void Notify(std::uint32_t code, std::int32_t argument);

    // ---- Accessibility -------------------------------------------------------------------------
    // What assistive technologies learn beyond what the widget's kind tells (XGAccessible):
    // texts in the user's language, and whether it is the one picked among its siblings.
    void SetAccessibleRole(XGAccessibleRole role);
    void SetAccessibleName(const char* name);
    void SetAccessibleDescription(const char* description);
    // What the window's tip says while the pointer rests on the widget (or on a child of it with
    // none of its own); assistive technologies read it as the description when there is none.
    void SetTooltip(const char* text);
    // Empty when there is none.
    const std::string& GetTooltip() const;
    void SetAccessibleSelected(bool selected);
    // The widgets whose names label this one (a field's column heading), in reading order.
    void SetAccessibleLabels(std::initializer_list<const XGWidget*> labels);
    // Null when the creator said nothing.
    const XGAccessibleInfo* GetAccessibleInfo() const { return m_accessible.get(); }

    // ---- Drawing -------------------------------------------------------------------------------
    // Draws the widget into the port's buffer now and presents its screen frame.
    void Redraw();
    // The same, limited to rect (in this widget's coordinates).
    void RedrawRect(const XGRect& rect);
    // Context origin at this widget's top-left.
    void DrawTree(XGDrawContext& context, bool drawSiblingsAbove);
    // Paints what lies behind child (context origin at this widget's top-left).
    void DrawBehind(XGDrawContext& context, const XGWidget* child);

protected:
    // The two halves of the value logic, for widgets that notify in their own way: clamp into
    // the range and store (true when the value changed), and push the stored value to the linked
    // partner unless notifyCode is the partner's own echo (5).
    bool StoreValue(std::int32_t value);
    void MirrorValue(std::uint32_t notifyCode);
    // Destroys every child now; used by destructors that must do it before their own members go.
    void DestroyChildren();
    // For widgets that draw an opaque image with reduced opacity: their redraw must repaint what
    // lies behind, or the translucent picture would pile up on its previous self.
    void SetTranslucentContent(bool translucent) { m_translucentContent = translucent; }

private:
    friend class XGRootWidget;

    void UnlinkPartner();
    void DrawSiblingsAbove(XGDrawContext& context);
    void RedrawClipped(const XGRect* limit);
    void ChangeFrame(const XGRect& rect, bool redraw);
    void ChangeShownState(bool& state, bool on, bool redraw);

    XGImageRef m_image;
    XGColor m_background;
    XGColor m_foreground;
    std::uint32_t m_cursor = 0;
    std::uint32_t m_pressedCursor = 0;

    std::uint32_t m_id;
    XGRect m_frame{0, 0, 1, 1};
    XGWidget* m_parent = nullptr;
    XGPtrArray m_children; // owning, z-order: index 0 drawn first
    std::int32_t m_value = 0;
    std::int32_t m_minimum = 0;
    std::int32_t m_maximum = 32767;
    XGValueFormatter m_formatter = nullptr;
    XGWidget* m_linked = nullptr;
    bool m_enabled = true;
    bool m_visible = true;
    bool m_focused = false;
    std::uint32_t m_flags = 0;
    INotifyReceiver* m_receiver = nullptr;
    std::uint32_t m_userValue = 0;
    bool m_translucentContent = false;
    bool m_isRootWidget = false; // set by XGRootWidget while it is whole
    std::shared_ptr<bool> m_alive;
    std::unique_ptr<XGAccessibleInfo> m_accessible;
};

// What a widget's creator says beyond the widget's kind. Texts are the user's language.
struct XGAccessibleInfo {
    bool hasRole = false;
    XGAccessibleRole role = XGAccessibleRole::kNone;
    std::string name;
    std::string description;
    std::string tooltip;
    bool selected = false;               // picked among its siblings (a table's selected row)
    std::vector<XGWidget::Watch> labels; // the widgets whose names label this one
};
