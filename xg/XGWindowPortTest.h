#pragma once
// A window port without a window, for tests: it owns a root widget, injects mouse, key, text,
// tick and drag events into it, lends out one XGDrawContextRecording that keeps every drawing op
// across redraws, and counts draws, presented rectangles and cursor changes. Posted messages are
// queued (from any thread) and delivered by DeliverPostedMessages on the test's thread. The
// native edit control is simulated: text is typed into it and it is ended by a key or by focus
// loss, with the commit rules of a real port.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "xg/XGDrawContextRecording.h"
#include "xg/XGRootWidget.h"
#include "xg/XGUpdateRegion.h"
#include "xg/XGWindowPort.h"

class XGWindowPortTest : public XGWindowPort {
public:
    // The root is built hidden, as a real port builds it; ShowRoot makes it visible.
    XGWindowPortTest(std::int32_t width, std::int32_t height);
    ~XGWindowPortTest() override;

    // ---- XGWindowPort --------------------------------------------------------------------------
    void* GetNativeWindow() const override { return const_cast<XGWindowPortTest*>(this); }
    void* GetNativeView() const override { return GetNativeWindow(); }
    XGDrawContext* BeginDraw() override;
    void EndDraw() override;
    void Present(const XGRect* rect) override;
    XGRootWidget* GetRootWidget() const override { return m_root; }
    void SetClientSize(std::int32_t width, std::int32_t height) override;
    XGImage* CaptureImage(const XGRect& rect) override;
    bool ShowNativeMenu(XGNativeMenu* menu, const XGPoint& point) override;
    void BeginTextEdit(XGTextEditWidget* widget) override;
    XGTextEditWidget* GetTextEditWidget() const override { return m_textEditWidget; }
    void CancelTextEdit() override;
    // Refused while a started drag has not been finished with FinishDrag.
    bool StartDrag(XGDragData* dragData, std::uint8_t allowedOperations, XGImage* image,
                   const XGPoint& hotSpot, DragCompletion onEnd) override;
    void SetDropEnabled(bool enabled) override { m_dropEnabled = enabled; }
    bool PostMessageToHandler(std::uint32_t wParam, std::uint32_t lParam) override;
    std::shared_ptr<XGPostLink> GetPostLink() const override { return m_postLink; }
    void SetMessageHandler(IMsgHandler* handler, std::uint32_t userValue) override;
    void SetMessageCallback(MessageCallback callback, std::uint32_t userValue) override;
    void SetCursor(std::uint32_t kind) override;

    // ---- Injection -----------------------------------------------------------------------------
    void ShowRoot(bool redraw = false);
    void MouseDown(const XGPoint& point, std::int32_t button = 0, std::uint8_t modifiers = 0);
    void MouseUp(const XGPoint& point, std::int32_t button = 0, std::uint8_t modifiers = 0);
    void DoubleClick(const XGPoint& point, std::int32_t button = 0, std::uint8_t modifiers = 0);
    void MouseMove(const XGPoint& point, std::uint8_t modifiers = 0);
    void Wheel(const XGPoint& point, std::int32_t steps, std::uint8_t modifiers = 0);
    // Press and release at the same point.
    void Click(const XGPoint& point, std::int32_t button = 0, std::uint8_t modifiers = 0);
    void KeyDown(std::uint32_t key, std::uint8_t modifiers = 0, bool repeat = false);
    void KeyUp(std::uint32_t key, std::uint8_t modifiers = 0);
    void Text(const char* utf8Character);
    void Tick(std::uint32_t elapsedMs);
    // What a real port asks when the pointer rests at point, or when the tip is asked for from
    // the keyboard (the focused widget's); false when there is no tip to show.
    bool QueryTooltip(const XGPoint& point, bool keyboardMode, XGTooltip& tip);
    std::uint8_t DragOver(const XGPoint& point, XGDragData* dragData, std::uint8_t modifiers = 0,
                          std::uint32_t operationState = 0, std::uint8_t allowedOperations = 3);
    bool Drop(const XGPoint& point, XGDragData* dragData, std::uint8_t modifiers = 0,
              std::uint32_t operationState = 0);
    // Ends the drag that StartDrag began: its completion hears effect.
    void FinishDrag(std::uint8_t effect);
    XGDragData* GetOutgoingDrag() const { return m_outgoing; }
    std::uint8_t GetOutgoingOperations() const { return m_outgoingOperations; }
    // Runs the callback, then the handler, for every queued message in posting order.
    std::size_t DeliverPostedMessages();
    // A gone window refuses posts, as a destroyed native window does.
    void SetWindowGone(bool gone);
    // Without drawing, BeginDraw gives no context (as a port without a buffer).
    void SetDrawingAvailable(bool available) { m_drawingAvailable = available; }

