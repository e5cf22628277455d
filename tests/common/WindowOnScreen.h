#pragma once
// Where an X window is on the screen, in root coordinates, asked of xwininfo (x11-utils).
// "xdotool getwindowgeometry" reports a reparented window (one a window manager framed) off by
// the frame's offset; xwininfo translates through the frame.
#include <optional>
#include <string>

struct WindowOnScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// id in decimal or hexadecimal ("0x..."); nothing when the window is gone or xwininfo missing.
std::optional<WindowOnScreenRect> WindowOnScreen(const std::string& id);
