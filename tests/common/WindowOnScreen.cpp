/*
 * Runs xwininfo on one window and picks position and size out of its text.
 */
#include "WindowOnScreen.h"

#include <sstream>

#include "CommandOutput.h"

std::optional<WindowOnScreenRect> WindowOnScreen(const std::string& id) {
    const std::string out = CommandOutput("xwininfo -id '" + id + "'");
    WindowOnScreenRect rect;
    int found = 0;
    std::istringstream lines(out);
    std::string line;
    // Reads the number after a label in the current line; stoi skips the blanks, so "Width: 640"
    // gives 640.
    const auto field = [&](const char* name, int& value) {
        const std::size_t at = line.find(name);
        if (at == std::string::npos)
            return;
        value = std::stoi(line.substr(at + std::string(name).size()));
        ++found;
    };
    while (std::getline(lines, line)) {
        field("Absolute upper-left X:", rect.x);
        field("Absolute upper-left Y:", rect.y);
        field("Width:", rect.width);
        field("Height:", rect.height);
    }
    // Output without all four values, such as none at all, yields no rectangle rather than a
    // partly filled one.
    if (found != 4)
        return std::nullopt;
    return rect;
}
