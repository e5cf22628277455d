#include "app/editor/QSTUtilityEditorViewFactory.h"

#include "app/editor/QSTUtilityGUI.h"

// The view takes the model from the shell's device connection, which is the one given here.
QSTUtilityEditorFrame::View QSTUtilityMakeEditorView(IQSTUtilityEditorHost& host,
                                                     QSTUtilityMIDIController*) {
    auto* view = new QSTUtilityGUI(&host);
    return {view, view};
}
