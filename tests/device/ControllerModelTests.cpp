/*
 * Checks how an identity word selects a controller model, which controls each model offers and in
 * what order, and how ten-byte control records are converted, compared and stored. The table tests
 * read rows through ControlsOfModel and set them against golden lists. The record tests build
 * values with Rec or from raw bytes. The store test carries one settings array and one list of
 * refreshed controls from step to step, so its later expectations depend on the earlier calls.
 */
#include "device/ControlRecord.h"
#include "device/ControllerModel.h"
#include "support/TvFourCC.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ControllerModel, ModelFromIdentity) {
    struct Case {
        std::uint32_t identity;
        ControllerModel model;
    };
    // Only the whole word 0x00110001 selects the Pellor. Changing just the upper half, as in
    // 0x00120001 or 0x00010001, already gives the Dravik, as do zero and all ones.
    const Case kCases[] = {
        {0x00110001u, kModelPellor}, {0x00110002u, kModelDravik}, {0xFFFFFFFFu, kModelDravik},
        {0x00000000u, kModelDravik}, {0x00120001u, kModelDravik}, {0x00010001u, kModelDravik},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.identity);
        EXPECT_EQ(ModelFromIdentity(c.identity), c.model);
    }
}

// Golden control tables in row order: control number, default name, string group and id.
TEST(ControllerModel, ControlTablesGolden) {
    struct Row {
        int control;
        const char* name;
        const char* id;
    };
    // The size check is fatal and comes first, because the loop indexes controls by the golden
    // list's length; it leaves only this lambda, so the next model is still checked.
    const auto expect = [](ControllerModel model, std::vector<Row> golden) {
        const auto controls = ControlsOfModel(model);
        ASSERT_EQ(controls.size(), golden.size());
        for (std::size_t i = 0; i < golden.size(); ++i) {
            SCOPED_TRACE(golden[i].name);
            const ControlDescriptor& d = controls[i];
            EXPECT_EQ(d.control, golden[i].control);
            EXPECT_EQ(d.defaultName, golden[i].name);
            EXPECT_EQ(d.group, TvFourCC("BTNS"));
            // The first character sits in the highest byte, so shifts of 24, 16, 8 and 0 spell the
            // id from left to right; the fifth element ends the string for the comparison.
            const char id[5] = {char(d.id >> 24), char(d.id >> 16), char(d.id >> 8), char(d.id), 0};
            EXPECT_STREQ(id, golden[i].id);
        }
    };
    expect(kModelDravik, {{11, "Function 1", "FNC1"},
                          {12, "Function 2", "FNC2"},
                          {1, "Bank Up", "BNKU"},
                          {0, "Bank Down", "BNKD"},
                          {2, "A", "BTNA"},
                          {3, "B", "BTNB"},
                          {4, "C", "BTNC"},
                          {5, "D", "BTND"},
                          {9, "Tap", "TAP_"},
                          {10, "Stomp", "STMP"},
                          {7, "Modulation", "MOD_"},
                          {8, "Delay", "DLAY"},
                          {6, "Reverb", "RVRB"},
                          {16, "Toe Switch", "TOE_"},
                          {13, "Pedal Wah", "PWAH"},
                          {14, "Pedal Vol", "PVOL"},
                          {15, "Pedal 2", "PDL2"}});
    // Row order is checked too and is not control number order: here Toe Switch, control 16, comes
    // after the pedals, while in the Dravik table it comes before them.
    expect(kModelPellor, {{2, "A", "BTNA"},
                          {3, "B", "BTNB"},
                          {4, "C", "BTNC"},
                          {5, "D", "BTND"},
                          {13, "Pedal Wah", "PWAH"},
                          {14, "Pedal Vol", "PVOL"},
                          {16, "Toe Switch", "TOE_"}});
    // Any other model code is a Dravik.
    EXPECT_EQ(ControlsOfModel(static_cast<ControllerModel>(0)).data(),
              ControlsOfModel(kModelDravik).data());
}

