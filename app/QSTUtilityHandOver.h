#pragma once
// What a second start hands to the running copy, and what the running copy takes from its
// hand-over socket: the open-file event, and the empty event that only asks it to come to the
// front. Anything else is refused.
//
// A path is bytes, as the system names the file. The event's text field holds it as it is when
// it is UTF-8 and fits (1023 bytes), which is all an older copy can read; otherwise the text
// field holds a file URI of it (bytes escaped), and a path too long even for that travels whole
// in the event's data block, with the URI cut to fit the text field. An older copy looks for a
// file named like the URI, finds none and says so: it never opens a file of another name.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/TvAppEvent.h"

namespace QSTUtilityHandOver {

// Longer paths cannot be opened by name on this system at all.
constexpr std::size_t kMaxPathBytes = 4095;

enum class Request {
    kRefused,  // not a block the hand-over is for: nothing is posted, nothing raised
    kRaise,    // the empty event: the running copy comes to the front, nothing is posted
    kOpenFile, // the open-file event with the path read from it
};

// The open-file event for path (absolute); it carries any path up to kMaxPathBytes whole.
TvAppEvent OpenFileEvent(std::string_view path);

// What a block taken from the socket asks for; *path is the file of kOpenFile. Blocks of older
// copies (the path as UTF-8 text) read as they always did.
Request Read(const std::uint8_t* block, std::size_t size, std::string* path);

} // namespace QSTUtilityHandOver
