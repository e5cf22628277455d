#pragma once
// The editor view under the root widget of the program's main window: attaching the toolkit to
// the window, building the view in it (start-up), and replacing the view by a new one when a
// controller is attached (so a Pellor gets the Pellor's picture and rows). Toolkit only: the
// native window comes from the platform's main window. User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "app/IQSTUtilityAboutBox.h"
#include "xg/XGWindowPort.h"

class IQSTUtilityEditorView;
class QSTUtilityAboutBox;
class XGRootWidget;
class XGWidget;

class QSTUtilityEditorFrame : public IQSTUtilityAboutBox {
public:
    // A new view for the connected controller (or the model chosen for none), not yet in any
    // tree; the frame adds it to the root and owns it from then on through the tree.
    struct View {
        XGWidget* widget = nullptr;
        IQSTUtilityEditorView* editor = nullptr; // the same object, as the shell sees it
    };
    using ViewFactory = std::function<View()>;

    // messages handles the root port's messages (events waiting).
    QSTUtilityEditorFrame(XGWindowPort::IMsgHandler& messages, ViewFactory factory);
    ~QSTUtilityEditorFrame() override;
    QSTUtilityEditorFrame(const QSTUtilityEditorFrame&) = delete;
    QSTUtilityEditorFrame& operator=(const QSTUtilityEditorFrame&) = delete;

    // Attaches the toolkit to nativeWindow, builds the view under the root, makes the shell the
    // root port's message handler, enables drops, sizes the window to the view and shows the
    // root. False when the toolkit cannot attach.
    bool Attach(void* nativeWindow);
    // Replaces the view by a new one from the factory and sizes the window to it. Open pop-ups
    // and a native edit of the old view are closed first.
    void Rebuild();
    // The window went (its port deleted the tree): nothing of it may be touched any more.
    void OnWindowDestroyed();

    // The About box in the root's modal layer, centred over the view (one box for the program's
    // life, taken out of the layer when the modal state ends).
    void ShowAboutBox(std::uint32_t programVersion, std::uint32_t identity,
                      std::uint32_t firmwareVersion) override;
    QSTUtilityAboutBox* GetAboutBox() const { return m_about.get(); }

    XGRootWidget* GetRoot() const { return m_root; }
    XGWidget* GetViewWidget() const { return m_view.widget; }
    IQSTUtilityEditorView* GetEditorView() const { return m_view.editor; }

private:
    void AddView();

    XGWindowPort::IMsgHandler& m_messages;
    ViewFactory m_factory;
    XGRootWidget* m_root = nullptr; // owned by the window port
    View m_view;
    std::unique_ptr<QSTUtilityAboutBox> m_about;
};
