#pragma once
// The command line of qst-control: which MIDI system, a simulated controller, the trace, and
// the patch files named on it (the first that exists is opened at start-up).
#include <optional>
#include <string>
#include <vector>

#include "device/ControllerModel.h"

struct QSTUtilityStartOptions {
    std::string midi;       // "alsa" or "jack"; empty: "Device"/"MIDISystem", else ALSA
    std::string jackServer; // empty: the default server
    std::optional<ControllerModel> simulate;
    bool verbose = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> paths; // in command-line order
};

inline constexpr const char* kQSTUtilityUsage =
    "usage: qst-control [--midi=alsa|jack] [--jack-server=NAME] [--simulate=dravik|pellor]\n"
    "                   [--verbose] [FILE.qst ...]\n"
    "  --midi=alsa|jack       the MIDI system (default: \"Device\"/\"MIDISystem\" of the\n"
    "                         settings file, \"JACK\" for JACK; otherwise alsa)\n"
    "  --jack-server=NAME     a JACK server other than the default one\n"
    "  --simulate=dravik|pellor  edit a built-in simulated controller (no hardware needed)\n"
    "  --verbose              trace every System Exclusive message in and out on standard\n"
    "                         error, for a bug report\n"
    "  --help, --version      this text, the program's version\n"
    "The first FILE that exists is opened at start-up; when the editor runs already, it is\n"
    "opened there, and this start ends.\n";

// Arguments after the program's name (GTK has already taken its own). False, with a one-line
// error, for an unknown option or a bad value. "--" ends the options: every later word is a
// path, even one that starts with "-".
bool QSTUtilityParseStartOptions(int argc, const char* const* argv, QSTUtilityStartOptions& options,
                                 std::string& error);
