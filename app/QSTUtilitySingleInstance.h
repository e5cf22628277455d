#pragma once
// The single-instance rule at start-up: one copy of the editor runs per user. A second start
// hands the first patch named on its command line to the running copy, which comes to the
// front, and ends without showing anything; with nothing to hand over it says that another
// copy runs.
#include <string>
#include <vector>

#include "support/TvStringEx.h"

class TvApp;

enum class QSTUtilityInstance {
    kFirst,       // this copy holds the semaphore: start-up goes on
    kHandedOver,  // the running copy took the patch and came to the front
    kAnotherRuns, // another copy runs (and took nothing): "Another instance ..."
    kFailed,      // the lock could not be made: "... failed to initialize."
};

// Init of the application base with the program's semaphore. A relative path is handed over
// made absolute, as the running copy has a folder of its own.
QSTUtilityInstance QSTUtilityClaimSingleInstance(TvApp& app, const std::vector<std::string>& paths);

// The message for kAnotherRuns and kFailed (paragraphs apart by blank lines), localized when
// the string tables are loaded; empty for the others.
TvStringEx QSTUtilitySingleInstanceMessage(QSTUtilityInstance instance);
