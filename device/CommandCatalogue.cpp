/*
 * Supplies the fixed choice lists and the catalogues of commands a control can send, and finds
 * which catalogue entry a stored record stands for. CatalogueFor picks a list from the message
 * type and control, MatchCatalogueEntry searches it by data bytes, and LookupCatalogueEntry turns
 * a failed search into index 0. Each catalogue is built on its first use and is constant from then
 * on, so references and indices stay valid. The order of entries matters: the first match wins,
 * and entry 0 is the fallback.
 */
#include "device/CommandCatalogue.h"

#include "device/ControllerModel.h"
#include "support/TvFourCC.h"

#include <cstdio>

namespace {

constexpr ChoiceItem kMessageTypes[] = {
    {kMsgUnassigned, "Unassigned", TvFourCC("MSGT"), TvFourCC("UNAS")},
    {kMsgBankChange, "Bank Change", TvFourCC("MSGT"), TvFourCC("BNKC")},
    {kMsgProgramChange, "Program Change", TvFourCC("MSGT"), TvFourCC("PGMC")},
    {kMsgMidiCC, "MIDI CC", TvFourCC("MSGT"), TvFourCC("MIDI")},
    {kMsgMMC, "MMC", TvFourCC("MSGT"), TvFourCC("MMC_")},
    {kMsgMackie, "Mackie", TvFourCC("MSGT"), TvFourCC("MACK")},
};

// Taken by position: entries 0 and 3 are Unassigned and MIDI CC. Inserting or moving rows in
// kMessageTypes changes what pedals are offered unless these indices follow.
constexpr ChoiceItem kPedalMessageTypes[] = {kMessageTypes[0], kMessageTypes[3]};

constexpr ChoiceItem kSwitchModes[] = {
    {kModeSingle, "Single", TvFourCC("SWTC"), TvFourCC("SNGL")},
    {kModeToggle, "Toggle", TvFourCC("SWTC"), TvFourCC("TOGL")},
    {kModeMomentary, "Momentary", TvFourCC("SWTC"), TvFourCC("MNTR")},
};

// These share the group code SWTC with the switch and pedal modes, so the second code is what
// tells them apart.
constexpr ChoiceItem kStepModes[] = {
    {kStepIncrement, "Increment", TvFourCC("SWTC"), TvFourCC("INC_")},
    {kStepDecrement, "Decrement", TvFourCC("SWTC"), TvFourCC("DEC_")},
    {kStepFixed, "Fixed", TvFourCC("SWTC"), TvFourCC("FIXD")},
};

constexpr ChoiceItem kPedalModes[] = {
    {kModePedal, "Pedal", TvFourCC("SWTC"), TvFourCC("PEDL")},
};

constexpr ChoiceItem kSelectors[] = {
    {0, "All", 0, 0}, {1, "1", 0, 0}, {2, "2", 0, 0}, {3, "3", 0, 0}, {4, "4", 0, 0},
};

constexpr std::uint32_t kTransportGroup = TvFourCC("MMC_");
constexpr std::uint32_t kCCGroup = TvFourCC("MIDI");

// Used for both the MMC and the Mackie lists, so a command has the same group and id in each
// although its bytes differ: Play is 0x02 in one and 0x5E, 0x7F in the other.
CommandEntry Transport(const char* name, std::uint32_t id, std::uint8_t mode, bool selectable,
                       std::array<std::uint8_t, 4> data) {
    return {name, kTransportGroup, id, mode, selectable, data};
}

// Indexed by controller number; a null slot makes ControllerName produce "CC n". The runs of nulls
// must keep their exact length, 44 for 20..63 for instance, because one too few moves all later
// names down a number and the compiler just fills the end with null.
const char* const kNamedControllers[128] = {
    "Bank Select", "Modulation Wheel", "Breath Control", nullptr, "Foot Control", "Portamento Time",
    "Data Entry", "Channel Volume", "Balance", nullptr, "Pan", "Expression", "Effect Control 1",
    "Effect Control 2", nullptr, nullptr, "General Control 1", "General Control 2",
    "General Control 3", "General Control 4",
    // 20..63 are "CC n"
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr,
    // 64..
    "Sustain Pedal On/Off", "Portamento On/Off", "Sustenuto On/Off", "Soft Pedal On/Off",
    "Legato Foot On/Off", "Hold2", "Snd Ctrl 1 Variation", "Snd Ctrl 2 Timbre",
    "Snd Ctrl 3 Release", "Snd Ctrl 4 Attack", "Snd Ctrl 5 Brightness", "Snd Ctrl 6", "Snd Ctrl 7",
    "Snd Ctrl 8", "Snd Ctrl 9", "Snd Ctrl 10", "General Control 5", "General Control 6",
    "General Control 7", "General Control 8", "Portamento Control",
    // 85..90 are "CC n"
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 91..
    "Efx 1 Reverb", "Efx 2 Tremolo", "Efx 3 Chorus", "Efx 4 Depth", "Efx 5 Phaser",
    "Data Increment", "Data Decrement", "NRPN LSB", "NRPN MSB", "RPN LSB", "RPN MSB",
    // 102..119 are "CC n"
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 120..
    "All Sound Off", "Reset All Controllers", "Local Control On Off", "All Notes Off", "Omni Off",
    "Omni On", "Mono Mode On", "Poly Mode On"};

std::string ThreeDigits(unsigned n) {
    char text[8];
    // The modulo limits the result to three digits, which fits the buffer and gives
    // ControllerEntry exactly the three characters it reads: 7 becomes "007".
    std::snprintf(text, sizeof text, "%03u", n % 1000);
    return text;
}

// The shared name and id of controller n in both MIDI CC catalogues.
CommandEntry ControllerEntry(std::uint8_t n) {
    const std::string digits = ThreeDigits(n);
    // Controller 64 gets the id "_064" and the name "064 - Sustain Pedal On/Off"; an unnamed one
    // such as 20 reads "020 - CC 20". Mode and data bytes are left for the caller to fill in.
    const char id[5] = {'_', digits[0], digits[1], digits[2], 0};
    CommandEntry e;
    e.name = digits + " - " + ControllerName(n);
    e.group = kCCGroup;
    e.id = TvFourCC(id);
    return e;
}

// Program and Bank Change: entries "0".."127", the number in the given data byte; entry 0
// defaults to Fixed, the others to Increment; the step is always the user's.
CommandCatalogue NumberedCatalogue(std::size_t dataIndex) {
    // Entries are added in number order, so an entry's index equals its number. dataIndex must be
    // a valid position among the four data bytes.
    CommandCatalogue list;
    for (unsigned n = 0; n < 128; ++n) {
        CommandEntry e;
        e.name = std::to_string(n);
        e.defaultMode = n == 0 ? kStepFixed : kStepIncrement;
        e.modeSelectable = true;
        e.data[dataIndex] = static_cast<std::uint8_t>(n);
        list.push_back(e);
    }
    return list;
}

CommandCatalogue BuildSwitchCC() {
    CommandCatalogue list;
    // Custom comes first, which makes it the fallback of LookupCatalogueEntry for bytes that fit
    // no entry. It also shifts the rest by one: controller 64 is at index 65.
    list.push_back({"Custom", kCCGroup, TvFourCC("CSTM"), kModeToggle, true, {0, 0, 0, 0}});
    for (unsigned n = 0; n < 128; ++n) {
        const auto cc = static_cast<std::uint8_t>(n);
        CommandEntry e = ControllerEntry(cc);
        // Controllers below 120 carry their number twice, as 64 does in {0x40, 0x7F, 0x40, 0x00}:
        // the first two bytes and the last two are each a controller and a value. From 120 up only
        // the first pair is filled and the default is Single.
        if (n < 120) {
            e.data = {cc, 0x7F, cc, 0x00};
            // 64 to 69 are the pedal-like controllers, Sustain to Hold2, and default to Momentary;
            // the others here default to Toggle.
            e.defaultMode = (n >= 64 && n <= 69) ? kModeMomentary : kModeToggle;
            e.modeSelectable = true;
        } else {
            e.data = {cc, 0x7F, 0x00, 0x00};
            e.defaultMode = kModeSingle;
        }
        list.push_back(e);
    }
    return list;
}

// There is no Custom entry here, so index and controller number are equal, and a record that
// matches nothing falls back to controller 0.
CommandCatalogue BuildPedalCC() {
    CommandCatalogue list;
    for (unsigned n = 0; n < 128; ++n) {
        const auto cc = static_cast<std::uint8_t>(n);
        CommandEntry e = ControllerEntry(cc);
        e.data = {cc, 0x7F, 0x00, 0x00};
        e.defaultMode = kModePedal;
        list.push_back(e);
    }
    return list;
}

bool EntryMatches(const CommandEntry& e, const ControlRecord& r) {
    // In Single only the first two bytes count, so a Single record {64, 127, 0, 0} still matches
    // the switch entry {64, 127, 64, 0}. In other modes all four must agree. The entry's own
    // default mode is not compared.
    const std::size_t compared = r.switchMode == kModeSingle ? 2 : 4;
    for (std::size_t i = 0; i < compared; ++i) {
        if (e.data[i] != r.data[i])
            return false;
    }
    return true;
}

} // namespace

