#pragma once
// The per-user folder for lock files and sockets: $XDG_RUNTIME_DIR, or else a folder
// "qst-<uid>" of mode 0700 made in the temporary folder. A folder that is not a real
// directory owned by the user with no access for others is refused.
#include <string>

#include "support/TvStatus.h"

[[nodiscard]] TvStatus TvGetRuntimeFolder(std::string* folder);
