#include "device/CommandCatalogue.h"
#include "support/TvFourCC.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

using Bytes4 = std::array<std::uint8_t, 4>;

TEST(CommandCatalogue, Counts) {
    EXPECT_EQ(SwitchCCCatalogue().size(), 129u);
    EXPECT_EQ(PedalCCCatalogue().size(), 128u);
    EXPECT_EQ(MMCCatalogue().size(), 8u);
    EXPECT_EQ(MackieCatalogue().size(), 6u);
    EXPECT_EQ(ProgramChangeCatalogue().size(), 128u);
    EXPECT_EQ(BankChangeCatalogue().size(), 128u);
    EXPECT_EQ(MessageTypeChoices().size(), 6u);
    EXPECT_EQ(PedalMessageTypeChoices().size(), 2u);
    EXPECT_EQ(SelectorChoices().size(), 5u);
}

TEST(CommandCatalogue, SwitchCCEntries) {
    struct Case {
        std::size_t index;
        const char* name;
        const char* id;
        std::uint8_t mode;
        bool selectable;
        Bytes4 data;
    };
    const Case kCases[] = {
        {0, "Custom", "CSTM", 2, true, {0, 0, 0, 0}},
        {1, "000 - Bank Select", "_000", 2, true, {0, 0x7F, 0, 0}},
        {4, "003 - CC 3", "_003", 2, true, {3, 0x7F, 3, 0}},
        {8, "007 - Channel Volume", "_007", 2, true, {7, 0x7F, 7, 0}},
        {20, "019 - General Control 4", "_019", 2, true, {19, 0x7F, 19, 0}},
        {64, "063 - CC 63", "_063", 2, true, {63, 0x7F, 63, 0}},
        {65, "064 - Sustain Pedal On/Off", "_064", 3, true, {64, 0x7F, 64, 0}},
        {70, "069 - Hold2", "_069", 3, true, {69, 0x7F, 69, 0}},
        {71, "070 - Snd Ctrl 1 Variation", "_070", 2, true, {70, 0x7F, 70, 0}},
        {80, "079 - Snd Ctrl 10", "_079", 2, true, {79, 0x7F, 79, 0}},
        {84, "083 - General Control 8", "_083", 2, true, {83, 0x7F, 83, 0}},
        {86, "085 - CC 85", "_085", 2, true, {85, 0x7F, 85, 0}},
        {92, "091 - Efx 1 Reverb", "_091", 2, true, {91, 0x7F, 91, 0}},
        {102, "101 - RPN MSB", "_101", 2, true, {101, 0x7F, 101, 0}},
        {120, "119 - CC 119", "_119", 2, true, {119, 0x7F, 119, 0}},
        {121, "120 - All Sound Off", "_120", 1, false, {120, 0x7F, 0, 0}},
        {128, "127 - Poly Mode On", "_127", 1, false, {127, 0x7F, 0, 0}},
    };
    const auto& list = SwitchCCCatalogue();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const CommandEntry& e = list.at(c.index);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.group, TvFourCC("MIDI"));
        EXPECT_EQ(e.id, (std::uint32_t{std::uint8_t(c.id[0])} << 24 |
                         std::uint32_t{std::uint8_t(c.id[1])} << 16 |
                         std::uint32_t{std::uint8_t(c.id[2])} << 8 | std::uint8_t(c.id[3])));
        EXPECT_EQ(e.defaultMode, c.mode);
        EXPECT_EQ(e.modeSelectable, c.selectable);
        EXPECT_EQ(e.data, c.data);
    }
}