// This and the following accessors return views of constant tables that live as long as the
// program, so callers may keep them.
std::span<const ChoiceItem> MessageTypeChoices() {
    return kMessageTypes;
}
std::span<const ChoiceItem> PedalMessageTypeChoices() {
    return kPedalMessageTypes;
}
std::span<const ChoiceItem> SwitchModeChoices() {
    return kSwitchModes;
}
std::span<const ChoiceItem> StepModeChoices() {
    return kStepModes;
}
std::span<const ChoiceItem> PedalModeChoices() {
    return kPedalModes;
}
std::span<const ChoiceItem> SelectorChoices() {
    return kSelectors;
}

std::string ControllerName(std::uint8_t number) {
    // The range check must come before the table read, since a byte can go up to 255 and the table
    // ends at 127. Numbers past the end are named like the null slots, for example "CC 200".
    if (number < 128 && kNamedControllers[number])
        return kNamedControllers[number];
    return "CC " + std::to_string(number);
}

// The modeSelectable flag, true only for Fast Forward and Rewind, also steers the second search in
// MatchCatalogueEntry, so changing it changes which Single records are recognised.
const CommandCatalogue& MMCCatalogue() {
    static const CommandCatalogue list = {
        Transport("Play", TvFourCC("PLAY"), 1, false, {0x02, 0x00, 0x00, 0x00}),
        Transport("Stop", TvFourCC("STOP"), 1, false, {0x01, 0x00, 0x00, 0x00}),
        Transport("Play/Stop", TvFourCC("PLST"), 2, false, {0x02, 0x01, 0x00, 0x00}),
        Transport("Record Punch", TvFourCC("REC_"), 2, false, {0x06, 0x07, 0x00, 0x00}),
        Transport("Record Punch(Pro Tools)", TvFourCC("RCPT"), 1, false, {0x06, 0x00, 0x00, 0x00}),
        Transport("Pause", TvFourCC("PAUS"), 1, false, {0x09, 0x00, 0x00, 0x00}),
        Transport("Fast Forward", TvFourCC("FFWD"), 2, true, {0x04, 0x01, 0x00, 0x00}),
        Transport("Rewind", TvFourCC("RWND"), 2, true, {0x05, 0x01, 0x00, 0x00}),
    };
    return list;
}

