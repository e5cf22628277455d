/*
 * Turns raw messages from the ring into numbered, readable lines and keeps a bounded history of
 * them. Add takes one batch with its count of lost messages, describes each message, notes the
 * last pedal position and hands the line to AddLine, which numbers, traces and trims.
 */
#include "app/QSTUtilityMIDIMonitor.h"

#include <cstdio>
#include <ctime>

#include "app/QSTUtilityTexts.h"
#include "support/TvStringManager.h"
#include "support/TvTrace.h"

std::optional<QSTUtilityMonitorLine>
QSTUtilityDescribeMonitorMessage(const QSTUtilityMessageRing::Message& message,
                                 ControllerModel model, const ControllerSettings& settings) {
    const std::optional<ControllerMessage> read =
        ReadControllerMessage(message.bytes.data(), message.length);
    if (!read)
        return std::nullopt;
    QSTUtilityMonitorLine line;
    line.timeMs = message.timeMs;
    line.decoded = DecodeMIDIMessage(*read);
    line.words = DescribeMIDIMessage(line.decoded);
    // The lookup uses the settings passed in now. If a record was edited after its message was
    // sent, the line may name another control or none.
    line.control = ControlSendingMessage(model, settings, *read);
    return line;
}

TvStringEx QSTUtilityMonitorTimeText(std::uint64_t timeMs) {
    const auto seconds = static_cast<std::time_t>(timeMs / 1000);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return TvStringEx();
    char text[32];
    // For 1234567 ms, the seconds are 1234 and the last field shows the remaining 567.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03u", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<unsigned>(timeMs % 1000));
    return TvStringEx(text);
}

TvStringEx QSTUtilityControlName(const ControlDescriptor& control) {
    return TvGetString(control.group, control.id, std::string(control.defaultName).c_str());
}

void QSTUtilityMIDIMonitor::Add(const std::vector<QSTUtilityMessageRing::Message>& messages,
                                std::size_t lost, ControllerModel model,
                                const ControllerSettings& settings) {
    // Paused batches are dropped, not kept for later: neither their messages nor their lost count
    // appear after resuming, and the pedal position stays as it was.
    if (m_paused)
        return;
    // The ring discards its oldest messages, so the notice goes before the batch and borrows the
    // time of its first message.
    if (lost > 0) {
        QSTUtilityMonitorLine notice;
        notice.timeMs = messages.empty() ? QSTUtilityMessageRing::Now() : messages[0].timeMs;
        notice.words = QSTGetFormattedText(QSTText("MMON", "LOST"),
                                           {TvStringEx(std::to_string(lost).c_str())});
        notice.notice = true;
        AddLine(std::move(notice));
    }
    for (const QSTUtilityMessageRing::Message& message : messages) {
        std::optional<QSTUtilityMonitorLine> line =
            QSTUtilityDescribeMonitorMessage(message, model, settings);
        if (!line)
            continue;
        // This must run before the line is moved into AddLine below. Within a batch the last
        // matching message wins.
        if (line->control && IsPedalControl(line->control->control) &&
            line->decoded.kind == DecodedMIDIMessage::Kind::kControlChange)
            m_pedal = Pedal{*line->control, line->decoded.value};
        AddLine(std::move(*line));
    }
}

void QSTUtilityMIDIMonitor::AddLine(QSTUtilityMonitorLine line) {
    line.serial = m_nextSerial++;
    // Testing first spares the time and name lookups when tracing is off.
    if (TvTraceIsOn())
        TraceFormat(kTvTraceNormal, "MIDI monitor: %s  %s  %s\n",
                    QSTUtilityMonitorTimeText(line.timeMs).CStr(), line.words.CStr(),
                    line.control ? QSTUtilityControlName(*line.control).CStr() : "-");
    m_lines.push_back(std::move(line));
    // FirstSerial relies on each line taking one serial and on trimming only at the front: after
    // 620 lines, 500 remain and the oldest has serial 120.
    while (m_lines.size() > kMaxLines)
        m_lines.pop_front();
}

void QSTUtilityMIDIMonitor::Clear() {
    // m_nextSerial is kept, so serials are not reused and a view can tell new lines from cleared
    // ones.
    m_lines.clear();
    m_pedal.reset();
}
