#include "WindowOnScreen.h"

#include <cstdio>
#include <sstream>

std::optional<WindowOnScreenRect> WindowOnScreen(const std::string& id) {
    const std::string command = "xwininfo -id '" + id + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    WindowOnScreenRect rect;
    int found = 0;
    std::istringstream lines(out);
    std::string line;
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
    if (found != 4)
        return std::nullopt;
    return rect;
}
