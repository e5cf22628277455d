#pragma once
// What a copy that does not start says: "Another instance ..." or "... failed to initialize.",
// in the user's language, in a message box of its own (it has no main window).
#include "app/QSTUtilitySingleInstance.h"

void QSTUtilityTellInstance(QSTUtilityInstance instance);
