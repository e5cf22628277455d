#pragma once
// The text of one of the patch document's messages as a box shows it: the localized message,
// why it failed when the status says more, and the names of the controls it is about.
#include "app/IQSTUtilityDocumentView.h"
#include "support/TvStringEx.h"

TvStringEx QSTUtilityDocumentMessageText(const QSTUtilityDocumentMessage& message);
