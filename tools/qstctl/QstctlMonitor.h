#pragma once
// "qstctl monitor": one line per message the controller sends, decoded as the editor's MIDI
// monitor decodes it, until SIGINT or SIGTERM.
#include <string>

#include "app/QSTUtilityMIDIMonitor.h"
#include "app/QSTUtilityMessageRing.h"
#include "device/ControllerModel.h"

class QstctlSession;

// "18:05:09.123  CC 11 = 64, channel 2  from Pedal Vol (14)"
std::string MonitorText(const QSTUtilityMonitorLine& line);
// {"time": "18:05:09.123", "timeMs": ..., "message": "CC 11 = 64, channel 2", "kind": "cc",
//  "channel": 2, "number": 11, "value": 64, "bytes": [177, 11, 64], "control": 14,
//  "name": "Pedal Vol"}; channel, control and name are null where there is none.
std::string MonitorJson(const QSTUtilityMonitorLine& line,
                        const QSTUtilityMessageRing::Message& message);

// Blocks SIGINT and SIGTERM in the calling thread and every thread it starts later, so that the
// monitor waits for them itself; call before the MIDI system starts.
void BlockStopSignals();

// With the controller found and its settings read: prints until a stop signal (0) or until the
// MIDI system goes away (1, with error set).
int RunMonitor(QstctlSession& session, bool json, std::string& error);
