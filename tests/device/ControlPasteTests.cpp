// A copied record on another control: it takes the target's number and keeps everything else
// within a kind (switch to switch, pedal to pedal); across the two only an Unassigned record
// goes, with its channel and port.
#include "device/ControlPaste.h"

#include <gtest/gtest.h>

namespace {

ControlRecord Record(std::uint8_t control, std::uint8_t type, std::uint8_t mode) {
    return ControlRecord{control, type, 3, mode, 2, 9, {11, 0x7F, 12, 5}};
}

TEST(ControlPaste, ARecordIsAdaptedToTheTargetOrRefusedForWhatItCannotSend) {
    const struct {
        ControlRecord copied;
        std::uint8_t target;
        PasteRefusal refusal;
    } cases[] = {
        {Record(2, kMsgProgramChange, kModeSingle), 5, PasteRefusal::kNone},
        {Record(16, kMsgMMC, kModeToggle), 0, PasteRefusal::kNone}, // the toe switch is a switch
        {Record(13, kMsgMidiCC, kModePedal), 15, PasteRefusal::kNone},
        {Record(2, kMsgProgramChange, kModeSingle), 13, PasteRefusal::kSwitchOnPedal},
        {Record(5, kMsgMidiCC, kModeToggle), 14, PasteRefusal::kSwitchOnPedal},
        {Record(13, kMsgMidiCC, kModePedal), 16, PasteRefusal::kPedalOnSwitch},
        {Record(2, kMsgMidiCC, kModeToggle), 17, PasteRefusal::kNoSuchControl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.copied.control) << " on " << int(c.target));
        const PastedRecord pasted = AdaptRecordToControl(c.copied, c.target);
        EXPECT_EQ(pasted.refusal, c.refusal);
        ASSERT_EQ(pasted.record.has_value(), c.refusal == PasteRefusal::kNone);
        if (!pasted.record)
            continue;
        ControlRecord expected = c.copied;
        expected.control = c.target;
        EXPECT_TRUE(RecordsEqual(*pasted.record, expected));
    }
}

TEST(ControlPaste, AnUnassignedRecordCrossesKindsWithItsChannelAndPortInTheTargetsMode) {
    const PastedRecord onPedal = AdaptRecordToControl(Record(4, kMsgUnassigned, kModeToggle), 14);
    ASSERT_TRUE(onPedal.record.has_value());
    EXPECT_TRUE(
        RecordsEqual(*onPedal.record, ControlRecord{14, kMsgUnassigned, 0, kModePedal, 2, 9, {}}));
    const PastedRecord onSwitch = AdaptRecordToControl(Record(15, kMsgUnassigned, kModePedal), 9);
    ASSERT_TRUE(onSwitch.record.has_value());
    EXPECT_TRUE(
        RecordsEqual(*onSwitch.record, ControlRecord{9, kMsgUnassigned, 0, kModeSingle, 2, 9, {}}));
}

} // namespace
