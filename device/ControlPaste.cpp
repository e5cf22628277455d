/*
 * Decides what a record becomes when it is pasted on another control. The outcome depends on
 * whether source and target are both pedals, both switches or one of each; the source's kind is
 * read from the control number in the copied record. A refusal carries no record, only its reason.
 */
#include "device/ControlPaste.h"

#include "device/ControllerModel.h"

namespace {

// What an Unassigned control of the target's kind holds, with the copied channel and port.
ControlRecord UnassignedFor(const ControlRecord& copied, std::uint8_t target) {
    // Step and data keep their zero defaults; only the mode depends on the target's kind.
    ControlRecord record;
    record.control = target;
    record.type = kMsgUnassigned;
    record.switchMode = IsPedalControl(target) ? kModePedal : kModeSingle;
    record.selector = copied.selector;
    record.channel = copied.channel;
    return record;
}

} // namespace

PastedRecord AdaptRecordToControl(const ControlRecord& copied, std::uint8_t target) {
    if (target >= kControllerSettingsCount)
        return {std::nullopt, PasteRefusal::kNoSuchControl};
    const bool fromPedal = IsPedalControl(copied.control);
    const bool toPedal = IsPedalControl(target);
    if (fromPedal == toPedal) {
        ControlRecord record = copied;
        // Without the new number the copy would still be stored in the slot of the control it came
        // from.
        record.control = target;
        return {record, PasteRefusal::kNone};
    }
    if (copied.type == kMsgUnassigned)
        return {UnassignedFor(copied, target), PasteRefusal::kNone};
    return {std::nullopt, toPedal ? PasteRefusal::kSwitchOnPedal : PasteRefusal::kPedalOnSwitch};
}
