/*
 * Turns textual options into a control record in two stages. ParseEditOption takes one argument at
 * a time and gathers the wishes in a QstctlEdit, checking what it can without knowing the control.
 * ApplyEdit then turns the current record into row choices, lays the edit over them in the order
 * type, command, custom bytes, mode, channel, port, and has a record built from the result. That
 * order matters because the command index depends on the type, and the mode on both. FindControl
 * and ControlName translate between a control's number and its name.
 */
#include "tools/qstctl/QstctlEdit.h"

#include <cctype>
#include <span>

#include "device/CommandCatalogue.h"
#include "device/ControlRowRules.h"

// The ranges and names repeat what the parsing below accepts, so the two have to change together.
const char* const kEditHelp =
    "  set options (those left out keep the control's current setting):\n"
    "    --type=unassigned|cc|program|bank|mmc|mackie\n"
    "    --cc=N              MIDI CC controller N (0-127), from the catalogue\n"
    "    --custom=C1,V1,C2,V2  MIDI CC with typed bytes (switches: the \"Custom\" entry)\n"
    "    --program=N         Program Change N (0-127)\n"
    "    --bank=N            Bank Change N (0-127)\n"
    "    --mmc=NAME          MMC: play, stop, play/stop, record punch,\n"
    "                        record punch(pro tools), pause, fast forward, rewind\n"
    "    --mackie=NAME       Mackie: play, stop, play/stop, record punch, fast forward, rewind\n"
    "    --mode=MODE         single|toggle|momentary; increment|decrement|fixed for\n"
    "                        Program and Bank Change; pedals are always pedal\n"
    "    --channel=1..16     MIDI channel\n"
    "    --port=all|1|2|3|4  port selection\n";

namespace {

// Lower case without blanks, dashes or underscores, so "Bank Up", "bank-up" and "BANKUP" meet.
std::string Fold(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '-' && c != '_')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Accepts one to three plain digits and nothing else, so signs, blanks and "0007" are refused
// while "007" gives 7. The length limit keeps the value at 999 or less, which rules out overflow
// before the range check.
std::optional<unsigned> Number(std::string_view text, unsigned min, unsigned max) {
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

struct Named {
    const char* name;
    std::uint8_t value;
};

// Names must be stored already folded, because Lookup folds only the typed text: "MIDI-CC" becomes
// "midicc" and then has to match exactly.
constexpr Named kTypes[] = {
    {"unassigned", kMsgUnassigned},
    {"cc", kMsgMidiCC},
    {"midicc", kMsgMidiCC},
    {"program", kMsgProgramChange},
    {"programchange", kMsgProgramChange},
    {"bank", kMsgBankChange},
    {"bankchange", kMsgBankChange},
    {"mmc", kMsgMMC},
    {"mackie", kMsgMackie},
};

std::optional<std::uint8_t> Lookup(std::span<const Named> table, std::string_view text) {
    const std::string folded = Fold(text);
    for (const Named& n : table)
        if (folded == n.name)
            return n.value;
    return std::nullopt;
}

// The mode value of a name, if the name is one of the control's allowed list.
std::optional<std::uint8_t> ModeValue(std::span<const ChoiceItem> items, std::string_view name) {
    for (const ChoiceItem& item : items)
        if (Fold(item.defaultName) == Fold(name))
            return item.value;
    return std::nullopt;
}

// The allowed names for an error message, folded so they read the way they can be typed.
std::string ModeList(std::span<const ChoiceItem> items) {
    std::string list;
    for (const ChoiceItem& item : items)
        list += (list.empty() ? "" : ", ") + Fold(item.defaultName);
    return list;
}

// Command options imply a type, so each one passes through here. Repeating the same type is fine,
// as in --type=cc --cc=7, but --cc=7 with --program=5 fails whichever comes first.
bool SetType(QstctlEdit& edit, std::uint8_t type, std::string& error) {
    if (edit.type && *edit.type != type) {
        error = "the options name two different message types";
        return false;
    }
    edit.type = type;
    return true;
}

bool ParseCustom(std::string_view text, std::array<std::uint8_t, 4>& bytes) {
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',');
        // The first three numbers need a comma after them and the fourth must have none, so
        // "7,127,7" and "7,127,7,0,1" both fail.
        if ((i < 3) == (comma == std::string_view::npos))
            return false;
        const auto value = Number(text.substr(0, comma), 0, 127);
        if (!value)
            return false;
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*value);
        text.remove_prefix(i < 3 ? comma + 1 : text.size());
    }
    return true;
}

