#pragma once
// A message the controller sent, in words for people ("Program Change 5, channel 1", "CC 11 = 64,
// channel 2", "MMC Play") and in fields for scripts, with the control whose record sends it. The
// editor's MIDI monitor and "qstctl monitor" both say messages this way. Pure functions; the
// texts come from the string tables (English without them).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "device/ControlMessages.h"
#include "device/ControllerModel.h"
#include "support/TvStringEx.h"

struct DecodedMIDIMessage {
    enum class Kind : std::uint8_t {
        kNoteOff,
        kNoteOn,
        kPolyPressure,
        kControlChange,
        kProgramChange,
        kChannelPressure,
        kPitchBend,
        kMMC,
    };
    Kind kind = Kind::kControlChange;
    std::uint8_t channel = 0; // 1 to 16; 0 for MMC, which has none
    // The note, controller, program or pressure; the bend (0 to 16383, 8192 is the centre); the
    // MMC command.
    std::uint16_t number = 0;
    std::uint8_t value = 0; // the velocity, controller value or key pressure; else 0

    friend bool operator==(const DecodedMIDIMessage&, const DecodedMIDIMessage&) = default;
};

DecodedMIDIMessage DecodeMIDIMessage(const ControllerMessage& message);
// The message in words, in the language of the string tables.
TvStringEx DescribeMIDIMessage(const DecodedMIDIMessage& message);
// A name for scripts: "note-off", "note-on", "poly-pressure", "cc", "program-change",
// "channel-pressure", "pitch-bend", "mmc".
std::string_view MIDIMessageKindName(DecodedMIDIMessage::Kind kind);

// The control of the model whose record sends the message (the exact sender first, as the
// editor's rows are matched when it follows the controller), or nothing.
std::optional<ControlDescriptor> ControlSendingMessage(ControllerModel model,
                                                       const ControllerSettings& settings,
                                                       const ControllerMessage& message);

// The texts the descriptions are made of, with their codes, for the string files.
struct MIDIMessageText {
    std::uint32_t group;
    std::uint32_t entry;
    std::string_view text;
};
std::span<const MIDIMessageText> MIDIMessageTexts();
