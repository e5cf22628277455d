/*
 * Looks up the program's texts by their codes and lists every text that has codes. Both lookups
 * pass the built-in English along as the fallback for the string manager. QSTUtilityAllTexts
 * gathers the same kind of entries from this program's list and the device tables.
 */
#include "app/QSTUtilityTexts.h"

#include <set>
#include <utility>

#include "device/CommandCatalogue.h"
#include "device/ControllerModel.h"
#include "device/MIDIMessageDecoder.h"
#include "support/TvStringManager.h"

TvStringEx QSTGetText(const QSTUtilityText& text) {
    return TvGetString(text.group, text.entry, text.text);
}

TvStringEx QSTGetFormattedText(const QSTUtilityText& text,
                               std::initializer_list<TvStringEx> arguments) {
    return TvGetFormattedString(text.group, text.entry, arguments, text.text);
}

std::vector<QSTUtilityTextEntry> QSTUtilityAllTexts() {
    std::vector<QSTUtilityTextEntry> all;
    // Used only to spot repeats; the order of the result comes from the vector.
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    auto add = [&](std::uint32_t group, std::uint32_t entry, std::string_view text) {
        // Group 0 marks a text without codes, such as the selector's "All", which kQSTUtilityTexts
        // supplies instead. When a pair of codes comes up again, the text added first is kept.
        if (group != 0 && seen.insert({group, entry}).second)
            all.push_back({group, entry, std::string(text)});
    };
    for (const QSTUtilityText& t : kQSTUtilityTexts)
        add(t.group, t.entry, t.text);
    // A control whose codes occur in both models is listed once, with the Dravik's name.
    for (ControllerModel model : {kModelDravik, kModelPellor}) {
        for (const ControlDescriptor& d : ControlsOfModel(model))
            add(d.group, d.id, d.defaultName);
    }
    for (auto choices : {MessageTypeChoices(), SwitchModeChoices(), StepModeChoices(),
                         PedalModeChoices(), SelectorChoices()}) {
        for (const ChoiceItem& c : choices)
            add(c.group, c.id, c.defaultName);
    }
    for (const CommandCatalogue* catalogue :
         {&MMCCatalogue(), &MackieCatalogue(), &SwitchCCCatalogue(), &PedalCCCatalogue()}) {
        for (const CommandEntry& e : *catalogue)
            add(e.group, e.id, e.name);
    }
    for (const MIDIMessageText& t : MIDIMessageTexts())
        add(t.group, t.entry, t.text);
    return all;
}