TEST(CommandCatalogue, EveryCCNameIsNumberedAndGenericNamesCarryTheirNumber) {
    std::set<std::string> names;
    for (unsigned n = 0; n < 128; ++n) {
        const CommandEntry& pedal = PedalCCCatalogue()[n];
        const CommandEntry& sw = SwitchCCCatalogue()[n + 1];
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%03u - ", n);
        EXPECT_EQ(pedal.name.rfind(prefix, 0), 0u) << pedal.name;
        EXPECT_EQ(pedal.name, sw.name);
        EXPECT_EQ(pedal.id, sw.id);
        const std::string name = ControllerName(static_cast<std::uint8_t>(n));
        if (name.rfind("CC ", 0) == 0) {
            EXPECT_EQ(name, "CC " + std::to_string(n));
        }
        names.insert(name);
        EXPECT_EQ(pedal.data, (Bytes4{std::uint8_t(n), 0x7F, 0, 0}));
        EXPECT_EQ(pedal.defaultMode, 4);
        EXPECT_FALSE(pedal.modeSelectable);
    }
    EXPECT_EQ(names.size(), 128u);
}

TEST(CommandCatalogue, TransportAndNumberedCatalogues) {
    const auto& mmc = MMCCatalogue();
    EXPECT_EQ(mmc[4].name, "Record Punch(Pro Tools)");
    EXPECT_EQ(mmc[4].id, TvFourCC("RCPT"));
    EXPECT_EQ(mmc[3].data, (Bytes4{6, 7, 0, 0}));
    EXPECT_TRUE(mmc[6].modeSelectable);
    EXPECT_FALSE(mmc[5].modeSelectable);
    const auto& mackie = MackieCatalogue();
    EXPECT_EQ(mackie[2].data, (Bytes4{0x5E, 0x7F, 0x5D, 0x7F}));
    EXPECT_EQ(mackie[5].name, "Rewind");
    EXPECT_EQ(mackie[5].group, TvFourCC("MMC_"));

    const auto& pc = ProgramChangeCatalogue();
    const auto& bc = BankChangeCatalogue();
    EXPECT_EQ(pc[0].defaultMode, 3);
    EXPECT_EQ(pc[1].defaultMode, 1);
    EXPECT_EQ(pc[127].name, "127");
    EXPECT_EQ(pc[42].data, (Bytes4{42, 0, 0, 0}));
    EXPECT_EQ(bc[42].data, (Bytes4{0, 42, 0, 0}));
    EXPECT_EQ(bc[0].defaultMode, 3);
    EXPECT_EQ(pc[0].id, 0u);
    for (const auto& e : pc)
        EXPECT_TRUE(e.modeSelectable);
}

TEST(CommandCatalogue, ChoiceListsInEditorOrder) {
    std::string types;
    for (const auto& t : MessageTypeChoices())
        types += std::to_string(t.value);
    EXPECT_EQ(types, "052134");
    EXPECT_EQ(MessageTypeChoices()[2].defaultName, "Program Change");
    EXPECT_EQ(PedalMessageTypeChoices()[1].value, kMsgMidiCC);
    EXPECT_EQ(StepModeChoices()[2].id, TvFourCC("FIXD"));
    EXPECT_EQ(SwitchModeChoices()[2].defaultName, "Momentary");
    EXPECT_EQ(PedalModeChoices()[0].value, kModePedal);
    EXPECT_EQ(SelectorChoices()[0].defaultName, "All");
}

TEST(CommandCatalogue, LookupByRecord) {
    struct Case {
        const char* name;
        std::uint8_t control, type, mode;
        Bytes4 data;
        std::optional<std::size_t> match;
    };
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
        {"Mackie rewind", 2, kMsgMackie, 2, {0x5B, 0x7F, 0x5B, 0}, 5},
        {"program 9", 2, kMsgProgramChange, 1, {9, 0, 0, 0}, 9},
        {"bank 9", 2, kMsgBankChange, 1, {0, 9, 0, 0}, 9},
        {"unassigned has none", 2, kMsgUnassigned, 0, {0, 0, 0, 0}, std::nullopt},
        {"type 6 has none", 2, 6, 0, {0, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ControlRecord r;
        r.control = c.control;
        r.type = c.type;
        r.switchMode = c.mode;
        r.data = c.data;
        EXPECT_EQ(MatchCatalogueEntry(r), c.match);
        EXPECT_EQ(LookupCatalogueEntry(r), c.match.value_or(0));
    }
}
