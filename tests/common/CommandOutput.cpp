/*
 * Runs command lines through the shell, to collect what they print or to learn from the exit
 * status whether a program exists.
 */
#include "CommandOutput.h"

#include <cstdio>
#include <cstdlib>

std::string CommandOutput(const std::string& command) {
    std::string out;
    // The parentheses make the redirection cover the whole command, also one like "a; b".
    if (FILE* pipe = popen(("(" + command + ") 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

bool HaveProgram(const std::string& name) {
    return std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}
