#pragma once
// Messages about files that say why: "There was an error saving the patch file. The disk is
// full." The cause is a sentence of its own ('DIAL'/'FE..'), so each translates on its own.
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

// The sentence that names why an operation on path failed with status; empty when the status
// tells nothing more. A bad name is told apart by what the path is (folder, link loop, ...).
TvStringEx QSTUtilityFileFailureCause(TvStatus status, const TvStringEx& path);

// message, then a blank and the cause when there is one.
TvStringEx QSTUtilityMessageWithCause(const TvStringEx& message, TvStatus status,
                                      const TvStringEx& path);

// Why path cannot be opened as a file when it is there but is not one (a folder, a loop of
// links, a device): the status a reader reports for it, or kTvOK for a file or nothing at all.
TvStatus QSTUtilityNotAFileStatus(const TvStringEx& path);
