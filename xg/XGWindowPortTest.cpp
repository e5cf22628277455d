/*
 * Stands in for a native window by recording what the widget tree asks of it and feeding the tree
 * events directly. Input helpers call the root's handlers synchronously, so their effects are in
 * place on return. Drawing goes to one recording context, while presented rectangles pile up in a
 * list and in the update region until cleared. Posted messages take another path: they pass
 * through the post link into a mutex-guarded queue and reach the callback and handler only when
 * delivery is requested. Drags and text edits stay open until a test ends them or, for edits, the
 * port cancels them.
 */
#include "xg/XGWindowPortTest.h"

#include "xg/XGPostLink.h"
#include "xg/XGRootWidget.h"
#include "xg/XGTextEditWidget.h"

// The root is created in the body, after every other member is initialised, because it receives
// this port and could call back into it. Until then GetRootWidget returns null.
XGWindowPortTest::XGWindowPortTest(std::int32_t width, std::int32_t height)
    : m_width(width), m_height(height),
      m_postLink(std::make_shared<XGPostLink>(
          [this](std::uint32_t wParam, std::uint32_t lParam) { return Enqueue(wParam, lParam); })) {
    m_root = new XGRootWidget(this, width, height);
}

XGWindowPortTest::~XGWindowPortTest() {
    // The link can outlive the port and its function captures this, so it is closed before
    // anything is torn down.
    m_postLink->Close();
    // Drops the pointer to the edited widget while the tree that holds it still exists.
    CancelTextEdit();
    delete m_root;
}

XGDrawContext* XGWindowPortTest::BeginDraw() {
    // Counted before the availability check, so refused draws count too and stay paired with
    // EndDraw, which callers make either way.
    ++m_beginDrawCount;
    if (!m_drawingAvailable)
        return nullptr;
    m_lent = true;
    return &m_recording;
}

void XGWindowPortTest::EndDraw() {
    ++m_endDrawCount;
    m_lent = false;
}

void XGWindowPortTest::Present(const XGRect* rect) {
    // A null rect on a 300 x 200 port is recorded as {0, 0, 300, 200}.
    const XGRect whole{0, 0, m_width, m_height};
    const XGRect presented = rect ? *rect : whole;
    m_presented.push_back(presented);
    m_updateRegion.Invalidate(presented);
}

// Changes only the stored size, which GetClientSize reports and a null Present uses; the root is
// not told here.
void XGWindowPortTest::SetClientSize(std::int32_t width, std::int32_t height) {
    m_width = width;
    m_height = height;
}

XGImage* XGWindowPortTest::CaptureImage(const XGRect&) {
    return nullptr;
}

bool XGWindowPortTest::ShowNativeMenu(XGNativeMenu*, const XGPoint&) {
    return false;
}

void XGWindowPortTest::BeginTextEdit(XGTextEditWidget* widget) {
    if (m_textEditWidget || !widget)
        return;
    m_textEditWidget = widget;
    const char* text = widget->GetCurrentText();
    m_editText = text ? text : "";
}

void XGWindowPortTest::CancelTextEdit() {
    if (!m_textEditWidget)
        return;
    m_textEditWidget = nullptr;
    ++m_cancelledEdits;
}

void XGWindowPortTest::TypeInEdit(const char* text) {
    if (!m_textEditWidget)
        return;
    m_editText = text ? text : "";
    m_textEditWidget->OnEditTextChanged(m_editText.c_str());
}

void XGWindowPortTest::EndEditWithKey(std::uint32_t key) {
    if (key == kXGKeyReturn || key == kXGKeyTab || key == kXGKeyEscape)
        EndEdit(key == kXGKeyReturn);
}

void XGWindowPortTest::EndEditByFocusLoss() {
    EndEdit(false);
}

void XGWindowPortTest::EndEdit(bool commit) {
    // The control counts as closed before the widget is called, so a CancelTextEdit from inside
    // the commit finds nothing open and adds nothing to the cancelled count.
    XGTextEditWidget* widget = std::exchange(m_textEditWidget, nullptr);
    if (!widget)
        return;
    // A copy, because a commit receiver may open another edit, which overwrites m_editText while
    // CommitText still reads the text.
    const std::string text = m_editText;
    XGWidget::Watch watch(widget);
    if (commit || widget->CommitsOnFocusLoss())
        widget->CommitText(text.c_str());
    // The commit's receivers may have removed the widget.
    if (watch.IsAlive())
        widget->OnEditEnded();
}

bool XGWindowPortTest::StartDrag(XGDragData* dragData, std::uint8_t allowedOperations, XGImage*,
                                 const XGPoint&, DragCompletion onEnd) {
    if (m_outgoing || !dragData)
        return false;
    ++m_startDragCount;
    m_outgoing = dragData;
    m_outgoingOperations = allowedOperations;
    m_dragEnd = std::move(onEnd);
    return true;
}

void XGWindowPortTest::FinishDrag(std::uint8_t effect) {
    if (!m_outgoing)
        return;
    // Cleared before the completion runs, so the completion can start a new drag without being
    // refused or having its own onEnd overwritten.
    m_outgoing = nullptr;
    if (DragCompletion end = std::exchange(m_dragEnd, nullptr))
        end(effect);
}

