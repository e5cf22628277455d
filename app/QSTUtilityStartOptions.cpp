/*
 * Turns the command line into a QSTUtilityStartOptions. QSTUtilityParseStartOptions sorts the
 * words into options and paths, and ParseOption checks each option and stores it. The first bad
 * option stops the parse with an error, and options then keeps what was stored before it.
 */
#include "app/QSTUtilityStartOptions.h"

#include <string_view>

namespace {

// For "--midi=jack" and the prefix "--midi=", value becomes "jack". A word shorter than the prefix
// simply does not match, and value is then left alone. The value is a view into arg, not a copy.
bool TakeValue(std::string_view arg, std::string_view prefix, std::string_view& value) {
    if (arg.substr(0, prefix.size()) != prefix)
        return false;
    value = arg.substr(prefix.size());
    return true;
}

bool ParseOption(std::string_view arg, QSTUtilityStartOptions& o, std::string& error) {
    std::string_view v;
    if (TakeValue(arg, "--midi=", v)) {
        // The comparison is exact, so "--midi=" with nothing after it and "--midi=JACK" are both
        // refused.
        if (v != "alsa" && v != "jack") {
            error = "--midi takes alsa or jack";
            return false;
        }
        o.midi = v;
    } else if (TakeValue(arg, "--jack-server=", v)) {
        o.jackServer = v;
    } else if (TakeValue(arg, "--simulate=", v)) {
        if (v != "dravik" && v != "pellor") {
            error = "--simulate takes dravik or pellor";
            return false;
        }
        o.simulate = v == "dravik" ? kModelDravik : kModelPellor;
    } else if (arg == "--verbose") {
        o.verbose = true;
    } else if (arg == "--help" || arg == "-h") {
        o.help = true;
    } else if (arg == "--version") {
        o.version = true;
    } else {
        error = "unknown option \"" + std::string(arg) + "\"";
        return false;
    }
    return true;
}

} // namespace

bool QSTUtilityParseStartOptions(int argc, const char* const* argv, QSTUtilityStartOptions& options,
                                 std::string& error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg.empty())
            continue;
        // Only the first "--" is taken as the end of the options; a second one is stored as a
        // path. A lone "-" before it goes to ParseOption and is reported as unknown.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg[0] == '-') {
            if (!ParseOption(arg, options, error))
                return false;
        } else {
            options.paths.emplace_back(arg);
        }
    }
    return true;
}