// The catalogue entry index for the edit's command, checked against the catalogue.
std::optional<std::size_t> CommandIndex(std::uint8_t control, std::uint8_t type,
                                        const QstctlEdit& edit, std::string& error) {
    const CommandCatalogue& list = CatalogueFor(type, control);
    // Custom bytes win over --cc when both are given, since the two share a type and SetType lets
    // them through together.
    if (edit.custom)
        return 0;
    // On switches entry 0 is the "Custom" one, which shifts the controllers up by one: --cc=7 is
    // index 8 there but index 7 on a pedal.
    if (edit.cc)
        return IsPedalControl(control) ? *edit.cc : *edit.cc + 1;
    if (edit.number)
        return *edit.number;
    if (edit.transport) {
        const std::string wanted = Fold(*edit.transport);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (Fold(list[i].name) == wanted)
                return i;
        error = "unknown " + std::string(type == kMsgMMC ? "MMC" : "Mackie") + " command \"" +
                *edit.transport + "\"";
        return std::nullopt;
    }
    // No command was asked for. This differs from the failure above only in that error is left
    // untouched.
    return std::nullopt;
}

// What the row shows for the current record, as choices it would build again.
RowChoices CurrentChoices(std::uint8_t control, const ControlRecord& current) {
    RowChoices c;
    c.mode = IsPedalControl(control) ? kModePedal : kModeSingle;
    // A record the row can't show as valid contributes nothing, so the edit then starts from the
    // defaults plus the mode set above.
    const auto shown = ShowRecordInRow(control, current);
    if (!shown || !shown->valid)
        return c;
    c.type = shown->type;
    c.selector = shown->selector;
    c.channel = shown->channel;
    if (shown->type != kMsgUnassigned)
        c.command = shown->command;
    if (shown->mode)
        c.mode = *shown->mode;
    // Falls back to the record's raw data bytes when the row gives no number fields of its own.
    const auto fields = shown->numberFields.value_or(current.data);
    c.firstController = fields[0];
    c.firstValue = fields[1];
    c.secondController = fields[2];
    c.secondValue = fields[3];
    return c;
}

// Settles the mode once c holds its final type and command. The type picks the list of allowed
// names, and the command may force its own mode.
bool ApplyMode(std::uint8_t control, const QstctlEdit& edit, RowChoices& c, std::string& error) {
    const std::span<const ChoiceItem> allowed = IsPedalControl(control) ? PedalModeChoices()
                                                : UsesStepMode(c.type)  ? StepModeChoices()
                                                                        : SwitchModeChoices();
    const CommandCatalogue& list = CatalogueFor(c.type, control);
    // Stays null without a command or when the index lies past the end of the catalogue. Both mode
    // rules below are then skipped.
    const CommandEntry* entry = c.command && *c.command < list.size() ? &list[*c.command] : nullptr;
    if (!edit.mode) {
        // A newly chosen command starts in its own default mode, as the row shows it.
        if (entry && (edit.cc || edit.number || edit.transport || edit.custom || edit.type))
            c.mode = entry->defaultMode;
        return true;
    }
    const auto mode = ModeValue(allowed, *edit.mode);
    if (!mode) {
        error = "mode \"" + *edit.mode + "\" does not fit here; choose " + ModeList(allowed);
        return false;
    }
    // Naming the mode such a command already has is accepted; only a different one is an error.
    if (entry && !entry->modeSelectable && *mode != entry->defaultMode) {
        error = "\"" + entry->name + "\" always uses its own mode";
        return false;
    }
    c.mode = *mode;
    return true;
}

} // namespace

