/*
 * Compares the command catalogues and choice lists with literal tables, then checks which
 * catalogue a message type and control get and which entry a record matches. Expected rows are
 * written out for the transport lists and generated by loops for the 128-number lists.
 * ExpectCatalogue walks expected and real entries by position, so order matters as much as
 * content. The lookup tests build on those positions, because a match is an index: switch CC 7 is
 * entry 8, since "Custom" comes first, while pedal CC 7 is entry 7.
 */
#include "device/CommandCatalogue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

using Bytes4 = std::array<std::uint8_t, 4>;

// Golden tables: every name, code, mode and data byte of the catalogues and choice lists, as the
// controller and the string files know them. Codes are compared as text, so a failure names them.

namespace {

// The controller names of both MIDI CC catalogues, by controller number.
const char* const kControllerNames[128] = {"Bank Select",
                                           "Modulation Wheel",
                                           "Breath Control",
                                           "CC 3",
                                           "Foot Control",
                                           "Portamento Time",
                                           "Data Entry",
                                           "Channel Volume",
                                           "Balance",
                                           "CC 9",
                                           "Pan",
                                           "Expression",
                                           "Effect Control 1",
                                           "Effect Control 2",
                                           "CC 14",
                                           "CC 15",
                                           "General Control 1",
                                           "General Control 2",
                                           "General Control 3",
                                           "General Control 4",
                                           "CC 20",
                                           "CC 21",
                                           "CC 22",
                                           "CC 23",
                                           "CC 24",
                                           "CC 25",
                                           "CC 26",
                                           "CC 27",
                                           "CC 28",
                                           "CC 29",
                                           "CC 30",
                                           "CC 31",
                                           "CC 32",
                                           "CC 33",
                                           "CC 34",
                                           "CC 35",
                                           "CC 36",
                                           "CC 37",
                                           "CC 38",
                                           "CC 39",
                                           "CC 40",
                                           "CC 41",
                                           "CC 42",
                                           "CC 43",
                                           "CC 44",
                                           "CC 45",
                                           "CC 46",
                                           "CC 47",
                                           "CC 48",
                                           "CC 49",
                                           "CC 50",
                                           "CC 51",
                                           "CC 52",
                                           "CC 53",
                                           "CC 54",
                                           "CC 55",
                                           "CC 56",
                                           "CC 57",
                                           "CC 58",
                                           "CC 59",
                                           "CC 60",
                                           "CC 61",
                                           "CC 62",
                                           "CC 63",
                                           "Sustain Pedal On/Off",
                                           "Portamento On/Off",
                                           "Sustenuto On/Off",
                                           "Soft Pedal On/Off",
                                           "Legato Foot On/Off",
                                           "Hold2",
                                           "Snd Ctrl 1 Variation",
                                           "Snd Ctrl 2 Timbre",
                                           "Snd Ctrl 3 Release",
                                           "Snd Ctrl 4 Attack",
                                           "Snd Ctrl 5 Brightness",
                                           "Snd Ctrl 6",
                                           "Snd Ctrl 7",
                                           "Snd Ctrl 8",
                                           "Snd Ctrl 9",
                                           "Snd Ctrl 10",
                                           "General Control 5",
                                           "General Control 6",
                                           "General Control 7",
                                           "General Control 8",
                                           "Portamento Control",
                                           "CC 85",
                                           "CC 86",
                                           "CC 87",
                                           "CC 88",
                                           "CC 89",
                                           "CC 90",
                                           "Efx 1 Reverb",
                                           "Efx 2 Tremolo",
                                           "Efx 3 Chorus",
                                           "Efx 4 Depth",
                                           "Efx 5 Phaser",
                                           "Data Increment",
                                           "Data Decrement",
                                           "NRPN LSB",
                                           "NRPN MSB",
                                           "RPN LSB",
                                           "RPN MSB",
                                           "CC 102",
                                           "CC 103",
                                           "CC 104",
                                           "CC 105",
                                           "CC 106",
                                           "CC 107",
                                           "CC 108",
                                           "CC 109",
                                           "CC 110",
                                           "CC 111",
                                           "CC 112",
                                           "CC 113",
                                           "CC 114",
                                           "CC 115",
                                           "CC 116",
                                           "CC 117",
                                           "CC 118",
                                           "CC 119",
                                           "All Sound Off",
                                           "Reset All Controllers",
                                           "Local Control On Off",
                                           "All Notes Off",
                                           "Omni Off",
                                           "Omni On",
                                           "Mono Mode On",
                                           "Poly Mode On"};

// One expected catalogue row. The text members are borrowed pointers, so whatever owns the
// characters must outlive the comparison: literals do, and the generated tables keep their strings
// in vectors declared in the same test.
struct GoldenEntry {
    const char* name;
    const char* group; // "" for none
    const char* id;    // "" for none
    // For switch commands 1 is Single, 2 Toggle and 3 Momentary, and 4 is Pedal. In the program
    // and bank lists the same 1 to 3 mean Increment, Decrement and Fixed.
    std::uint8_t mode;
    // False means the entry dictates its mode and the user can't pick another.
    bool selectable;
    // For CC and Mackie this is two pairs, controller or note and then value; the second pair
    // belongs to the second message of a two-message mode. MMC instead puts one command in each of
    // the first two bytes.
    Bytes4 data;
};

// Unpacks a four-character code with the highest byte first, so 0x4D4D435F becomes "MMC_".
std::string CodeText(std::uint32_t code) {
    // Zero stands for "no code". Without this branch the result would be four NUL characters,
    // which do not compare equal to the "" in the golden rows.
    if (code == 0)
        return "";
    // The braces build a string of exactly four characters, so a zero byte inside a code would
    // stay in the text and fail the comparison instead of shortening it.
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Checks a whole catalogue against its golden rows. The entry checks are EXPECTs, so one run
// reports all differing fields rather than stopping at the first.
void ExpectCatalogue(const CommandCatalogue& list, const std::vector<GoldenEntry>& golden) {
    // The ASSERT leaves this function when the sizes differ, which keeps the loop from indexing
    // past the end of a shorter list. It does not stop the calling test, so a second
    // ExpectCatalogue call there still runs.
    ASSERT_EQ(list.size(), golden.size());
    for (std::size_t i = 0; i < golden.size(); ++i) {
        const GoldenEntry& g = golden[i];
        // Puts position and name into each failure message, since the checks below share the same
        // lines for all entries.
        SCOPED_TRACE(std::to_string(i) + " " + g.name);
        EXPECT_EQ(list[i].name, g.name);
        EXPECT_EQ(CodeText(list[i].group), g.group);
        EXPECT_EQ(CodeText(list[i].id), g.id);
        EXPECT_EQ(list[i].defaultMode, g.mode);
        EXPECT_EQ(list[i].modeSelectable, g.selectable);
        EXPECT_EQ(list[i].data, g.data);
    }
}

// Builds the display name with a three-digit number: 7 gives "007 - Channel Volume". The number
// indexes the name table, so it must stay below 128.
std::string ControllerLabel(unsigned n) {
    // Room for three digits and the terminating NUL, enough for the numbers 0 to 127 used here.
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03u", n);
    return std::string(digits) + " - " + kControllerNames[n];
}

// Builds the string id of a controller: 7 gives "_007". It has exactly four characters, the length
// CodeText produces from a nonzero code.
std::string ControllerId(unsigned n) {
    // Four characters and the terminating NUL.
    char id[5];
    std::snprintf(id, sizeof id, "_%03u", n);
    return id;
}

} // namespace

// Entries with two commands fill both leading bytes: Play is 02 and Stop is 01, so Play/Stop is 02
// 01. The two punch entries share command 06 and differ only in the second byte, 07 against 00,
// which is why a lookup has to try the longer comparison first. Only Fast Forward and Rewind leave
// the mode to the user; their positions 6 and 7 are used by the lookup tests.
TEST(CommandCatalogueGolden, MMC) {
    ExpectCatalogue(
        MMCCatalogue(),
        {
            {"Play", "MMC_", "PLAY", 1, false, {0x02, 0x00, 0x00, 0x00}},
            {"Stop", "MMC_", "STOP", 1, false, {0x01, 0x00, 0x00, 0x00}},
            {"Play/Stop", "MMC_", "PLST", 2, false, {0x02, 0x01, 0x00, 0x00}},
            {"Record Punch", "MMC_", "REC_", 2, false, {0x06, 0x07, 0x00, 0x00}},
            {"Record Punch(Pro Tools)", "MMC_", "RCPT", 1, false, {0x06, 0x00, 0x00, 0x00}},
            {"Pause", "MMC_", "PAUS", 1, false, {0x09, 0x00, 0x00, 0x00}},
            {"Fast Forward", "MMC_", "FFWD", 2, true, {0x04, 0x01, 0x00, 0x00}},
            {"Rewind", "MMC_", "RWND", 2, true, {0x05, 0x01, 0x00, 0x00}},
        });
}

// The bytes are note and velocity pairs. Play/Stop holds two different notes, 5E and 5D, both at
// velocity 7F, while the punch and winding entries repeat one note with velocity 0 as the second
// message. This list is shorter than the MMC one, so the same command can have another index: Fast
// Forward is 4 here and 6 there.
TEST(CommandCatalogueGolden, Mackie) {
    ExpectCatalogue(MackieCatalogue(),
                    {
                        {"Play", "MMC_", "PLAY", 1, false, {0x5E, 0x7F, 0x00, 0x00}},
                        {"Stop", "MMC_", "STOP", 1, false, {0x5D, 0x7F, 0x00, 0x00}},
                        {"Play/Stop", "MMC_", "PLST", 2, false, {0x5E, 0x7F, 0x5D, 0x7F}},
                        {"Record Punch", "MMC_", "REC_", 2, false, {0x5F, 0x7F, 0x5F, 0x00}},
                        {"Fast Forward", "MMC_", "FFWD", 2, true, {0x5C, 0x7F, 0x5C, 0x00}},
                        {"Rewind", "MMC_", "RWND", 2, true, {0x5B, 0x7F, 0x5B, 0x00}},
                    });
}

// Entries "0" to "127" without string ids; entry 0 defaults to mode 3, the others to mode 1;
// the number sits in data[0] for Program Change and in data[1] for Bank Change.
TEST(CommandCatalogueGolden, ProgramAndBankChange) {
    std::vector<GoldenEntry> program, bank;
    // Owns the text that the golden rows of both lists point to, so it has to live until both
    // comparisons are done.
    std::vector<std::string> names;
    // All names are made before the first c_str() is taken. Growing the vector can move its
    // strings, and a short string may keep its characters inside the object, so pointers taken
    // during this loop could dangle.
    for (unsigned n = 0; n < 128; ++n)
        names.push_back(std::to_string(n));
    for (unsigned n = 0; n < 128; ++n) {
        // The explicit cast is needed because a braced byte array rejects a narrowing conversion
        // from a non-constant unsigned.
        const auto b = static_cast<std::uint8_t>(n);
        // In these lists the mode is the step: entry 0 starts as Fixed and the others as
        // Increment.
        const std::uint8_t mode = n == 0 ? 3 : 1;
        // The two rows differ only in where the number sits: 9 gives {9, 0, 0, 0} for the program
        // and {0, 9, 0, 0} for the bank.
        program.push_back({names[n].c_str(), "", "", mode, true, {b, 0, 0, 0}});
        bank.push_back({names[n].c_str(), "", "", mode, true, {0, b, 0, 0}});
    }
    ExpectCatalogue(ProgramChangeCatalogue(), program);
    ExpectCatalogue(BankChangeCatalogue(), bank);
}

// "Custom", then controllers 0 to 119 (n 7F n 00, selectable, mode 2 but 3 for 64 to 69) and
// 120 to 127 (n 7F 00 00, mode 1, fixed).
TEST(CommandCatalogueGolden, SwitchMIDICC) {
    // These two vectors own the generated names and ids, and are filled completely before the
    // second loop borrows pointers into them.
    std::vector<std::string> labels, ids;
    for (unsigned n = 0; n < 128; ++n) {
        labels.push_back(ControllerLabel(n));
        ids.push_back(ControllerId(n));
    }
    // Takes index 0 and moves each controller up by one, so controller 7 is entry 8 and controller
    // 127 is entry 128. Its zero data is also what makes an all-zero CC record match it.
    std::vector<GoldenEntry> golden = {{"Custom", "MIDI", "CSTM", 2, true, {0, 0, 0, 0}}};
    for (unsigned n = 0; n < 128; ++n) {
        const auto b = static_cast<std::uint8_t>(n);
        // Splits off the controllers from 120 on, which send one message only and so have no
        // second pair and no choice of mode.
        if (n < 120) {
            // Controllers 64 to 69 start as Momentary and the rest of this range as Toggle.
            // Controller 64, for example, expects mode 3 and {64, 127, 64, 0}: full value first,
            // then zero on the same controller.
            const std::uint8_t mode = (n >= 64 && n <= 69) ? 3 : 2;
            golden.push_back(
                {labels[n].c_str(), "MIDI", ids[n].c_str(), mode, true, {b, 0x7F, b, 0}});
        } else {
            // Controller 120 expects {120, 127, 0, 0} at index 121. The zero second pair means no
            // second message, not a message for controller 0.
            golden.push_back(
                {labels[n].c_str(), "MIDI", ids[n].c_str(), 1, false, {b, 0x7F, 0, 0}});
        }
    }
    ExpectCatalogue(SwitchCCCatalogue(), golden);
}

// Controllers 0 to 127, no "Custom": n 7F 00 00, mode Pedal, fixed.
TEST(CommandCatalogueGolden, PedalMIDICC) {
    // Labels and ids are made by the same helpers as for the switches, so both CC lists are held
    // to identical names.
    std::vector<std::string> labels, ids;
    for (unsigned n = 0; n < 128; ++n) {
        labels.push_back(ControllerLabel(n));
        ids.push_back(ControllerId(n));
    }
    // Starts without a "Custom" row, so here the index equals the controller number: controller 11
    // is entry 11.
    std::vector<GoldenEntry> golden;
    for (unsigned n = 0; n < 128; ++n) {
        const auto b = static_cast<std::uint8_t>(n);
        // Mode 4 is the only one in the pedal mode list, hence not selectable. The second pair
        // stays zero because a pedal sweeps one controller instead of alternating two messages.
        golden.push_back({labels[n].c_str(), "MIDI", ids[n].c_str(), 4, false, {b, 0x7F, 0, 0}});
    }
    ExpectCatalogue(PedalCCCatalogue(), golden);
    // ControllerName must give the bare name without the number prefix, over the whole range of 0
    // to 127.
    for (unsigned n = 0; n < 128; ++n)
        EXPECT_EQ(ControllerName(static_cast<std::uint8_t>(n)), kControllerNames[n]) << n;
}

TEST(CommandCatalogueGolden, ChoiceLists) {
    // One expected item of a choice list. The value is what a record stores and is separate from
    // the item's position in the list.
    struct GoldenChoice {
        std::uint8_t value;
        const char* name;
        const char* group;
        const char* id;
    };
    // The ASSERT returns from the lambda alone, so a list of the wrong length does not keep the
    // lists after it from being checked.
    const auto expect = [](std::span<const ChoiceItem> list, std::vector<GoldenChoice> golden) {
        ASSERT_EQ(list.size(), golden.size());
        for (std::size_t i = 0; i < golden.size(); ++i) {
            SCOPED_TRACE(golden[i].name);
            EXPECT_EQ(list[i].value, golden[i].value);
            EXPECT_EQ(list[i].defaultName, golden[i].name);
            EXPECT_EQ(CodeText(list[i].group), golden[i].group);
            EXPECT_EQ(CodeText(list[i].id), golden[i].id);
        }
    };
    // Items are in display order, not in order of value: position 1 is Bank Change with value 5.
    // Code that turns a selection into a type has to go through the value.
    expect(MessageTypeChoices(), {{0, "Unassigned", "MSGT", "UNAS"},
                                  {5, "Bank Change", "MSGT", "BNKC"},
                                  {2, "Program Change", "MSGT", "PGMC"},
                                  {1, "MIDI CC", "MSGT", "MIDI"},
                                  {3, "MMC", "MSGT", "MMC_"},
                                  {4, "Mackie", "MSGT", "MACK"}});
    // Pedals are offered these two types only; the remaining ones apply to switches.
    expect(PedalMessageTypeChoices(),
           {{0, "Unassigned", "MSGT", "UNAS"}, {1, "MIDI CC", "MSGT", "MIDI"}});
    // These values overlap with the step modes below, so a bare 2 is Toggle or Decrement depending
    // on the message type.
    expect(SwitchModeChoices(), {{1, "Single", "SWTC", "SNGL"},
                                 {2, "Toggle", "SWTC", "TOGL"},
                                 {3, "Momentary", "SWTC", "MNTR"}});
    expect(StepModeChoices(), {{1, "Increment", "SWTC", "INC_"},
                               {2, "Decrement", "SWTC", "DEC_"},
                               {3, "Fixed", "SWTC", "FIXD"}});
    expect(PedalModeChoices(), {{4, "Pedal", "SWTC", "PEDL"}});
    // The selector items carry no group or id, so their codes must be zero, which CodeText turns
    // into "".
    expect(SelectorChoices(), {{0, "All", "", ""},
                               {1, "1", "", ""},
                               {2, "2", "", ""},
                               {3, "3", "", ""},
                               {4, "4", "", ""}});
}

// Compares addresses, not contents: CatalogueFor has to hand out the very object the accessor
// returns, and the accessor must return the same object on each call.
TEST(CommandCatalogue, CatalogueOfEachTypeAndControl) {
    EXPECT_EQ(&CatalogueFor(kMsgMidiCC, 5), &SwitchCCCatalogue());
    // Control 16 lies above the pedals 13 to 15 yet counts as a switch, so a test for "13 and up"
    // would be wrong.
    EXPECT_EQ(&CatalogueFor(kMsgMidiCC, 16), &SwitchCCCatalogue());
    for (std::uint8_t pedal : {13, 14, 15})
        EXPECT_EQ(&CatalogueFor(kMsgMidiCC, pedal), &PedalCCCatalogue());
    EXPECT_EQ(&CatalogueFor(kMsgProgramChange, 2), &ProgramChangeCatalogue());
    EXPECT_EQ(&CatalogueFor(kMsgMMC, 2), &MMCCatalogue());
    EXPECT_EQ(&CatalogueFor(kMsgMackie, 2), &MackieCatalogue());
    EXPECT_EQ(&CatalogueFor(kMsgBankChange, 2), &BankChangeCatalogue());
    // Types with no commands, including the out-of-range 6, yield an empty catalogue, so a caller
    // can ask for its size or loop over it without a special case.
    EXPECT_TRUE(CatalogueFor(kMsgUnassigned, 2).empty());
    EXPECT_TRUE(CatalogueFor(6, 2).empty());
}

// Finds the entry a record stands for from its control, type, mode and data. The control matters
// because it selects the switch or the pedal list for the same CC type.
TEST(CommandCatalogue, LookupByRecord) {
    struct Case {
        const char* name;
        std::uint8_t control, type, mode;
        Bytes4 data;
        // Index into the catalogue chosen for the type and control, or nullopt when the bytes fit
        // no entry.
        std::optional<std::size_t> match;
    };
    // The MMC winding cases need more than the two-byte comparison: Fast Forward is {4, 1, 0, 0}
    // in the catalogue, but a Single record holds {4, 0, 0, 0}, so only the command byte agrees
    // and still gives entry 6. Command 0x44 agrees with no entry and gives none.
    const Case kCases[] = {
        {"switch CC 7", 5, kMsgMidiCC, 2, {7, 0x7F, 7, 0}, 8},
        {"pedal CC 7", 14, kMsgMidiCC, 4, {7, 0x7F, 0, 0}, 7},
        {"switch CC custom bytes", 5, kMsgMidiCC, 2, {7, 0x40, 7, 0}, std::nullopt},
        {"all zero is Custom", 5, kMsgMidiCC, 2, {0, 0, 0, 0}, 0},
        // Single compares only the first two bytes.
        {"single ignores second pair", 5, kMsgMidiCC, 1, {7, 0x7F, 9, 9}, 8},
        {"toggle compares second pair", 5, kMsgMidiCC, 2, {7, 0x7F, 9, 9}, std::nullopt},
        {"MMC Play/Stop", 2, kMsgMMC, 2, {2, 1, 0, 0}, 2},
        {"MMC single Play first", 2, kMsgMMC, 1, {2, 0, 5, 5}, 0},
        {"MMC single fast forward", 2, kMsgMMC, 1, {4, 0, 0, 0}, 6},
        {"MMC single rewind", 2, kMsgMMC, 1, {5, 0, 0, 0}, 7},
        {"MMC single unknown command", 2, kMsgMMC, 1, {0x44, 0, 0, 0}, std::nullopt},
        {"Mackie rewind", 2, kMsgMackie, 2, {0x5B, 0x7F, 0x5B, 0}, 5},
        {"program 9", 2, kMsgProgramChange, 1, {9, 0, 0, 0}, 9},
        {"bank 9", 2, kMsgBankChange, 1, {0, 9, 0, 0}, 9},
        {"unassigned has none", 2, kMsgUnassigned, 0, {0, 0, 0, 0}, std::nullopt},
        {"type 6 has none", 2, 6, 0, {0, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Step, selector and channel keep their defaults; the expected matches don't depend on
        // them.
        ControlRecord r;
        r.control = c.control;
        r.type = c.type;
        r.switchMode = c.mode;
        r.data = c.data;
        EXPECT_EQ(MatchCatalogueEntry(r), c.match);
        // The second lookup turns "no match" into 0. For {7, 0x40, 7, 0} on a switch that means
        // "Custom", but the 0 alone can't be told from a real match of the first entry; only
        // MatchCatalogueEntry makes that difference visible.
        EXPECT_EQ(LookupCatalogueEntry(r), c.match.value_or(0));
    }
}