    // ---- The simulated edit control ------------------------------------------------------------
    // Replaces the control's text, as typing does; the widget hears OnEditTextChanged.
    void TypeInEdit(const char* text);
    // Return commits; Tab and Escape commit only when the widget commits on focus loss. Either
    // way the widget then hears OnEditEnded and the control closes.
    void EndEditWithKey(std::uint32_t key);
    // A click elsewhere: commits only when the widget commits on focus loss.
    void EndEditByFocusLoss();
    const std::string& GetEditControlText() const { return m_editText; }
    std::int32_t GetCancelledEditCount() const { return m_cancelledEdits; }

    // ---- Inspection ----------------------------------------------------------------------------
    XGDrawContextRecording& GetRecording() { return m_recording; }
    std::int32_t GetBeginDrawCount() const { return m_beginDrawCount; }
    std::int32_t GetEndDrawCount() const { return m_endDrawCount; }
    bool IsDrawing() const { return m_lent; }
    const std::vector<XGRect>& GetPresentedRects() const { return m_presented; }
    XGUpdateRegion& GetUpdateRegion() { return m_updateRegion; }
    // Rectangles presented since the last ClearDrawing (or paint through the update region).
    std::int32_t GetInvalidationCount() const { return m_updateRegion.GetInvalidatedCount(); }
    // Clears the recording, the counters and the presented rectangles.
    void ClearDrawing();
    std::int32_t GetSetCursorCount() const { return m_setCursorCount; }
    std::uint32_t GetShownCursor() const { return m_shownCursor; }
    std::pair<std::int32_t, std::int32_t> GetClientSize() const { return {m_width, m_height}; }
    bool IsDropEnabled() const { return m_dropEnabled; }
    std::int32_t GetStartDragCount() const { return m_startDragCount; }

private:
    struct Message {
        std::uint32_t wParam;
        std::uint32_t lParam;
    };

    bool Enqueue(std::uint32_t wParam, std::uint32_t lParam);
    void EndEdit(bool commit);

    XGRootWidget* m_root = nullptr; // owned
    XGDrawContextRecording m_recording;
    XGUpdateRegion m_updateRegion;
    std::vector<XGRect> m_presented;
    std::int32_t m_width;
    std::int32_t m_height;
    std::int32_t m_beginDrawCount = 0;
    std::int32_t m_endDrawCount = 0;
    bool m_lent = false;
    bool m_drawingAvailable = true;
    std::int32_t m_setCursorCount = 0;
    std::uint32_t m_shownCursor = 0;
    bool m_dropEnabled = false;
    XGTextEditWidget* m_textEditWidget = nullptr;
    std::string m_editText;
    std::int32_t m_cancelledEdits = 0;
    std::int32_t m_startDragCount = 0;
    XGDragData* m_outgoing = nullptr;
    std::uint8_t m_outgoingOperations = 0;
    DragCompletion m_dragEnd;

    IMsgHandler* m_handler = nullptr;
    std::uint32_t m_handlerValue = 0;
    MessageCallback m_callback = nullptr;
    std::uint32_t m_callbackValue = 0;
    std::mutex m_queueMutex;
    std::vector<Message> m_queue;
    bool m_gone = false;
    std::shared_ptr<XGPostLink> m_postLink;
};
