#pragma once
// The About box as the About command shows it: drawn by the toolkit over the editor, in the
// root's modal layer. The editor frame implements it. User-interface thread only.
#include <cstdint>

class IQSTUtilityAboutBox {
public:
    virtual ~IQSTUtilityAboutBox() = default;

    // Shows the box centred over the editor with the program's packed version, the connected
    // controller's identity (0xFFFFFFFF for none) and its packed firmware version. Nothing
    // happens without an editor view.
    virtual void ShowAboutBox(std::uint32_t programVersion, std::uint32_t identity,
                              std::uint32_t firmwareVersion) = 0;
};
