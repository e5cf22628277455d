#include "app/editor/QSTUtilityEditorViewFactory.h"

#include "app/IQSTUtilityEditorView.h"
#include "app/QSTUtilityAppEvents.h"
#include "device/ControllerModel.h"
#include "device/QSTUtilityMIDIController.h"
#include "xg/XGImageDB.h"
#include "xg/XGPanelWidget.h"

namespace {

// Until the editor view lands: the controller's picture on its panels.
class PictureView final : public XGPanelWidget, public IQSTUtilityEditorView {
public:
    explicit PictureView(bool pellor) : XGPanelWidget(0, XGPoint{0, 0}, nullptr) {
        XGImageDB& images = XGImageDB::Get();
        AddChild(new XGPanelWidget(0, XGPoint{0, 1}, images.GetImage(0x10005)), false);
        AddChild(new XGPanelWidget(0, XGPoint{0, 283}, images.GetImage(pellor ? 0x1000B : 0x10003)),
                 false);
        AddChild(new XGPanelWidget(0, XGPoint{22, 25}, images.GetImage(pellor ? 0x1000D : 0x10004)),
                 false);
        FitToChildren(false);
    }
    void RefreshRow(const ControlRecord&) override {}
    void OnAppEvent(const TvAppEvent&) override {}
};

} // namespace

QSTUtilityEditorFrame::View QSTUtilityMakeEditorView(QSTUtilityAppShell&,
                                                     QSTUtilityMIDIController* connection) {
    const bool pellor = connection != nullptr && connection->GetModel() == kModelPellor;
    auto* view = new PictureView(pellor);
    return {view, view};
}
