#pragma once
// The program's main window as start-up and the document see it, beyond what the shell uses:
// the editor view attached to it, the document's messages and title, and a line below the
// editor for a problem the user can act on (no MIDI system). The GTK main window implements it.
#include "app/IQSTUtilityDocumentView.h"
#include "app/IQSTUtilityMainWindow.h"
#include "support/TvStringEx.h"

class IQSTUtilityProgramWindow : public IQSTUtilityMainWindow, public IQSTUtilityDocumentView {
public:
    // Attaches the toolkit to the window and builds the editor view in it, sized to it; false
    // when the toolkit cannot attach.
    virtual bool AttachEditor() = 0;
    // One line below the editor; an empty text hides it.
    virtual void ShowProblemLine(const TvStringEx& text) = 0;
};
