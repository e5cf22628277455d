#pragma once
// What a shell command prints, for the tests that ask the X tools (xdotool, xwininfo) or
// another program.
#include <string>

// The command's standard output ("" when it could not start); what it says on its standard
// error is dropped.
std::string CommandOutput(const std::string& command);
// Whether a program of that name is on the PATH.
bool HaveProgram(const std::string& name);