// On false, error holds the message and edit may already contain part of the refused option, so it
// should not be applied. A repeated option replaces the earlier value.
bool ParseEditOption(std::string_view arg, QstctlEdit& edit, std::string& error) {
    const std::size_t eq = arg.find('=');
    // Once the leading dashes are confirmed, the equals sign can't be before position 2, so eq - 2
    // below does not wrap. Later equals signs belong to the value.
    if (arg.substr(0, 2) != "--" || eq == std::string_view::npos) {
        error = "unexpected argument \"" + std::string(arg) + "\"";
        return false;
    }
    const std::string_view name = arg.substr(2, eq - 2), value = arg.substr(eq + 1);
    auto bad = [&](const char* expected) {
        error = "bad --" + std::string(name) + " \"" + std::string(value) + "\" (" + expected + ")";
        return false;
    };
    if (name == "type") {
        const auto type = Lookup(kTypes, value);
        return type ? SetType(edit, *type, error)
                    : bad("unassigned, cc, program, bank, mmc or mackie");
    }
    if (name == "cc" || name == "program" || name == "bank") {
        const auto n = Number(value, 0, 127);
        if (!n)
            return bad("a number from 0 to 127");
        if (name == "cc") {
            edit.cc = n;
            return SetType(edit, kMsgMidiCC, error);
        }
        edit.number = n;
        return SetType(edit, name == "program" ? kMsgProgramChange : kMsgBankChange, error);
    }
    if (name == "custom") {
        std::array<std::uint8_t, 4> bytes{};
        if (!ParseCustom(value, bytes))
            return bad("four numbers 0-127: controller,value,controller,value");
        edit.custom = bytes;
        return SetType(edit, kMsgMidiCC, error);
    }
    if (name == "mmc" || name == "mackie") {
        if (value.empty())
            return bad("a command name");
        edit.transport = std::string(value);
        return SetType(edit, name == "mmc" ? kMsgMMC : kMsgMackie, error);
    }
    if (name == "mode") {
        // Kept as text because the modes that fit depend on the control and the final type, which
        // only ApplyEdit knows.
        edit.mode = std::string(value);
        return true;
    }
    if (name == "channel") {
        edit.channel = Number(value, 1, 16);
        return edit.channel ? true : bad("1 to 16");
    }
    if (name == "port") {
        // All ports is stored as 0, but only the word selects it: --port=0 is out of range and
        // refused.
        const auto port = Fold(value) == "all" ? std::optional<unsigned>(0) : Number(value, 1, 4);
        if (!port)
            return bad("all, 1, 2, 3 or 4");
        edit.port = static_cast<std::uint8_t>(*port);
        return true;
    }
    error = "unknown option --" + std::string(name);
    return false;
}

// Text that parses as a number from 0 to 255 is matched by number only; anything else is compared
// as a folded name. Either way the control must belong to the model.
std::optional<std::uint8_t> FindControl(ControllerModel model, std::string_view text) {
    const auto number = Number(text, 0, 255);
    for (const ControlDescriptor& d : ControlsOfModel(model))
        if ((number && *number == d.control) || (!number && Fold(d.defaultName) == Fold(text)))
            return d.control;
    return std::nullopt;
}

// Gives "?" for a number the model lacks, so DiffText can use the result directly.
const char* ControlName(ControllerModel model, std::uint8_t control) {
    for (const ControlDescriptor& d : ControlsOfModel(model))
        if (d.control == control)
            return d.defaultName.data();
    return "?";
}

// Expects error to be empty on entry, because text in it after CommandIndex finds nothing is taken
// as a failure. Returns no record if the edit doesn't fit the control.
std::optional<ControlRecord> ApplyEdit(std::uint8_t control, const ControlRecord& current,
                                       const QstctlEdit& edit, std::string& error) {
    RowChoices c = CurrentChoices(control, current);
    if (edit.type) {
        if (IsPedalControl(control) && *edit.type != kMsgUnassigned && *edit.type != kMsgMidiCC) {
            error = "a pedal sends only MIDI CC or nothing (unassigned)";
            return std::nullopt;
        }
        // Only a real change of type drops the old command, since its index means nothing in
        // another catalogue. The first entry stands in until a requested command replaces it; an
        // empty catalogue leaves none. With --type=cc on a control already sending CC, the command
        // stays.
        if (*edit.type != c.type) {
            c.type = *edit.type;
            c.command = CatalogueFor(c.type, control).empty() ? std::nullopt
                                                              : std::optional<std::size_t>(0);
        }
    }
    if (const auto index = CommandIndex(control, c.type, edit, error))
        c.command = index;
    else if (!error.empty())
        return std::nullopt;
    // Overwrites the number fields taken from the current record, in the controller, value,
    // controller, value order that ParseCustom read them.
    if (edit.custom) {
        c.firstController = (*edit.custom)[0];
        c.firstValue = (*edit.custom)[1];
        c.secondController = (*edit.custom)[2];
        c.secondValue = (*edit.custom)[3];
    }
    if (!ApplyMode(control, edit, c, error))
        return std::nullopt;
    if (edit.channel)
        c.channel = static_cast<std::uint8_t>(*edit.channel);
    if (edit.port)
        c.selector = *edit.port;
    return BuildRecordFromChoices(control, c);
}