// Play must stay ahead of Play/Stop: both begin 0x5E, 0x7F, and a Single record is compared on
// those two bytes only, so the earlier entry is the one found. In other modes the last two bytes
// separate them.
const CommandCatalogue& MackieCatalogue() {
    static const CommandCatalogue list = {
        Transport("Play", TvFourCC("PLAY"), 1, false, {0x5E, 0x7F, 0x00, 0x00}),
        Transport("Stop", TvFourCC("STOP"), 1, false, {0x5D, 0x7F, 0x00, 0x00}),
        Transport("Play/Stop", TvFourCC("PLST"), 2, false, {0x5E, 0x7F, 0x5D, 0x7F}),
        Transport("Record Punch", TvFourCC("REC_"), 2, false, {0x5F, 0x7F, 0x5F, 0x00}),
        Transport("Fast Forward", TvFourCC("FFWD"), 2, true, {0x5C, 0x7F, 0x5C, 0x00}),
        Transport("Rewind", TvFourCC("RWND"), 2, true, {0x5B, 0x7F, 0x5B, 0x00}),
    };
    return list;
}

const CommandCatalogue& ProgramChangeCatalogue() {
    // Program Change keeps its number in the first data byte, Bank Change in the second.
    static const CommandCatalogue list = NumberedCatalogue(0);
    return list;
}

const CommandCatalogue& BankChangeCatalogue() {
    static const CommandCatalogue list = NumberedCatalogue(1);
    return list;
}

const CommandCatalogue& SwitchCCCatalogue() {
    static const CommandCatalogue list = BuildSwitchCC();
    return list;
}

const CommandCatalogue& PedalCCCatalogue() {
    static const CommandCatalogue list = BuildPedalCC();
    return list;
}

// The control matters only for MIDI CC, where pedals have their own list. Unassigned and unknown
// types get an empty list.
const CommandCatalogue& CatalogueFor(std::uint8_t type, std::uint8_t control) {
    // Static, because the function returns a reference that must outlive the call.
    static const CommandCatalogue none;
    switch (type) {
    case kMsgMidiCC:
        return IsPedalControl(control) ? PedalCCCatalogue() : SwitchCCCatalogue();
    case kMsgProgramChange:
        return ProgramChangeCatalogue();
    case kMsgMMC:
        return MMCCatalogue();
    case kMsgMackie:
        return MackieCatalogue();
    case kMsgBankChange:
        return BankChangeCatalogue();
    default:
        return none;
    }
}

// Returns the index of the first entry whose bytes fit the record, or nothing when none does,
// which includes any record whose type has an empty list.
std::optional<std::size_t> MatchCatalogueEntry(const ControlRecord& record) {
    const CommandCatalogue& list = CatalogueFor(record.type, record.control);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (EntryMatches(list[i], record))
            return i;
    }
    // A row stores MMC in Single without its second byte, so a Fast Forward or Rewind set to
    // Single carries only the first: find the entry by that byte among those the user may set
    // to Single. The stored bytes stay as they are.
    if (record.type == kMsgMMC && record.switchMode == kModeSingle) {
        // A Single record {0x04, 0x00, 0x00, 0x00} fails the first search, as Fast Forward holds
        // 0x04, 0x01; here its first byte alone finds index 6. Running this only after the exact
        // search lets a full match win.
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].modeSelectable && list[i].data[0] == record.data[0])
                return i;
        }
    }
    return std::nullopt;
}

// A result of 0 may be a real match or the fallback; callers that must tell them apart need
// MatchCatalogueEntry. For a type with an empty list 0 is not a valid index, so check the size
// before using it.
std::size_t LookupCatalogueEntry(const ControlRecord& record) {
    return MatchCatalogueEntry(record).value_or(0);
}
