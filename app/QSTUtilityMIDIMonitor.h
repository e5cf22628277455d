#pragma once
// What the MIDI monitor shows: the controller's messages, newest last, each decoded with its time
// and the control whose record sends it, at most kMaxLines of them (the oldest go first); the
// position of the pedal used last; Pause and Clear. Fed from the message ring a frame at a
// time, so however fast a pedal sweeps the history stays bounded. With the verbose trace on,
// each line is traced as it is added. User-interface thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "app/QSTUtilityMessageRing.h"
#include "device/ControllerModel.h"
#include "device/MIDIMessageDecoder.h"
#include "support/TvStringEx.h"

struct QSTUtilityMonitorLine {
    std::uint64_t serial = 0; // counts every line added, so a view knows which it shows
    std::uint64_t timeMs = 0;
    DecodedMIDIMessage decoded;
    TvStringEx words;                         // "CC 11 = 64, channel 2", or the notice
    std::optional<ControlDescriptor> control; // the control whose record sends it
    bool notice = false;                      // no message: "N messages were not shown"
};

// The line of one message from the ring; nothing for bytes that are neither a channel message
// nor an MMC command. The control is found among the model's records in settings.
std::optional<QSTUtilityMonitorLine>
QSTUtilityDescribeMonitorMessage(const QSTUtilityMessageRing::Message& message,
                                 ControllerModel model, const ControllerSettings& settings);
// "18:05:09.123" in local time.
TvStringEx QSTUtilityMonitorTimeText(std::uint64_t timeMs);
// The control's name in the language of the string tables.
TvStringEx QSTUtilityControlName(const ControlDescriptor& control);

class QSTUtilityMIDIMonitor {
public:
    static constexpr std::size_t kMaxLines = 500;

    struct Pedal {
        ControlDescriptor control;
        std::uint8_t value = 0; // 0 to 127
    };

    // The messages taken from the ring, and how many it lost before them; nothing is added
    // while paused.
    void Add(const std::vector<QSTUtilityMessageRing::Message>& messages, std::size_t lost,
             ControllerModel model, const ControllerSettings& settings);
    void Clear();
    void SetPaused(bool paused) { m_paused = paused; }
    bool IsPaused() const { return m_paused; }

    const std::deque<QSTUtilityMonitorLine>& GetLines() const { return m_lines; }
    // The serial of the oldest line held, and the one the next line will get: the lines held
    // are those in between.
    std::uint64_t FirstSerial() const { return m_nextSerial - m_lines.size(); }
    std::uint64_t EndSerial() const { return m_nextSerial; }
    // The pedal whose message came last, with its position.
    const std::optional<Pedal>& GetPedal() const { return m_pedal; }

private:
    void AddLine(QSTUtilityMonitorLine line);

    std::deque<QSTUtilityMonitorLine> m_lines;
    std::uint64_t m_nextSerial = 0;
    std::optional<Pedal> m_pedal;
    bool m_paused = false;
};
