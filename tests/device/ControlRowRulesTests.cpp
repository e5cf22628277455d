/*
 * Checks both directions between a control's record and its row of choices: BuildRecordFromChoices
 * makes a record from what is picked, and ShowRecordInRow works out what to display for a record.
 * Literal cases pin down each direction, and a round trip over the catalogue entries ties them
 * together. Commands are indexes into the list CatalogueFor gives for the type and control, so the
 * expected numbers depend on catalogue order. Channels run from 1 in a row and from 0 in a record.
 */
#include "device/CommandCatalogue.h"
#include "device/ControlRowRules.h"
#include "device/ControllerModel.h"

#include <gtest/gtest.h>

using Bytes4 = std::array<std::uint8_t, 4>;

namespace {

// Makes a row's choices with selector 2 and channel 4 fixed, which the build test expects back as
// 2 and 3. An empty command means nothing is picked, and the four fields are in the order of a
// record's data bytes.
RowChoices Choose(std::uint8_t type, std::optional<std::size_t> command, std::uint8_t mode,
                  Bytes4 fields = {}) {
    RowChoices c;
    c.type = type;
    c.command = command;
    c.mode = mode;
    c.selector = 2;
    c.channel = 4;
    c.firstController = fields[0];
    c.firstValue = fields[1];
    c.secondController = fields[2];
    c.secondValue = fields[3];
    return c;
}

// Makes a record directly, bypassing the build rules, so that invalid ones can be tested too. The
// default channel 3 is displayed as 4.
ControlRecord Record(std::uint8_t control, std::uint8_t type, std::uint8_t step, std::uint8_t mode,
                     Bytes4 data, std::uint8_t selector = 1, std::uint8_t channel = 3) {
    ControlRecord r;
    r.control = control;
    r.type = type;
    r.step = step;
    r.switchMode = mode;
    r.selector = selector;
    r.channel = channel;
    r.data = data;
    return r;
}

} // namespace

// Entry 0 of the CC lists takes its bytes from the number fields; other CC entries ignore them.
// Single then clears what only a second message needs: CC entry 8 gives {7, 0x7F, 0, 0}, and MMC
// entry 6 turns from {4, 1, 0, 0} into {4, 0, 0, 0}. An entry with a fixed mode overrides the
// picked one, so Play/Stop picked as Single is still built as mode 2. A missing or out-of-range
// command gives zero data.
TEST(ControlRowRules, BuildRecordFromChoices) {
    struct Case {
        const char* name;
        std::uint8_t control;
        RowChoices choices;
        // The picked mode ends up in one of these two. For program and bank changes it becomes the
        // step and the switch mode is 1; for the other types the step is 0.
        std::uint8_t step, mode;
        Bytes4 data;
    };
    // clang-format off
    const Case kCases[] = {
        {"custom toggle takes the fields",
         5, Choose(kMsgMidiCC, 0, 2, {1, 2, 3, 4}), 0, 2, {1, 2, 3, 4}},
        {"custom single drops second pair",
         5, Choose(kMsgMidiCC, 0, 1, {1, 2, 3, 4}), 0, 1, {1, 2, 0, 0}},
        {"catalogue CC single drops second pair",
         5, Choose(kMsgMidiCC, 8, 1, {9, 9, 9, 9}), 0, 1, {7, 0x7F, 0, 0}},
        {"catalogue CC ignores fields",
         5, Choose(kMsgMidiCC, 8, 3, {9, 9, 9, 9}), 0, 3, {7, 0x7F, 7, 0}},
        {"CC 120 is always single", 5, Choose(kMsgMidiCC, 121, 2), 0, 1, {120, 0x7F, 0, 0}},
        {"CC 127 is always single", 5, Choose(kMsgMidiCC, 128, 3), 0, 1, {127, 0x7F, 0, 0}},
        {"pedal CC is always pedal mode", 14, Choose(kMsgMidiCC, 11, 2), 0, 4, {11, 0x7F, 0, 0}},
        {"pedal entry 0 takes the fields",
         13, Choose(kMsgMidiCC, 0, 4, {5, 6, 7, 8}), 0, 4, {5, 6, 7, 8}},
        {"program change step",
         2, Choose(kMsgProgramChange, 5, kStepDecrement), 2, 1, {5, 0, 0, 0}},
        {"bank change fixed", 2, Choose(kMsgBankChange, 3, kStepFixed), 3, 1, {0, 3, 0, 0}},
        {"MMC fixed mode entry", 2, Choose(kMsgMMC, 2, 1), 0, 2, {2, 1, 0, 0}},
        {"MMC single clears data 1", 2, Choose(kMsgMMC, 6, 1), 0, 1, {4, 0, 0, 0}},
        {"MMC selectable toggle", 2, Choose(kMsgMMC, 6, 2), 0, 2, {4, 1, 0, 0}},
        {"Mackie play/stop", 2, Choose(kMsgMackie, 2, 2), 0, 2, {0x5E, 0x7F, 0x5D, 0x7F}},
        {"unassigned",
         2, Choose(kMsgUnassigned, std::nullopt, 0, {1, 2, 3, 4}), 0, 0, {0, 0, 0, 0}},
        {"no command chosen", 2, Choose(kMsgMackie, std::nullopt, 2), 0, 2, {0, 0, 0, 0}},
        {"command out of range", 2, Choose(kMsgMMC, 99, 2), 0, 2, {0, 0, 0, 0}},
    };
    // clang-format on
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const ControlRecord r = BuildRecordFromChoices(c.control, c.choices);
        EXPECT_EQ(r.control, c.control);
        EXPECT_EQ(r.type, c.choices.type);
        EXPECT_EQ(r.selector, 2);
        // Channel 4 of the choices, stored from zero.
        EXPECT_EQ(r.channel, 3);
        EXPECT_EQ(r.step, c.step);
        EXPECT_EQ(r.switchMode, c.mode);
        EXPECT_EQ(r.data, c.data);
    }
}

