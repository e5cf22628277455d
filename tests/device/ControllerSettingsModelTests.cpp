// The settings model: each slot carries its own control number, stores follow the StoreRecord
// rule, and row refreshes see the records as stored.
#include "device/ControllerSettingsModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

ControlRecord Cc(std::uint8_t control, std::uint8_t number) {
    return ControlRecord{control, kMsgMidiCC, 0, kModeToggle, 0, 3, {number, 0x7F, number, 0}};
}

TEST(ControllerSettingsModel, EverySlotStartsUnassignedWithItsOwnControlNumber) {
    ControllerSettingsModel model;
    const ControllerSettings s = model.Snapshot();
    for (std::uint8_t i = 0; i < kControllerSettingsCount; ++i) {
        EXPECT_EQ(s[i].control, i);
        EXPECT_EQ(s[i].type, kMsgUnassigned);
        EXPECT_EQ(model.Record(i).control, i);
    }
    EXPECT_EQ(model.Record(40).control, 40);
    EXPECT_EQ(model.Record(40).type, kMsgUnassigned);

    model.Store(Cc(5, 7));
    model.Clear();
    EXPECT_TRUE(SettingsEqual(model.Snapshot(), ControllerSettings{}));
}

TEST(ControllerSettingsModel, StoresOnlyChangedRecordsOfKnownControls) {
    ControllerSettingsModel model;
    std::vector<int> refreshed;
    const RowRefreshHook hook = [&](const ControlRecord& r) { refreshed.push_back(r.control); };
    EXPECT_TRUE(model.Store(Cc(4, 7), hook));
    EXPECT_FALSE(model.Store(Cc(4, 7), hook)); // the same again: refreshed all the same
    EXPECT_FALSE(model.Store(Cc(17, 7), hook));
    EXPECT_EQ(refreshed, (std::vector<int>{4, 4, 17}));
    EXPECT_TRUE(RecordsEqual(model.Record(4), Cc(4, 7)));

    // A dump: every record stored at once, strays skipped.
    const std::vector<ControlRecord> dump = {Cc(4, 7), Cc(0, 1), Cc(30, 2), Cc(16, 3)};
    EXPECT_EQ(model.StoreAll(dump), 2u);
    EXPECT_TRUE(RecordsEqual(model.Record(0), Cc(0, 1)));
    EXPECT_TRUE(RecordsEqual(model.Record(16), Cc(16, 3)));

    // Assign takes a slot only with its own control number.
    ControllerSettings other;
    other[2] = Cc(2, 9);
    other[3] = Cc(0, 9);
    model.Assign(other);
    EXPECT_TRUE(RecordsEqual(model.Record(2), Cc(2, 9)));
    EXPECT_TRUE(RecordsEqual(model.Record(3), ControllerSettings{}[3]));
    EXPECT_TRUE(RecordsEqual(model.Record(0), ControllerSettings{}[0]));
}

TEST(ControllerSettingsModel, RefreshRowsHandsOverEveryRecordOutsideTheLock) {
    ControllerSettingsModel model;
    model.Store(Cc(9, 20));
    std::vector<int> order;
    model.RefreshRows([&](const ControlRecord& r) {
        order.push_back(r.control);
        // A row refresh may store (an edit from the row's handler) without the model changing
        // under the loop.
        if (r.control == 0)
            model.Store(Cc(9, 21));
    });
    ASSERT_EQ(order.size(), kControllerSettingsCount);
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], static_cast<int>(i));
    EXPECT_TRUE(RecordsEqual(model.Record(9), Cc(9, 21)));
}

} // namespace
