#pragma once
// The MIDI monitor pane below the control table: the messages the controller sent, newest last,
// one line each (time, message in words, the control whose record sends it), the position of the
// pedal moved last as a bar, Pause and Clear, and a scroll bar over the monitor's history. It
// shows the shell's QSTUtilityMIDIMonitor: however fast messages come, the pane redraws at most
// once a frame, and it asks for no ticks once what it shows is up to date.
#include <cstdint>
#include <string>
#include <vector>

#include "xg/XGPanelWidget.h"
#include "xg/XGTextWidget.h"
#include "xg/XGToggleWidget.h"

class QSTUtilityMIDIMonitor;
class XGScrollWidget;

// One line of the pane. Its text (what assistive technologies read) is the whole line; the
// three columns are drawn by its children.
class QSTUtilityMonitorLineWidget : public XGTextWidget {
public:
    QSTUtilityMonitorLineWidget(std::uint32_t id, const XGRect& frame,
                                const std::vector<std::int32_t>& columnLefts);
    void Draw(XGDrawContext& context) override;
    // Empty texts: an empty line.
    void Show(const std::string& time, const std::string& words, const std::string& control,
              bool notice);

private:
    XGTextWidget* m_columns[3] = {};
};

// The pedal's position, 0 to 127, as a bar with the pedal's name and the number over it.
class QSTUtilityPedalBarWidget : public XGTextWidget {
public:
    QSTUtilityPedalBarWidget(std::uint32_t id, const XGRect& frame);
    void Draw(XGDrawContext& context) override;
    // An empty name: no pedal moved yet (an empty bar).
    void ShowPosition(const std::string& name, std::int32_t value);
    std::int32_t GetPosition() const { return m_position; }

private:
    std::int32_t m_position = -1;
};

// Pause (a toggle) and Clear (a button that springs back) drawn as buttons.
class QSTUtilityMonitorButton : public XGToggleWidget {
public:
    QSTUtilityMonitorButton(std::uint32_t id, const XGRect& frame, const char* text, bool toggle);
    void Draw(XGDrawContext& context) override;
    bool IsToggle() const { return m_toggle; }

private:
    bool m_toggle;
};

class QSTUtilityMonitorPane : public XGPanelWidget {
public:
    static constexpr std::uint32_t kID = XGFourCC("MMON");
    static constexpr std::uint32_t kClearID = XGFourCC("MMcl");
    static constexpr std::uint32_t kPauseID = XGFourCC("MMpa");
    static constexpr std::uint32_t kLinesID = XGFourCC("MMln");
    static constexpr std::uint32_t kScrollID = XGFourCC("MMsc");
    static constexpr std::uint32_t kPedalID = XGFourCC("MMpd");
    static constexpr std::int32_t kVisibleLines = 8;
    static constexpr std::int32_t kHeight = 172;
    // The pane redraws at most this often while messages come.
    static constexpr std::uint32_t kFrameMs = 16;

    // width: the view's. monitor may be null (nothing to show); it must outlive the pane.
    QSTUtilityMonitorPane(const XGPoint& topLeft, std::int32_t width,
                          QSTUtilityMIDIMonitor* monitor);

    // New lines in the monitor: shown with the next frame (now, when hidden: when shown again).
    void OnMessagesArrived();
    // Shows what the monitor holds now (after it was hidden, or for a test).
    void ShowNow();
    void OnTick(std::uint32_t elapsedMs) override;
    void OnChildNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument) override;
    void OnMouseWheel(const XGPoint& point, std::int32_t steps, std::uint8_t modifiers) override;

    bool IsUpdatePending() const { return m_pending; }
    QSTUtilityMonitorLineWidget* GetLine(std::int32_t index) const;
    QSTUtilityPedalBarWidget* GetPedalBar() const { return m_pedal; }
    XGScrollWidget* GetScroll() const { return m_scroll; }
    // The index in the history of the first line shown.
    std::int32_t GetFirstShown() const { return m_firstShown; }

private:
    void AddHeader(std::int32_t width);
    void AddLines(std::int32_t width);
    void Update();
    void ShowLines();
    void ScrollTo(std::int32_t first);

    QSTUtilityMIDIMonitor* m_monitor;
    XGPanelWidget* m_lines = nullptr;
    XGScrollWidget* m_scroll = nullptr;
    QSTUtilityPedalBarWidget* m_pedal = nullptr;
    QSTUtilityMonitorButton* m_pause = nullptr;
    std::int32_t m_firstShown = 0;
    bool m_followNewest = true; // scrolled to the end: new lines keep it there
    bool m_pending = false;     // lines came that the pane does not show yet
    bool m_updating = false;    // the pane sets its scroll bar: no scroll of the user's
    std::uint32_t m_lastDrawMs = 0;
    // The monitor's end serial and line count when the lines were last shown, and the end
    // serial of the lines traced.
    std::uint64_t m_shownEnd = 0;
    std::uint64_t m_shownCount = 0;
    std::uint64_t m_tracedEnd = 0;
};