TEST(ControlRowRules, ChannelIsShownOneToSixteen) {
    RowChoices c;
    c.channel = 16;
    // The highest channel shown, 16, has to land on 15, the last one that fits a status byte.
    EXPECT_EQ(BuildRecordFromChoices(0, c).channel, 15);
    c.channel = 1;
    EXPECT_EQ(BuildRecordFromChoices(0, c).channel, 0);
    c.channel = 0; // never wraps
    // A plain subtraction in a byte would turn 0 into 255.
    EXPECT_EQ(BuildRecordFromChoices(0, c).channel, 0);
}

// Covers what a row displays for valid, invalid and custom records. Entries with a fixed mode show
// that mode rather than the record's: Play/Stop stored with mode 3 is displayed as 2, and CC 120
// stored with 3 as 1, both with the mode list disabled.
TEST(ControlRowRules, ShowRecord) {
    struct Case {
        const char* name;
        std::uint8_t row;
        ControlRecord record;
        bool valid;
        std::uint8_t type, selector, channel;
        std::optional<std::size_t> command;
        // Empty when no mode is to be shown, as for pedals, unassigned and invalid records. For
        // program and bank changes it holds the step.
        std::optional<std::uint8_t> mode;
        bool modeEnabled;
        // Present only when the bytes themselves are shown: the record's own for a custom command,
        // zeros for an invalid record. A matched entry leaves it empty.
        std::optional<Bytes4> fields;
    };
    // An invalid record appears as a blank row: type 0, selector 0, channel 1, command 0 and zero
    // fields, whatever the record held.
    const Case kCases[] = {
        {"type 6 is invalid", 5, Record(5, 6, 0, 2, {7, 7, 7, 7}, 3, 9), false, 0, 0, 1, 0,
         std::nullopt, false, Bytes4{}},
        {"step 5 is invalid", 5, Record(5, kMsgProgramChange, 5, 1, {7, 0, 0, 0}), false, 0, 0, 1,
         0, std::nullopt, false, Bytes4{}},
        {"channel 17 is invalid", 5, Record(5, kMsgMidiCC, 0, 2, {7, 0x7F, 7, 0}, 0, 17), false, 0,
         0, 1, 0, std::nullopt, false, Bytes4{}},
        {"selector 5 channel 16 still valid", 5,
         Record(5, kMsgMidiCC, 0, 2, {7, 0x7F, 7, 0}, 5, 16), true, kMsgMidiCC, 5, 17, 8, 2, true,
         std::nullopt},
        {"unassigned shows only the basics", 5, Record(5, kMsgUnassigned, 0, 0, {}), true, 0, 1, 4,
         std::nullopt, std::nullopt, false, std::nullopt},
        {"CC 120 shows its fixed mode", 5, Record(5, kMsgMidiCC, 0, 3, {120, 0x7F, 0, 0}), true,
         kMsgMidiCC, 1, 4, 121, 1, false, std::nullopt},
        {"program change shows the step", 2, Record(2, kMsgProgramChange, 2, 1, {9, 0, 0, 0}), true,
         kMsgProgramChange, 1, 4, 9, 2, true, std::nullopt},
        {"MMC play/stop shows its default", 2, Record(2, kMsgMMC, 0, 3, {2, 1, 0, 0}), true,
         kMsgMMC, 1, 4, 2, 2, false, std::nullopt},
        {"pedal match shows no mode", 14, Record(14, kMsgMidiCC, 0, 4, {7, 0x7F, 0, 0}), true,
         kMsgMidiCC, 1, 4, 7, std::nullopt, false, std::nullopt},
        {"switch custom shows the bytes", 5, Record(5, kMsgMidiCC, 0, 3, {7, 0x40, 8, 1}), true,
         kMsgMidiCC, 1, 4, 0, 3, true, Bytes4{7, 0x40, 8, 1}},
        {"pedal custom shows the bytes", 13, Record(13, kMsgMidiCC, 0, 4, {7, 0x40, 0, 0}), true,
         kMsgMidiCC, 1, 4, 0, std::nullopt, false, Bytes4{7, 0x40, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto shown = ShowRecordInRow(c.row, c.record);
        // Invalid records also give a value, with valid set to false; nullopt is kept for a record
        // that belongs to another control.
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->valid, c.valid);
        EXPECT_EQ(shown->type, c.type);
        EXPECT_EQ(shown->selector, c.selector);
        EXPECT_EQ(shown->channel, c.channel);
        EXPECT_EQ(shown->command, c.command);
        EXPECT_EQ(shown->mode, c.mode);
        // The enabled flag is compared only where a mode is expected.
        if (c.mode) {
            EXPECT_EQ(shown->modeEnabled, c.modeEnabled);
        }
        EXPECT_EQ(shown->numberFields, c.fields);
    }
}

TEST(ControlRowRules, RecordOfAnotherControlIsNotShown) {
    // The record itself is valid and matches a catalogue entry; only the differing control number,
    // 5 in row 4, makes the result empty.
    EXPECT_FALSE(ShowRecordInRow(4, Record(5, kMsgMidiCC, 0, 2, {7, 0x7F, 7, 0})));
}

// Every catalogue entry, built in a row with every mode the row lets the user pick for it, is
// shown as that same entry and that same mode (MMC Fast Forward in Single once came back as
// "Play", since Single clears its second byte).
TEST(ControlRowRules, BuildThenShowRoundTripsEveryEntryInEveryMode) {
    // Unassigned is left out because its catalogue is empty and offers no entry to build.
    const std::uint8_t kTypes[] = {kMsgMidiCC, kMsgProgramChange, kMsgMMC, kMsgMackie,
                                   kMsgBankChange};
    // One switch and one pedal are enough to reach both CC lists.
    for (std::uint8_t control : {std::uint8_t{5}, std::uint8_t{14}}) {
        for (std::uint8_t type : kTypes) {
            // Pedals are offered no commands but MIDI CC.
            if (IsPedalControl(control) && type != kMsgMidiCC)
                continue;
            const CommandCatalogue& list = CatalogueFor(type, control);
            for (std::size_t i = 0; i < list.size(); ++i) {
                // Entries with a fixed mode are tried with that one only, as the build would
                // replace any other and the mode could not come back unchanged.
                std::vector<std::uint8_t> modes = {list[i].defaultMode};
                if (list[i].modeSelectable && !IsPedalControl(control))
                    modes = {1, 2, 3}; // Single/Toggle/Momentary or Increment/Decrement/Fixed
                for (std::uint8_t mode : modes) {
                    SCOPED_TRACE(list[i].name + " type " + std::to_string(type) + " mode " +
                                 std::to_string(mode));
                    // Passing the entry's own bytes as fields matters for entry 0 of the CC lists,
                    // which is built from them. On the pedal that keeps {0, 0x7F, 0, 0} instead of
                    // zeros.
                    const RowChoices choices = Choose(type, i, mode, list[i].data);
                    const ControlRecord built = BuildRecordFromChoices(control, choices);
                    const auto shown = ShowRecordInRow(control, built);
                    // Stops before the dereferences below if nothing is shown, and also rejects a
                    // built record that the row considers invalid.
                    ASSERT_TRUE(shown && shown->valid);
                    EXPECT_EQ(shown->command, i);
                    // A matched pedal record shows no mode, so there is nothing to compare.
                    if (!IsPedalControl(control)) {
                        EXPECT_EQ(shown->mode, mode);
                    }
                }
            }
        }
    }
}

// A transport command in Single shows the entry whose command it carries, with the mode list
// as for any match.
TEST(ControlRowRules, SingleModeTransportRecordsShowTheirCommand) {
    struct Case {
        const char* name;
        std::uint8_t type;
        Bytes4 data;
        std::size_t command;
        bool modeEnabled;
    };
    // Punch in Single shows why order matters: {6, 0} equals entry 4 in both bytes, while a
    // comparison of the command alone would stop at entry 3, which also starts with 06. Fast
    // Forward has no such equal entry and is found by its command, 04.
    const Case kCases[] = {
        {"MMC Fast Forward", kMsgMMC, {0x04, 0x00, 0x00, 0x00}, 6, true},
        {"MMC Rewind", kMsgMMC, {0x05, 0x00, 0x00, 0x00}, 7, true},
        // An exact match still wins over the shorter comparison.
        {"MMC Record Punch(Pro Tools)", kMsgMMC, {0x06, 0x00, 0x00, 0x00}, 4, false},
        {"MMC Play", kMsgMMC, {0x02, 0x00, 0x00, 0x00}, 0, false},
        {"Mackie Fast Forward", kMsgMackie, {0x5C, 0x7F, 0x5C, 0x00}, 4, true},
        {"Mackie Rewind", kMsgMackie, {0x5B, 0x7F, 0x5B, 0x00}, 5, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const ControlRecord record = Record(2, c.type, 0, kModeSingle, c.data);
        // The row must be the record's own control, 2, or nothing would be returned.
        const auto shown = ShowRecordInRow(2, record);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->command, c.command);
        // Single is kept even for the winding commands, whose catalogue default is Toggle.
        EXPECT_EQ(shown->mode, kModeSingle);
        EXPECT_EQ(shown->modeEnabled, c.modeEnabled);
        // A command found by the shorter comparison counts as a full match, so the raw bytes are
        // not shown.
        EXPECT_EQ(shown->numberFields, std::nullopt);
    }
}
