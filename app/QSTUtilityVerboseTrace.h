#pragma once
// The --verbose option of qst-control and qstctl: a trace sink on standard error, so that the
// MIDI traffic (every System Exclusive message in and out, with its port) and the program's
// diagnostics make a log a user can send to a maintainer. Without it nothing is traced.
#include <string_view>

inline constexpr std::string_view kQSTUtilityVerboseOption = "--verbose";

// True when one of the arguments after the program's name is --verbose.
bool QSTUtilityHasVerboseOption(int argc, const char* const* argv);
// Adds the standard-error sink (once, for the rest of the process) and writes the log's first
// line: the program and its version.
void QSTUtilityStartVerboseTrace(const char* program);
// Both in one, for a program's main: true when the trace was started.
bool QSTUtilityStartVerboseTraceIfAsked(int argc, const char* const* argv, const char* program);