bool XGWindowPortTest::PostMessageToHandler(std::uint32_t wParam, std::uint32_t lParam) {
    return m_postLink->Post(wParam, lParam);
}

bool XGWindowPortTest::Enqueue(std::uint32_t wParam, std::uint32_t lParam) {
    // The gone flag and the queue share this mutex, so once SetWindowGone(true) returns no further
    // message gets in. Those already queued can still be delivered.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_gone)
        return false;
    m_queue.push_back({wParam, lParam});
    return true;
}

void XGWindowPortTest::SetMessageHandler(IMsgHandler* handler, std::uint32_t userValue) {
    m_handler = handler;
    m_handlerValue = userValue;
}

void XGWindowPortTest::SetMessageCallback(MessageCallback callback, std::uint32_t userValue) {
    m_callback = callback;
    m_callbackValue = userValue;
}

void XGWindowPortTest::SetCursor(std::uint32_t) {
    ++m_setCursorCount;
    // Reads the kind from the root, since the argument is unused by contract.
    m_shownCursor = m_root->GetCursorKind();
}

void XGWindowPortTest::ShowRoot(bool redraw) {
    m_root->SetVisible(true, redraw);
}

void XGWindowPortTest::MouseDown(const XGPoint& point, std::int32_t button,
                                 std::uint8_t modifiers) {
    m_root->HandleMouse(kXGMousePress, button, point, modifiers);
}

void XGWindowPortTest::MouseUp(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) {
    m_root->HandleMouse(kXGMouseRelease, button, point, modifiers);
}

void XGWindowPortTest::DoubleClick(const XGPoint& point, std::int32_t button,
                                   std::uint8_t modifiers) {
    m_root->HandleMouse(kXGMouseDoubleClick, button, point, modifiers);
}

void XGWindowPortTest::MouseMove(const XGPoint& point, std::uint8_t modifiers) {
    m_root->HandleMouse(kXGMouseMove, 0, point, modifiers);
}

void XGWindowPortTest::Wheel(const XGPoint& point, std::int32_t steps, std::uint8_t modifiers) {
    // The step count travels in the parameter that carries the button for presses.
    m_root->HandleMouse(kXGMouseWheel, steps, point, modifiers);
}

void XGWindowPortTest::Click(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) {
    MouseDown(point, button, modifiers);
    MouseUp(point, button, modifiers);
}

void XGWindowPortTest::KeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat) {
    m_root->HandleKey(repeat ? kXGKeyEventRepeat : kXGKeyEventDown, key, modifiers);
}

void XGWindowPortTest::KeyUp(std::uint32_t key, std::uint8_t modifiers) {
    m_root->HandleKey(kXGKeyEventUp, key, modifiers);
}

void XGWindowPortTest::Text(const char* utf8Character) {
    std::int32_t length = 0;
    // Counts bytes, not characters: a two-byte UTF-8 character gives 2, and null gives 0.
    while (utf8Character && utf8Character[length] != '\0')
        ++length;
    m_root->HandleText(utf8Character, length);
}

void XGWindowPortTest::Tick(std::uint32_t elapsedMs) {
    m_root->Tick(elapsedMs);
}

bool XGWindowPortTest::QueryTooltip(const XGPoint& point, bool keyboardMode, XGTooltip& tip) {
    return keyboardMode ? m_root->GetFocusTooltip(tip) : m_root->GetTooltipAt(point, tip);
}

std::uint8_t XGWindowPortTest::DragOver(const XGPoint& point, XGDragData* dragData,
                                        std::uint8_t modifiers, std::uint32_t operationState,
                                        std::uint8_t allowedOperations) {
    return m_root->HandleDragOver(point, modifiers, dragData, operationState, allowedOperations);
}

bool XGWindowPortTest::Drop(const XGPoint& point, XGDragData* dragData, std::uint8_t modifiers,
                            std::uint32_t operationState) {
    return m_root->HandleDrop(point, modifiers, dragData, operationState);
}

std::size_t XGWindowPortTest::DeliverPostedMessages() {
    std::vector<Message> batch;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Taking the whole queue lets receivers run without the lock, so they may post again; such
        // messages wait for the next call and are not in the returned count.
        batch.swap(m_queue);
    }
    for (const Message& m : batch) {
        if (m_callback)
            m_callback(m.wParam, m.lParam, m_callbackValue);
        if (m_handler)
            m_handler->OnMessage(m.wParam, m.lParam, m_handlerValue);
    }
    return batch.size();
}

void XGWindowPortTest::SetWindowGone(bool gone) {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_gone = gone;
}

// Cursor, drag and cancelled-edit counts are left running, so tests compare those against an
// earlier reading.
void XGWindowPortTest::ClearDrawing() {
    m_recording.Clear();
    m_presented.clear();
    m_beginDrawCount = 0;
    m_endDrawCount = 0;
    m_updateRegion.Reset();
}
