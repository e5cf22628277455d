#pragma once
// The program's message boxes, all through the dialog layer's one message box (TvMessageBox):
// titled "Tavrin QST Control", owned by a window, with the icon of their kind; Return answers
// the first button (or No where a Yes cannot be undone), Escape and the close box answer what
// changes nothing. User-interface thread only.
#include <utility>

#include "app/IQSTUtilityMainWindow.h"
#include "support/TvDialog.h"
#include "support/TvStringEx.h"

struct QSTUtilityMessage {
    using Icon = IQSTUtilityMainWindow::Icon;
    using Buttons = IQSTUtilityMainWindow::Buttons;

    explicit QSTUtilityMessage(TvStringEx shown, Icon kind = Icon::kInformation,
                               Buttons set = Buttons::kOk)
        : text(std::move(shown)), icon(kind), buttons(set) {}

    TvStringEx text;
    Icon icon;
    Buttons buttons;
    // A second paragraph below the text (the question after a problem); empty: none.
    TvStringEx detail;
    // Return answers No: for a question whose Yes cannot be undone.
    bool noIsDefault = false;
};

// Shows the box over owner (null: in the middle of the screen) and waits for the answer.
IQSTUtilityMainWindow::Answer QSTUtilityShowMessage(TvWindowHandle owner,
                                                    const QSTUtilityMessage& message);
// The answer of a box closed without a button (Escape, the close box, its owner gone).
IQSTUtilityMainWindow::Answer QSTUtilityEscapeAnswer(IQSTUtilityMainWindow::Buttons buttons);
