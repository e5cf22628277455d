#pragma once
// XGWindowPort: the seam between a widget tree and one native window. The port owns the root
// widget, keeps an off-screen buffer the widgets draw into, presents changed rectangles, turns
// native events into the root's HandleMouse/HandleKey/HandleText/Tick/HandleDrag* calls, and
// carries messages from other threads back to the window's thread. XGWindowPortGtk is the real
// one; XGWindowPortTest stands in for it in tests.
#include <cstdint>
#include <functional>
#include <memory>

#include "xg/XGTypes.h"

class XGDragData;
class XGDrawContext;
class XGImage;
class XGNativeMenu;
class XGPostLink;
class XGRootWidget;
class XGTextEditWidget;

class XGWindowPort {
public:
    // Receives the messages posted with PostMessageToHandler, on the window's thread.
    class IMsgHandler {
    public:
        virtual ~IMsgHandler() = default;
        virtual void OnMessage(std::uint32_t wParam, std::uint32_t lParam,
                               std::uint32_t userValue) = 0;
    };
    using MessageCallback = void (*)(std::uint32_t wParam, std::uint32_t lParam,
                                     std::uint32_t userValue);
    // Hears how a drag started with StartDrag ended: the effect the drop target chose (0x01
    // move, 0x02 copy, 0 none or cancelled).
    using DragCompletion = std::function<void(std::uint8_t effect)>;

    // Detaches from the window and deletes the root widget with its whole tree.
    virtual ~XGWindowPort() = default;
    // The native window the port is attached to (a GtkWindow* on this platform).
    virtual void* GetNativeWindow() const = 0;
    // Same answer as GetNativeWindow; a second entry kept for callers that ask for the view.
    virtual void* GetNativeView() const = 0;
    // A drawing context over the off-screen buffer, origin (0,0), no clip pushed; null when
    // there is no buffer. Exactly one context is lent out until EndDraw.
    virtual XGDrawContext* BeginDraw() = 0;
    // Takes back (and deletes) the context lent out by BeginDraw; called also when BeginDraw gave
    // none.
    virtual void EndDraw() = 0;
    // Shows rect of the buffer (window client coordinates, width right - left) on screen soon;
    // null means the whole client area.
    virtual void Present(const XGRect* rect) = 0;
    virtual XGRootWidget* GetRootWidget() const = 0;
    // Resizes the window so that its client area is width x height.
    virtual void SetClientSize(std::int32_t width, std::int32_t height) = 0;
    // A new image (reference count 1, owned by the caller) of that part of the buffer, every
    // alpha 255; null on failure.
    virtual XGImage* CaptureImage(const XGRect& rect) = 0;
    // Shows a native pop-up menu at point (client coordinates); true when the ticked entry
    // changed.
    virtual bool ShowNativeMenu(XGNativeMenu* menu, const XGPoint& point) = 0;
    // Opens the native single-line edit control over widget; ignored while one is open.
    virtual void BeginTextEdit(XGTextEditWidget* widget) = 0;
    // The widget whose text the open edit control edits, or null.
    virtual XGTextEditWidget* GetTextEditWidget() const = 0;
    // Closes the open edit control without committing and without calling its widget, which
    // may be on its way out of the tree; nothing when none is open.
    virtual void CancelTextEdit() = 0;
    // Starts a drag with dragData as source from the mouse event being handled; allowedOperations
    // bit 0x01 move, 0x02 copy; image (may be null) follows the pointer held at hotSpot. The drag
    // goes on in the main loop: StartDrag returns at once and onEnd hears the chosen effect when
    // it ends, exactly once. dragData must live until then. False when no drag could start (no
    // drag and drop, another drag running); onEnd is then never called.
    virtual bool StartDrag(XGDragData* dragData, std::uint8_t allowedOperations, XGImage* image,
                           const XGPoint& hotSpot, DragCompletion onEnd) = 0;
    // Registers or revokes the window as a drop target.
    virtual void SetDropEnabled(bool enabled) = 0;
    // Safe from any thread that knows the port still exists: runs the message callback, then
    // the message handler, with these values on the window's thread. False when the window is
    // gone or posting failed.
    virtual bool PostMessageToHandler(std::uint32_t wParam, std::uint32_t lParam) = 0;
    // What other threads keep instead of the port: it outlives the port, and posting through it
    // after the window has gone returns false.
    virtual std::shared_ptr<XGPostLink> GetPostLink() const = 0;
    virtual void SetMessageHandler(IMsgHandler* handler, std::uint32_t userValue) = 0;
    virtual void SetMessageCallback(MessageCallback callback, std::uint32_t userValue) = 0;
    // Shows the root's current cursor kind (the argument is not used).
    virtual void SetCursor(std::uint32_t kind) = 0;
};
