#pragma once
// The editor view the main window shows for the connection's model (the model chosen for no
// controller when none answered).
#include "app/editor/QSTUtilityEditorFrame.h"

class IQSTUtilityEditorHost;
class QSTUtilityMIDIController;

// connection may be null (no MIDI system at all): the Dravik's view then.
QSTUtilityEditorFrame::View QSTUtilityMakeEditorView(IQSTUtilityEditorHost& host,
                                                     QSTUtilityMIDIController* connection);
