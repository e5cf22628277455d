#pragma once
// XGRootWidget: the top of one window's widget tree, owned by its window port. The port hands it
// translated mouse, key, text, tick and drag events; the root finds the widget for each, keeps
// the focus, capture, hover and drop-target records, runs the tick list, tracks the cursor and
// owns the modal layer in which pop-ups open.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xg/XGWidget.h"

class XGModalLayer;
class XGWindowPort;

// A tip to show: its text and the area it belongs to (root coordinates); the port keeps it up
// while the pointer stays in the area.
struct XGTooltip {
    std::string text;
    XGRect area{};
};

class XGRootWidget : public XGWidget {
public:
    // Id 0xFFFFFFFF, frame {0,0,width,height}, opaque black, hidden until the creator shows it.
    XGRootWidget(XGWindowPort* port, std::int32_t width, std::int32_t height);
    ~XGRootWidget() override;

    std::uint32_t GetType() const override { return kXGTypeRoot; }
    void Draw(XGDrawContext& context) override;
    // Keeps the focus record: one focused widget per tree.
    void OnChildNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument) override;

    XGWindowPort* GetWindowPort() const { return m_port; }

    // type: kXGMousePress, Release, DoubleClick, Wheel (button = signed notches), Move. point in
    // root coordinates.
    void HandleMouse(std::int32_t type, std::int32_t button, const XGPoint& point,
                     std::uint8_t modifiers);
    // type: kXGKeyEventDown, Up, Repeat; key an XG key code.
    void HandleKey(std::int32_t type, std::uint32_t key, std::uint8_t modifiers);
    // One UTF-8 character.
    void HandleText(const char* text, std::int32_t length);
    // elapsedMs: milliseconds since the port started.
    void Tick(std::uint32_t elapsedMs);
    std::uint8_t HandleDragOver(const XGPoint& point, std::uint8_t modifiers, XGDragData* dragData,
                                std::uint32_t operationState, std::uint8_t allowedOperations);
    bool HandleDrop(const XGPoint& point, std::uint8_t modifiers, XGDragData* dragData,
                    std::uint32_t operationState);
    // The drag left the window, was cancelled or has been dropped: the current drop target hears
    // OnDragLeave and is forgotten, so the next drag enters afresh.
    void HandleDragLeave(XGDragData* dragData, std::uint32_t operationState);

    // Drops the focus, puts the modal layer on top and returns it for the pop-up to be added.
    XGModalLayer* BeginModal();
    // Dismisses and removes every pop-up, then the layer; clears capture and hover.
    void EndModal();
    // The window lost the pointer (its grab was broken, it went inactive): the capture widget
    // hears the release it will not get, outside, and is no longer the capture.
    void CancelCapture();
    bool IsModalActive() const { return m_modalActive; }
    XGModalLayer* GetModalLayer() const { return m_modalLayer; }

    // The tip of the widget under point (root coordinates): the nearest tip from the widget up
    // through its parents, disabled widgets included, with that widget's frame as the area. None
    // while a pop-up is open: it covers what the tip would explain.
    bool GetTooltipAt(const XGPoint& point, XGTooltip& tip);
    // The same for the focused widget, for a tip asked for from the keyboard.
    bool GetFocusTooltip(XGTooltip& tip) const;

    // Fits the frame to the children plus the extras, sizes the window's client area to it and
    // redraws.
    void SizeToContent(std::int32_t extraWidth, std::int32_t extraHeight);
    void SetDropEnabled(bool enabled);
    void SetKeyboardEnabled(bool enabled) { m_keyboardEnabled = enabled; }
    bool IsKeyboardEnabled() const { return m_keyboardEnabled; }
    std::uint32_t GetCursorKind() const { return m_cursorKind; }

    XGWidget* GetFocusWidget() const { return m_focus; }
    XGWidget* GetCaptureWidget() const { return m_capture; }
    XGWidget* GetHoverWidget() const { return m_hover; }
    XGWidget* GetDropTarget() const { return m_dropTarget; }

    // Removes widget from its parent (repainting its area) and deletes it once the event being
    // dispatched has been handled; at once when no event is being dispatched. This is how a
    // handler deletes its own widget.
    void DeleteLater(XGWidget* widget);

    // Tick list; registration is automatic for rooted widgets with kXGFlagWantsTicks.
    void RegisterTick(XGWidget* widget);
    void UnregisterTick(XGWidget* widget);
    bool IsTickRegistered(const XGWidget* widget) const;
    // Entries in list order, null where a widget left.
    const XGPtrArray& GetTickList() const { return m_ticks; }
    bool HasTickWidgets() const { return m_tickWidgetCount > 0; }
    // Called with true when the first widget joins the tick list and false when the last leaves,
    // so that a port runs its timer only while something wants ticks.
    void SetTickListListener(std::function<void(bool hasTickWidgets)> listener);

    // Tree bookkeeping, called by XGWidget.
    void RegisterSubtree(XGWidget* subtree);
    void ForgetSubtree(XGWidget* subtree);
    void ForgetDestroyedWidget(XGWidget* widget);
    void DropFocusWithin(XGWidget* subtree, bool redraw);
    // Pushes exclusions of the pop-ups that overlap widget; returns how many were pushed.
    std::int32_t PushModalExclusions(XGDrawContext& context, const XGWidget& widget) const;

private:
    class DispatchScope;

    void DispatchWheel(XGWidget* base, std::int32_t steps, const XGPoint& point,
                       std::uint8_t modifiers);
    void DispatchPress(XGWidget* hit, std::int32_t button, const XGPoint& point,
                       std::uint8_t modifiers);
    void DispatchRelease(XGWidget* hit, std::int32_t button, const XGPoint& point,
                         std::uint8_t modifiers);
    void DispatchDoubleClick(XGWidget* hit, std::int32_t button, const XGPoint& point,
                             std::uint8_t modifiers);
    void DispatchMove(XGWidget* hit, const XGPoint& point, std::uint8_t modifiers);
    void EndModalState(bool redraw);
    void SetTickWidgetCount(std::int32_t count);
    void FlushDeletions();
    void TakeFocusOf(XGWidget* focused, XGWidget* subtree);

    XGWidget* m_focus = nullptr;
    XGWidget* m_capture = nullptr;
    XGWidget* m_hover = nullptr;
    XGWidget* m_dropTarget = nullptr;
    XGPoint m_pressPoint;
    bool m_modalActive = false;
    XGModalLayer* m_modalLayer = nullptr; // owned
    XGWindowPort* m_port = nullptr;
    XGPtrArray m_ticks;
    std::uint32_t m_cursorKind = 0;
    bool m_keyboardEnabled = true;

    std::int32_t m_tickWidgetCount = 0;
    std::function<void(bool)> m_tickListener;
    std::int32_t m_dispatchDepth = 0;
    std::vector<XGWidget*> m_pendingDeletes; // owned
};