TEST(ControllerModel, PedalsAreThirteenToFifteen) {
    for (int c = 0; c < 20; ++c)
        EXPECT_EQ(IsPedalControl(static_cast<std::uint8_t>(c)), c >= 13 && c <= 15) << c;
}

namespace {
ControlRecord Rec(std::uint8_t control, std::uint8_t type, std::uint8_t d0 = 0) {
    ControlRecord r;
    r.control = control;
    r.type = type;
    r.data[0] = d0;
    return r;
}
} // namespace

TEST(ControlRecord, BytesRoundTripInStoredOrder) {
    // Stored order is control, type, step, switch mode, selector, channel and four data bytes.
    // Mode, selector and channel hold different values so that swapping them would show.
    const std::uint8_t bytes[10] = {5, 1, 0, 2, 3, 4, 7, 0x7F, 7, 0};
    const ControlRecord r = RecordFromBytes(bytes);
    EXPECT_EQ(r.control, 5);
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.switchMode, 2);
    EXPECT_EQ(r.selector, 3);
    EXPECT_EQ(r.channel, 4);
    EXPECT_EQ(r.data[1], 0x7F);
    const auto back = RecordToBytes(r);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes));
}

TEST(ControlRecord, StoreRecordChangesOnlyValidDifferingRecords) {
    ControllerSettings s;
    ClearSettings(s);
    std::vector<int> refreshed;
    const RowRefreshHook hook = [&](const ControlRecord& r) { refreshed.push_back(r.control); };

    EXPECT_TRUE(StoreRecord(s, Rec(4, kMsgMidiCC, 7), hook));
    EXPECT_EQ(s[4].data[0], 7);
    // Equal again: no change, but the row is still refreshed.
    EXPECT_FALSE(StoreRecord(s, Rec(4, kMsgMidiCC, 7), hook));
    // Control 17 and above never land anywhere.
    const ControllerSettings before = s;
    // A refused record still reaches the hook, which is why 17 appears in the list below. The call
    // for 255 passes no hook and leaves no entry.
    EXPECT_FALSE(StoreRecord(s, Rec(17, kMsgMidiCC, 9), hook));
    EXPECT_FALSE(StoreRecord(s, Rec(255, kMsgMidiCC, 9)));
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        EXPECT_TRUE(RecordsEqual(s[i], before[i])) << i;
    EXPECT_EQ(refreshed, (std::vector<int>{4, 4, 17}));

    // Without a hook nothing is refreshed, and a stored record is kept whatever its values.
    ControlRecord odd = Rec(16, 6, 0xFF);
    odd.channel = 200;
    EXPECT_TRUE(StoreRecord(s, odd));
    EXPECT_TRUE(RecordsEqual(s[16], odd));
    EXPECT_EQ(refreshed.size(), 3u);

    // Cleared (and new) settings are Unassigned, each slot with its own control number, so a
    // slot nothing filled never writes over control 0.
    ClearSettings(s);
    const ControllerSettings fresh;
    for (std::uint8_t i = 0; i < kControllerSettingsCount; ++i) {
        ControlRecord unassigned;
        unassigned.control = i;
        EXPECT_TRUE(RecordsEqual(s[i], unassigned)) << +i;
        EXPECT_TRUE(RecordsEqual(fresh[i], unassigned)) << +i;
    }
}

TEST(ControlRecord, RecordsEqualComparesEveryByte) {
    const ControlRecord base = Rec(3, kMsgMMC, 2);
    for (int i = 0; i < 10; ++i) {
        auto bytes = RecordToBytes(base);
        // Flipping one bit in one byte at a time means that a field left out of the comparison
        // shows up as the failing index.
        bytes[i] ^= 1;
        EXPECT_FALSE(RecordsEqual(base, RecordFromBytes(bytes.data()))) << i;
    }
    EXPECT_TRUE(RecordsEqual(base, base));
}
