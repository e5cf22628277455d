/*
 * Puts a record into the words its row shows, taking each name from the choice lists or the
 * command catalogue and passing it through the optional lookup. The type, port and mode are named
 * even when the record is not showable; only the command is then left empty.
 */
#include "device/ControlRecordWords.h"

#include <span>

#include "device/CommandCatalogue.h"
#include "device/ControlRowRules.h"

namespace {

std::string Named(const ControlNameLookup& lookup, std::uint32_t group, std::uint32_t id,
                  std::string_view defaultName) {
    return lookup ? lookup(group, id, defaultName) : std::string(defaultName);
}

std::string ChoiceName(std::span<const ChoiceItem> items, std::uint8_t value,
                       const ControlNameLookup& lookup) {
    for (const ChoiceItem& item : items)
        if (item.value == value)
            return Named(lookup, item.group, item.id, item.defaultName);
    // A value outside the list is shown as its number, so a selector of 9 reads "9".
    return std::to_string(value);
}

std::string ModeName(const ControlRecord& r, const ControlNameLookup& lookup) {
    if (UsesStepMode(r.type))
        return ChoiceName(StepModeChoices(), r.step, lookup);
    if (r.switchMode == kModePedal)
        return ChoiceName(PedalModeChoices(), r.switchMode, lookup);
    return ChoiceName(SwitchModeChoices(), r.switchMode, lookup);
}

std::string CommandName(std::uint8_t rowControl, ControlRecord r, const ControlNameLookup& lookup) {
    // LookupCatalogueEntry learns the row only from the record, so the local copy takes the row's
    // number to keep the index in step with the list fetched below.
    r.control = rowControl;
    const CommandCatalogue& list = CatalogueFor(r.type, rowControl);
    // The lookup falls back to entry 0, which an empty list does not have.
    if (list.empty())
        return {};
    const CommandEntry& entry = list[LookupCatalogueEntry(r)];
    return Named(lookup, entry.group, entry.id, entry.name);
}

} // namespace

ControlRecordWords DescribeControlRecord(std::uint8_t rowControl, const ControlRecord& r,
                                         const ControlNameLookup& lookup) {
    ControlRecordWords w;
    w.valid = IsShowableRecord(r);
    w.type = ChoiceName(MessageTypeChoices(), r.type, lookup);
    w.command = w.valid ? CommandName(rowControl, r, lookup) : std::string();
    w.channel = r.channel + 1u;
    w.port = ChoiceName(SelectorChoices(), r.selector, lookup);
    w.mode = ModeName(r, lookup);
    for (int i = 0; i < 4; ++i)
        w.data[i] = r.data[i];
    return w;
}
