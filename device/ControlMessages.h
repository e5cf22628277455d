#pragma once
// The MIDI messages a control sends on the controller's MIDI output, as far as the editor needs
// them: the message a press of the control sends (the simulator plays it), and whether a message
// that came from the controller is one that a control's record would send (the editor then
// shows that control).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "device/ControlRecord.h"

// A message from the controller, reduced to what matching looks at: a channel message (status
// 0x80 to 0xEF with its data bytes) or an MMC command (status 0xF0, data1 the command byte).
struct ControllerMessage {
    static constexpr std::uint8_t kMMC = 0xF0;

    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    friend bool operator==(const ControllerMessage&, const ControllerMessage&) = default;
};

// A channel message of two or three bytes, or an MMC command F0 7F <device> 06 <command> F7;
// nothing for anything else (real-time bytes, other System Exclusive messages, a lone status).
std::optional<ControllerMessage> ReadControllerMessage(const std::uint8_t* bytes,
                                                       std::size_t length);

// What pressing the control sends first, in MIDI bytes: MIDI CC its first controller and value,
// Program Change its program, Bank Change a Bank Select (controller 0) with its bank, MMC its
// first command to all devices, Mackie its first note and velocity; all on the record's channel.
// Empty for Unassigned and for types the controller does not know.
std::vector<std::uint8_t> ControlPressMessage(const ControlRecord& record);

// Same type and channel, and for MIDI CC either controller number of the record (the second
// only where the mode sends a second message), for Bank Change a Bank Select (controller 0 or
// 32), for MMC either command, for Mackie either note with its velocity. Program Change matches
// any program: a stepping control sends a different one each time.
bool RecordSendsMessage(const ControlRecord& record, const ControllerMessage& message);

// Sends this very message as its record stands: the number and value of a MIDI CC pair of its
// mode (a pedal: any value of its controller), the program or bank of a Fixed Program or Bank
// Change (a stepping one has none), an MMC or Mackie command as above.
bool RecordSendsExactly(const ControlRecord& record, const ControllerMessage& message);

// The first record, in the order given (the editor's row order), that sends exactly the message;
// else the first that sends it at all. Two switches on programs 0 and 1 of one channel are told
// apart by the program.
std::optional<std::size_t> FirstRecordSending(std::span<const ControlRecord> records,
                                              const ControllerMessage& message);
