/*
 * Connects a text widget to the window port's native edit control: a left double-click or
 * BeginEdit hands the widget to the port, which calls back as the text changes, is committed or
 * the edit ends. The shown text and the edit text are kept apart. Typing changes only the edit
 * text, a commit changes both, and the end of an edit sets the edit text back to the shown one.
 */
#include "xg/XGTextEditWidget.h"

#include "xg/XGRootWidget.h"
#include "xg/XGWindowPort.h"

namespace {

XGWindowPort* PortOf(const XGWidget& widget) {
    XGRootWidget* root = widget.GetRoot();
    return root ? root->GetWindowPort() : nullptr;
}

} // namespace

XGTextEditWidget::XGTextEditWidget(std::uint32_t id, const XGRect& frame, const char* text,
                                   const XGFontDesc& font, std::uint32_t pixelSize,
                                   XGColor textColour, XGColor background, XGImage* image,
                                   bool commitOnFocusLoss)
    : XGTextWidget(id, frame, text, font, pixelSize, textColour, background, image),
      m_editText(text ? text : ""), m_hasEditText(text != nullptr),
      m_commitOnFocusLoss(commitOnFocusLoss) {
    SetFlags(kXGFlagFocusable, true);
}

XGTextEditWidget::~XGTextEditWidget() {
    // Cancels only an edit of this very widget; one running over another widget is left alone.
    if (XGWindowPort* port = PortOf(*this); port && port->GetTextEditWidget() == this)
        port->CancelTextEdit();
}

void XGTextEditWidget::OnDoubleClick(const XGPoint&, std::int32_t button, std::uint8_t) {
    if (button == kXGButtonLeft)
        BeginEdit();
}

void XGTextEditWidget::CommitText(const char* text) {
    SetText(text, true);
    SetEditText(text);
    Notify(kXGNotifyCommitted, 0);
}

void XGTextEditWidget::OnEditTextChanged(const char* text) {
    SetEditText(text ? text : "");
    Notify(kXGNotifyEditTextChanged, 0);
}

void XGTextEditWidget::OnEditEnded() {
    SetEditText(GetText() ? GetText() : "");
}

const char* XGTextEditWidget::GetEditText() const {
    return m_hasEditText ? m_editText.c_str() : nullptr;
}

void XGTextEditWidget::SetEditText(const char* text) {
    // Compares addresses, not contents: the pointer from GetEditText handed back changes nothing.
    // Null stays distinct from an empty text through m_hasEditText.
    if (m_hasEditText && text == m_editText.c_str())
        return;
    m_editText = text ? text : "";
    m_hasEditText = text != nullptr;
}

void XGTextEditWidget::BeginEdit() {
    if (XGWindowPort* port = PortOf(*this))
        port->BeginTextEdit(this);
}

bool XGTextEditWidget::IsBeingEdited() const {
    XGWindowPort* port = PortOf(*this);
    return port && port->GetTextEditWidget() == this;
}
