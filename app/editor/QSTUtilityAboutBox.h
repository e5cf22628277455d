#pragma once
// The About box: a small translucent panel in the middle of the editor, in the root's modal
// layer, naming the program, its version, the connected controller and its firmware, and a
// notice line. Any click, Escape, Return or Space takes it away; a click on the left part of the
// notice line starts a colour animation of the panel and its texts instead. User-interface
// thread only.
#include <cstdint>
#include <random>

#include "support/TvStringEx.h"
#include "xg/XGPanelWidget.h"

class XGRootWidget;
class XGTextWidget;

class QSTUtilityAboutBox : public XGPanelWidget {
public:
    static constexpr XGRect kFrame{0, 0, 300, 170};
    static constexpr XGColor kBackground{0, 0, 0, 190};
    // The spot on the notice line that starts the animation, in the box's coordinates.
    static constexpr XGRect kAnimationSpot{23, 145, 54, 160};
    static constexpr std::uint32_t kStepMs = 5;
    // Each line is cut to this many characters.
    static constexpr std::uint32_t kMaxLineCharacters = 127;

    QSTUtilityAboutBox();

    // Shows the box in the root's modal layer, centred over it, with the keyboard: Escape, Return
    // and Space close it as they close a dialog. False when the root gives no modal layer.
    bool Open(XGRootWidget& root, std::uint32_t programVersion, std::uint32_t identity,
              std::uint32_t firmwareVersion);
    // Fills in the texts and centres the box in area (in its future parent's coordinates).
    // Versions are packed; identity is that of the connected controller (0xFFFFFFFF: none).
    void Prepare(const XGRect& area, std::uint32_t programVersion, std::uint32_t identity,
                 std::uint32_t firmwareVersion);

    void DrawOverlay(XGDrawContext& context) override;
    void OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override;
    void OnKeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat) override;
    void OnTick(std::uint32_t elapsedMs) override;

    bool IsAnimating() const { return HasFlags(kXGFlagWantsTicks); }
    const XGTextWidget& GetTitleLine() const { return *m_title; }
    const XGTextWidget& GetVersionLine() const { return *m_version; }
    const XGTextWidget& GetDeviceLine() const { return *m_device; }
    const XGTextWidget& GetFirmwareLine() const { return *m_firmware; }
    const XGTextWidget& GetNoticeLine() const { return *m_notice; }

private:
    XGTextWidget* AddLine(const XGRect& frame, const char* text, XGColor colour,
                          std::uint32_t style);
    void SetLine(XGTextWidget& line, const TvStringEx& text);
    void Close();
    void StartAnimation();
    void StepAnimation();

    XGTextWidget* m_title = nullptr; // children, owned through the tree
    XGTextWidget* m_version = nullptr;
    XGTextWidget* m_device = nullptr;
    XGTextWidget* m_firmware = nullptr;
    XGTextWidget* m_notice = nullptr;

    std::uint32_t m_animationStart = 0; // 0: the next tick starts from the current background
    std::uint32_t m_stepInterval = kStepMs;
    std::uint8_t m_alpha = 0;
    bool m_rising = true;
    std::uint8_t m_red = 0;
    std::uint8_t m_green = 0;
    std::uint8_t m_blue = 0;
    std::minstd_rand m_random;
};
