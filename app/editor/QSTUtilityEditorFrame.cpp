#include "app/editor/QSTUtilityEditorFrame.h"

#include "app/editor/QSTUtilityAboutBox.h"
#include "xg/XGRootWidget.h"
#include "xg/XGToolkit.h"
#include "xg/XGWindowPort.h"

QSTUtilityEditorFrame::QSTUtilityEditorFrame(XGWindowPort::IMsgHandler& messages,
                                             ViewFactory factory)
    : m_messages(messages), m_factory(std::move(factory)),
      m_about(std::make_unique<QSTUtilityAboutBox>()) {}

QSTUtilityEditorFrame::~QSTUtilityEditorFrame() {
    // Still shown in a live tree: the layer must not keep a box that is about to go.
    if (XGWidget* layer = m_about->GetParent())
        layer->RemoveChild(m_about.get(), false);
}

void QSTUtilityEditorFrame::ShowAboutBox(std::uint32_t programVersion, std::uint32_t identity,
                                         std::uint32_t firmwareVersion) {
    if (m_root == nullptr || m_view.widget == nullptr || m_about->GetParent() != nullptr)
        return;
    (void)m_about->Open(*m_root, programVersion, identity, firmwareVersion);
}

bool QSTUtilityEditorFrame::Attach(void* nativeWindow) {
    m_root = XGAttachWindow(nativeWindow);
    if (m_root == nullptr)
        return false;
    AddView();
    m_root->GetWindowPort()->SetMessageHandler(&m_messages, 0);
    m_root->SetDropEnabled(true);
    m_root->SizeToContent(0, 0);
    // The port's buffer has the window's size already: the first frame is drawn now, before the
    // window shows, so that it shows drawn.
    m_root->SetVisible(true, true);
    return true;
}

void QSTUtilityEditorFrame::Rebuild() {
    if (m_root == nullptr)
        return;
    if (m_view.widget != nullptr) {
        // The old view's pop-ups and edit control must not outlive it.
        m_root->EndModal();
        m_root->GetWindowPort()->CancelTextEdit();
        m_root->RemoveChild(m_view.widget, true);
        delete m_view.widget;
        m_view = {};
    }
    AddView();
    m_root->SizeToContent(0, 0);
}

void QSTUtilityEditorFrame::OnWindowDestroyed() {
    m_root = nullptr;
    m_view = {};
}

void QSTUtilityEditorFrame::AddView() {
    m_view = m_factory ? m_factory() : View{};
    if (m_view.widget != nullptr)
        m_root->AddChild(m_view.widget, true);
}
