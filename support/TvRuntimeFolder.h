#pragma once
// The per-user folder for lock files and sockets (the named semaphores, the single-instance
// socket). Every caller takes it from here, so all of them agree on one checked folder.
//
// $XDG_RUNTIME_DIR when it is a real directory (not a link) owned by the user that no one else
// may write to. Otherwise a private folder (mode 0700, owned by the user, not a link) in the
// temporary folder: "qst-<uid>", or, when someone else holds that name, the oldest private
// "qst-<uid>-XXXXXX" folder of the user's there, made with mkdtemp when there is none.
#include <string>

#include "support/TvStatus.h"

[[nodiscard]] TvStatus TvGetRuntimeFolder(std::string* folder);
