/*
 * Shows one control's assignment as a row of linked menus and number fields, and converts between
 * those widgets and a ControlRecord. Choices run down a chain: the type decides the command and
 * mode lists, the command brings a default mode, and the mode decides which numbers can be typed.
 * ChooseAndApply runs the same chain for values set from code. Because a step may overwrite what
 * comes after it, a record is shown in the order type, command, mode, numbers. Digits still being
 * typed are tracked separately, so that an incoming record does not wipe them out.
 */
#include "app/editor/QSTUtilityButtonRow.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "app/QSTUtilityTexts.h"
#include "app/editor/SpecialNumberTextWidget.h"
#include "device/ControlRowRules.h"
#include "support/TvStringManager.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGTextMenuWidget.h"

namespace {

constexpr std::uint32_t kPixelSize = 10;
constexpr XGColor kClear{0, 0, 0, 0};

struct RowColours {
    XGColor background;
    XGColor text; // text, foreground and the pop-ups' lines
    XGColor highlightText;
    XGColor highlight;
};
// The background's alpha is 0 here, so an unselected row shows what lies beneath it; the selected
// set is opaque.
constexpr RowColours kPlainColours{
    {248, 217, 124, 0}, {68, 50, 6, 255}, {249, 217, 133, 255}, {68, 50, 6, 255}};
constexpr RowColours kSelectedColours{
    {94, 70, 7, 255}, {249, 217, 133, 255}, {255, 227, 143, 255}, {74, 50, 0, 255}};

constexpr std::uint8_t kAlignLeftMiddle = kXGAlignLeft | kXGAlignMiddle;
constexpr std::uint8_t kAlignCentreMiddle = kXGAlignCentre | kXGAlignMiddle;

// Channels move one step per ten pixels dragged, the rest one per pixel.
constexpr std::int32_t kChannelDragDivisor = 10000;
constexpr std::int32_t kFieldDragDivisor = 1000;
constexpr std::int32_t kWheelDivisor = 1000;

constexpr QSTUtilityText kSelectorAll = QSTText("SELC", "ALL_");

// What a screen reader calls each widget of the row: its column's heading, and what it is for,
// which is also the widget's tip.
struct WidgetTexts {
    QSTUtilityText name;
    QSTUtilityText description;
};
constexpr WidgetTexts kTypeTexts{QSTText("CTHR", "MCMD"), QSTText("ACCS", "dTYP")};
constexpr WidgetTexts kCommandTexts{QSTText("CTHR", "VALU"), QSTText("ACCS", "dCMD")};
constexpr WidgetTexts kSelectorTexts{QSTText("CTHR", "PORT"), QSTText("ACCS", "dPRT")};
constexpr WidgetTexts kChannelTexts{QSTText("CTHR", "CHNL"), QSTText("ACCS", "dCHN")};
constexpr WidgetTexts kModeTexts{QSTText("CTHR", "SWTC"), QSTText("ACCS", "dMOD")};
// Matched to m_fields by index in DescribeWidgets, so the two must keep the same order and length.
constexpr WidgetTexts kFieldTexts[] = {
    {QSTText("CTHR", "CC__"), QSTText("ACCS", "dCC1")},
    {QSTText("CTHR", "VAL_"), QSTText("ACCS", "dVL1")},
    {QSTText("CTHR", "CC__"), QSTText("ACCS", "dCC2")},
    {QSTText("CTHR", "VAL_"), QSTText("ACCS", "dVL2")},
};

} // namespace

// "[1]" in the column texts breaks a line.
TvStringEx QSTUtilityColumnText(const TvStringManager& strings, const QSTUtilityText& text) {
    return strings.GetFormattedString(text.group, text.entry, {TvStringEx("\n")}, text.text);
}

namespace {

XGFontDesc RowFont() {
    return XGMakeFontDesc("Verdana", kXGFontFamilySans, 0);
}

// Halves are rounded away from zero, so 63.5 is shown as 64. The buffer must hold
// kXGFormatBufferSize characters.
void FormatNearestInteger(float value, bool, char* buffer) {
    std::snprintf(buffer, kXGFormatBufferSize, "%d", static_cast<int>(std::lround(value)));
}

} // namespace

// ---- Construction ------------------------------------------------------------------------------

QSTUtilityButtonRow::QSTUtilityButtonRow(const XGPoint& topLeft, const TvStringManager& strings,
                                         const ControlDescriptor& control)
    : XGPanelWidget(kRowIDBase + control.control,
                    XGRect{topLeft.x, topLeft.y, topLeft.x + kWidth, topLeft.y + kHeight}, kClear,
                    nullptr),
      m_control(control.control), m_strings(strings) {
    SetFlags(kXGFlagDoubleClickAsPress, true);
    // The row itself takes no focus; SetSelected passes it to the type menu instead.
    SetFlags(kXGFlagFocusable, false);

    const std::string name(control.defaultName);
    m_name = new XGTextWidget(kNameID, {2, 1, 82, 16},
                              m_strings.GetString(control.group, control.id, name.c_str()).CStr(),
                              RowFont(), kPixelSize, kPlainColours.text, kPlainColours.background,
                              nullptr);
    m_name->SetAlignment(kAlignLeftMiddle, false);
    m_name->SetTextOffset(6, 0, false);

    // Every widget is set up before it joins the row, so no rule runs on a half-built row.
    m_typeMenu = AddMenu(kTypeID, {81, 1, 191, 16}, kAlignLeftMiddle, 6, 6);
    FillChoiceMenu(m_typeMenu, IsPedalRow() ? PedalMessageTypeChoices() : MessageTypeChoices());
    // Set directly and not through ChooseAndApply, whose rules would use the command menu and
    // number fields before they exist.
    m_typeMenu->SetValue(kMsgUnassigned, 0, false);
    m_commandMenu = AddMenu(kCommandID, {191, 1, 366, 16}, kAlignLeftMiddle, 6, 9);
    m_selectorMenu = AddMenu(kSelectorID, {366, 1, 401, 16}, kAlignCentreMiddle, -6, 5);
    FillChoiceMenu(m_selectorMenu, SelectorChoices());
    m_selectorMenu->SetValue(1, 0, false);
    m_channel = AddField(kChannelID, {401, 1, 456, 16}, 1, 16, kChannelDragDivisor);
    m_modeMenu = AddMenu(kModeID, {456, 1, 556, 16}, kAlignLeftMiddle, 6, 3);
    m_fields[kFirstController] =
        AddField(kFirstControllerID, {556, 1, 589, 16}, 0, 127, kFieldDragDivisor);
    m_fields[kFirstValue] = AddField(kFirstValueID, {589, 1, 622, 16}, 0, 127, kFieldDragDivisor);
    m_fields[kSecondController] =
        AddField(kSecondControllerID, {622, 1, 655, 16}, 0, 127, kFieldDragDivisor);
    m_fields[kSecondValue] = AddField(kSecondValueID, {655, 1, 688, 16}, 0, 127, kFieldDragDivisor);

    // ApplyColours casts each child of the row to XGTextWidget, so nothing else may be added here.
    for (XGWidget* child : std::initializer_list<XGWidget*>{
             m_name, m_typeMenu, m_commandMenu, m_selectorMenu, m_channel, m_modeMenu,
             m_fields[kFirstController], m_fields[kFirstValue], m_fields[kSecondController],
             m_fields[kSecondValue]})
        AddChild(child, false);
    ApplyColours(kPlainColours.background, kPlainColours.text, kPlainColours.highlightText,
                 kPlainColours.highlight);
    DescribeWidgets();
    // Runs the whole chain once for kMsgUnassigned, which leaves the command, selector, channel
    // and number widgets disabled.
    OnTypeChosen();
}

// Reads the text of m_name and uses every menu and field, so it has to run after all of them are
// created.
void QSTUtilityButtonRow::DescribeWidgets() {
    SetAccessibleRole(XGAccessibleRole::kTableRow);
    SetAccessibleName(m_name->GetText());
    // The row carries the control's name; its label would only say it twice.
    m_name->SetAccessibleRole(XGAccessibleRole::kNone);
    constexpr QSTUtilityText kNameTip = QSTText("TIPS", "CTRL");
    m_name->SetTooltip(QSTUtilityColumnText(m_strings, kNameTip).CStr());
    const auto describe = [this](XGWidget* widget, const WidgetTexts& texts) {
        const QSTUtilityText& name = texts.name;
        const QSTUtilityText& description = texts.description;
        widget->SetAccessibleName(m_strings.GetString(name.group, name.entry, name.text).CStr());
        // The tip is read as the description too: one text says what the column means.
        widget->SetTooltip(QSTUtilityColumnText(m_strings, description).CStr());
    };
    describe(m_typeMenu, kTypeTexts);
    describe(m_commandMenu, kCommandTexts);
    describe(m_selectorMenu, kSelectorTexts);
    describe(m_channel, kChannelTexts);
    describe(m_modeMenu, kModeTexts);
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        describe(m_fields[i], kFieldTexts[i]);
}

QSTUtilityButtonRow::~QSTUtilityButtonRow() = default;

XGTextMenuWidget* QSTUtilityButtonRow::AddMenu(std::uint32_t id, const XGRect& frame,
                                               std::uint8_t alignment, std::int32_t textOffsetX,
                                               std::int32_t minimumVisible) {
    auto* menu = new XGTextMenuWidget(id, frame, "", RowFont(), kPixelSize, kPlainColours.text,
                                      kPlainColours.background, nullptr);
    menu->SetAlignment(alignment, false);
    menu->SetTextOffset(textOffsetX, 0, false);
    menu->GetPopupMenu()->SetMinimumVisible(minimumVisible);
    return menu;
}

SpecialNumberTextWidget* QSTUtilityButtonRow::AddField(std::uint32_t id, const XGRect& frame,
                                                       std::int32_t minimum, std::int32_t maximum,
                                                       std::int32_t dragDivisor) {
    auto* field = new SpecialNumberTextWidget(id, frame, kPlainColours.background, RowFont(),
                                              kPlainColours.text);
    field->SetFormatter(FormatNearestInteger);
    field->SetAlignment(kAlignCentreMiddle, false);
    field->SetDragDivisors(dragDivisor, kWheelDivisor);
    field->SetForegroundColor(kPlainColours.text, false);
    // The range applies the value again, which shows it as text.
    field->SetRange(minimum, maximum, false);
    return field;
}

// ---- Menu contents -----------------------------------------------------------------------------

void QSTUtilityButtonRow::FillChoiceMenu(XGTextMenuWidget* menu,
                                         std::span<const ChoiceItem> items) {
    XGPopupMenuWidget* popup = menu->GetPopupMenu();
    popup->ClearItems();
    for (const ChoiceItem& item : items) {
        // An item whose group is 0 has no entry in the string table and is shown under its default
        // name, apart from the selector's item 0.
        const std::string name(item.defaultName);
        // The selector's "All" is the only choice item with a text of the program's own list.
        const TvStringEx text =
            item.group != 0 ? m_strings.GetString(item.group, item.id, name.c_str())
            : (menu == m_selectorMenu && item.value == 0)
                ? m_strings.GetString(kSelectorAll.group, kSelectorAll.entry, kSelectorAll.text)
                : TvStringEx(name.c_str());
        // The item carries its own value, not its position, so GetValue on these menus gives what
        // BuildRecord needs without a lookup.
        popup->AddItem(text.CStr(), -1, item.value, 0, 0, 0);
    }
}

// Entry 0 is chosen whether the list is reloaded or kept, so the command rules run on both paths.
// With plainNames the names are shown as the catalogue has them, without a lookup in the string
// table.
void QSTUtilityButtonRow::FillCommandMenu(const CommandCatalogue& catalogue, bool plainNames) {
    XGPopupMenuWidget* popup = m_commandMenu->GetPopupMenu();
    // A dump mostly repeats the types the rows show: their lists stay as they are.
    if (m_commandList == &catalogue &&
        popup->GetItemCount() == static_cast<std::int32_t>(catalogue.size())) {
        ChooseAndApply(m_commandMenu, 0);
        return;
    }
    popup->ClearItems();
    m_commandList = &catalogue;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const CommandEntry& entry = catalogue[i];
        const TvStringEx text =
            plainNames ? TvStringEx(entry.name.c_str())
                       : m_strings.GetString(entry.group, entry.id, entry.name.c_str());
        // Unlike the choice menus, the value here is the index into the catalogue; ChosenEntry and
        // BuildRecord both use it that way.
        popup->AddItem(text.CStr(), -1, static_cast<std::int32_t>(i), 0, 0, 0);
    }
    ChooseAndApply(m_commandMenu, 0);
}

void QSTUtilityButtonRow::FillModeMenu(bool stepModes) {
    if (stepModes) {
        FillModeList(StepModeChoices());
        // Entry 0 goes with kStepFixed, any other with kStepIncrement. OnTypeChosen has just moved
        // a step type to entry 1, so a freshly chosen one starts as an increment.
        ChooseAndApply(m_modeMenu, m_commandMenu->GetValue() == 0 ? kStepFixed : kStepIncrement);
    } else if (IsPedalRow()) {
        FillModeList(PedalModeChoices());
        // A pedal's mode is fixed; its fields follow the command alone.
        m_modeMenu->SetValue(kModePedal, 0, true);
    } else {
        FillModeList(SwitchModeChoices());
        ChooseAndApply(m_modeMenu, kModeSingle);
    }
}

void QSTUtilityButtonRow::FillModeList(std::span<const ChoiceItem> items) {
    // The same test as for the command list: the array's address and the number of items must both
    // match. Keeping the list leaves the chosen value alone, and FillModeMenu sets that next.
    if (m_modeList == items.data() &&
        m_modeMenu->GetPopupMenu()->GetItemCount() == static_cast<std::int32_t>(items.size()))
        return;
    FillChoiceMenu(m_modeMenu, items);
    m_modeList = items.data();
}

// ---- State the rules read ----------------------------------------------------------------------

std::uint8_t QSTUtilityButtonRow::ChosenType() const {
    return static_cast<std::uint8_t>(m_typeMenu->GetValue());
}

// Returns a pointer into the catalogue, or null when nothing valid is chosen. The rules treat null
// as a row without a command.
const CommandEntry* QSTUtilityButtonRow::ChosenEntry() const {
    const CommandCatalogue& catalogue = CatalogueFor(ChosenType(), m_control);
    const std::int32_t index = m_commandMenu->GetValue();
    // The empty-menu test is needed because OnTypeChosen sets the value to 0 when it clears the
    // list, and 0 would otherwise look like the first entry.
    if (index < 0 || static_cast<std::size_t>(index) >= catalogue.size() ||
        m_commandMenu->GetPopupMenu()->GetItemCount() == 0)
        return nullptr;
    return &catalogue[static_cast<std::size_t>(index)];
}

bool QSTUtilityButtonRow::HasPendingDigits() const {
    if (m_channel->HasPendingDigits())
        return true;
    for (const SpecialNumberTextWidget* field : m_fields) {
        if (field->HasPendingDigits())
            return true;
    }
    return false;
}

bool QSTUtilityButtonRow::HasPendingChoice() const {
    for (const XGTextMenuWidget* menu : {m_typeMenu, m_commandMenu, m_selectorMenu, m_modeMenu}) {
        if (menu->HasPendingChoice())
            return true;
    }
    return false;
}

// OnFieldNotify casts the sender to SpecialNumberTextWidget on the strength of this test, so only
// widgets of that type may be accepted here.
bool QSTUtilityButtonRow::IsNumberField(const XGWidget* widget) const {
    if (widget == m_channel)
        return true;
    for (const SpecialNumberTextWidget* field : m_fields) {
        if (widget == field)
            return true;
    }
    return false;
}

void QSTUtilityButtonRow::SetFields(const std::array<std::uint8_t, 4>& values) {
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->SetValue(values[i], 0, true);
}

void QSTUtilityButtonRow::EnableFields(bool first, bool second) {
    m_fields[kFirstController]->SetEnabled(first, true);
    m_fields[kFirstValue]->SetEnabled(first, true);
    m_fields[kSecondController]->SetEnabled(second, true);
    m_fields[kSecondValue]->SetEnabled(second, true);
}

// To be used instead of a plain SetValue when the widgets further down the chain must follow. The
// selector has no rule, so for it this would only set the value.
void QSTUtilityButtonRow::ChooseAndApply(XGTextMenuWidget* menu, std::int32_t value) {
    menu->SetValue(value, 0, true);
    if (menu == m_typeMenu)
        OnTypeChosen();
    else if (menu == m_commandMenu)
        OnCommandChosen();
    else if (menu == m_modeMenu)
        OnModeChosen();
}

// ---- The rules ---------------------------------------------------------------------------------

void QSTUtilityButtonRow::OnTypeChosen() {
    const std::uint8_t type = ChosenType();
    const bool assigned = type != kMsgUnassigned;
    if (!assigned) {
        m_commandMenu->GetPopupMenu()->ClearItems();
        m_modeMenu->GetPopupMenu()->ClearItems();
        // The remembered lists are dropped together with the items, so the next assigned type
        // fills both menus anew.
        m_commandList = nullptr;
        m_modeList = nullptr;
        m_commandMenu->SetValue(0, 0, true);
        SetFields({});
        // With the list empty ChosenEntry gives null, and the command rules then disable all four
        // number fields.
        OnCommandChosen();
    } else {
        FillCommandMenu(CatalogueFor(type, m_control), UsesStepMode(type));
        // Entry 1 replaces the entry 0 that FillCommandMenu chose, because entry 0 of a step type
        // belongs to the fixed mode.
        if (UsesStepMode(type))
            ChooseAndApply(m_commandMenu, 1);
        // Has to come last: the command rules above ran while the menu could still hold the former
        // type's modes. This loads the list that fits and chooses a mode from it.
        FillModeMenu(UsesStepMode(type));
    }
    // The type menu is not touched, since it is the way out of the unassigned state. The mode menu
    // is left to the command rules.
    m_commandMenu->SetEnabled(assigned, true);
    m_selectorMenu->SetEnabled(assigned, true);
    m_channel->SetEnabled(assigned, true);
}

void QSTUtilityButtonRow::OnCommandChosen() {
    const std::uint8_t type = ChosenType();
    const CommandEntry* entry = ChosenEntry();
    // Only entries of kMsgMidiCC fill the number fields with their data. This comes before the
    // mode rules, which may then open the fields for typing but keep the numbers of this type.
    if (entry && type == kMsgMidiCC)
        SetFields(entry->data);
    const bool typedPair = entry && type == kMsgMidiCC && !IsPedalRow();
    m_fields[kFirstController]->SetEnabled(typedPair, true);
    m_fields[kFirstValue]->SetEnabled(typedPair, true);

    if (UsesStepMode(type)) {
        m_modeMenu->SetEnabled(true, true);
        // Entry 0 brings its default mode with it. The other step entries return with the mode as
        // it is, so moving from one to another does not undo the user's choice of increment or
        // decrement.
        if (m_commandMenu->GetValue() == 0) {
            m_modeMenu->SetValue(entry ? entry->defaultMode : std::uint8_t{kStepFixed}, 0, true);
            OnModeChosen();
        }
        return;
    }
    if (IsPedalRow()) {
        // A pedal sends what its entry says: nothing to type, no mode to choose.
        EnableFields(false, false);
        m_modeMenu->SetEnabled(false, true);
        m_modeMenu->SetValue(kModePedal, 0, true);
        return;
    }
    // An entry that does not let its mode be chosen still sets it, but the menu is locked. Without
    // an entry the menu is locked as well and mode 0 is used.
    m_modeMenu->SetEnabled(entry && entry->modeSelectable, true);
    ChooseAndApply(m_modeMenu, entry ? entry->defaultMode : 0);
}

void QSTUtilityButtonRow::OnModeChosen() {
    const std::uint8_t type = ChosenType();
    const std::int32_t mode = m_modeMenu->GetValue();
    // Entry 0 of kMsgMidiCC is the one whose numbers can be typed. In kModeSingle that opens the
    // first controller and value; in another mode the second pair opens too. With entry 3, for
    // example, all four stay closed and show that entry's data.
    const bool customEntry = type == kMsgMidiCC && ChosenEntry() && m_commandMenu->GetValue() == 0;
    EnableFields(customEntry, customEntry && mode != kModeSingle);
    if (type != kMsgMidiCC)
        SetFields({});
    // Increment and Decrement never go with the entry "0".
    if (UsesStepMode(type) && (mode == kStepIncrement || mode == kStepDecrement) &&
        m_commandMenu->GetValue() == 0) {
        // Picking Increment while the command is 0 moves the command to 1. The nested command
        // rules do not come back here, because for a step type they run the mode rules only at
        // entry 0.
        ChooseAndApply(m_commandMenu, 1);
        // Puts the caller's mode back after the command rules have run, with a plain SetValue so
        // that the mode rules are not started a second time.
        m_modeMenu->SetValue(mode, 0, true);
    }
}

// ---- Notifications -----------------------------------------------------------------------------

void QSTUtilityButtonRow::OnChildNotify(std::uint32_t code, XGWidget* sender,
                                        std::int32_t argument) {
    if (code == kXGNotifyLeftDown && sender != this) {
        // The table selects this row on the row's own press.
        Notify(kXGNotifyLeftDown, argument);
        return;
    }
    // The handlers below can send notifications, and a receiver might remove the row. The base
    // class is therefore called only if the row still exists.
    Watch self(this);
    // Only direct children drive the rules. Codes from other senders go straight on to the base
    // class.
    if (sender && sender->GetParent() == this) {
        const bool chosen = code == kXGNotifyCommitted || code == kXGNotifyValueChanged;
        if (IsNumberField(sender))
            OnFieldNotify(code, sender);
        else if (chosen && sender == m_typeMenu)
            OnTypeChosen();
        else if (chosen && sender == m_commandMenu)
            OnCommandChosen();
        else if (chosen && sender == m_modeMenu)
            OnModeChosen();
    }
    if (self.IsAlive())
        XGPanelWidget::OnChildNotify(code, sender, argument);
}

void QSTUtilityButtonRow::OnFieldNotify(std::uint32_t code, XGWidget* sender) {
    auto* field = static_cast<SpecialNumberTextWidget*>(sender);
    switch (code) {
    case kXGNotifyTrackBegin:
        m_tracking = true;
        break;
    case kXGNotifyTrackEnd:
        m_tracking = false;
        break;
    case kXGNotifyValueChanged:
        // Remembers the field with uncommitted digits, so that ShowRecord can restore them and a
        // loss of focus can be told from an ordinary one.
        if (field->HasPendingDigits())
            m_fieldWithDigits = field;
        break;
    case kXGNotifyCommitted:
        // A commit by another field leaves the remembered one alone.
        if (field == m_fieldWithDigits)
            m_fieldWithDigits = nullptr;
        break;
    case kXGNotifyFocus:
        // Losing the focus dropped the digits; what they showed was never sent.
        if (field == m_fieldWithDigits && !field->HasFocus()) {
            // Cleared before the notification goes out, because a receiver can answer it by
            // calling ShowRecord on this row, which must not take the dropped digits for live
            // typing.
            m_fieldWithDigits = nullptr;
            Notify(kNotifyShowStoredRecord, 0);
        }
        break;
    default:
        break;
    }
}

// ---- Records -----------------------------------------------------------------------------------

ControlRecord QSTUtilityButtonRow::BuildRecord() const {
    RowChoices choices;
    choices.type = ChosenType();
    choices.selector = static_cast<std::uint8_t>(m_selectorMenu->GetValue());
    // Passed on as the field shows it, from 1 to 16, not counted from 0.
    choices.channel = static_cast<std::uint8_t>(m_channel->GetValue());
    choices.mode = static_cast<std::uint8_t>(m_modeMenu->GetValue());
    // Without a valid entry choices.command keeps its initial state, so an emptied menu's 0 is not
    // mistaken for the first command.
    if (ChosenEntry())
        choices.command = static_cast<std::size_t>(m_commandMenu->GetValue());
    choices.firstController = static_cast<std::uint8_t>(m_fields[kFirstController]->GetValue());
    choices.firstValue = static_cast<std::uint8_t>(m_fields[kFirstValue]->GetValue());
    choices.secondController = static_cast<std::uint8_t>(m_fields[kSecondController]->GetValue());
    choices.secondValue = static_cast<std::uint8_t>(m_fields[kSecondValue]->GetValue());
    return BuildRecordFromChoices(m_control, choices);
}

void QSTUtilityButtonRow::ShowRecord(const ControlRecord& record) {
    const std::optional<RowDisplay> display = ShowRecordInRow(m_control, record);
    // Without a display for this record the row keeps what it shows, and neither an open menu nor
    // typed digits are disturbed.
    if (!display)
        return;
    // A menu of this row left open would keep the items of the type it showed.
    for (const XGTextMenuWidget* menu : {m_typeMenu, m_commandMenu, m_selectorMenu, m_modeMenu}) {
        XGRootWidget* root = GetRoot();
        if (menu->IsOpen() && root && root->IsModalActive())
            root->EndModal();
    }
    // A dump that comes while the user types (another program reading the controller) must
    // not throw the typing away: the digits are shown again and commit as typed.
    SpecialNumberTextWidget* typing = m_fieldWithDigits;
    // Has to be read before ShowDisplay, which overwrites the field with the record's number.
    const std::int32_t typed = typing ? typing->GetValue() : 0;
    m_fieldWithDigits = nullptr;
    ShowDisplay(*display);
    // If the user has typed 12 as the channel and a record with channel 5 arrives, 12 is shown
    // again. If that record is unassigned, the channel field is now disabled and the digits are
    // given up.
    if (typing && typing->HasPendingDigits() && typing->IsEnabled()) {
        typing->SetValue(typed, 0, true);
        m_fieldWithDigits = typing;
    }
}

void QSTUtilityButtonRow::ShowDisplay(const RowDisplay& display) {
    // The type goes first because its rules reset the command, the mode and, for many types, the
    // numbers. The selector and channel are not changed by any rule, so their place after it is
    // free.
    ChooseAndApply(m_typeMenu, display.type);
    m_selectorMenu->SetValue(display.selector, 0, true);
    m_channel->SetValue(display.channel, 0, true);
    // For an unassigned or invalid record the row stays at the defaults of its type, and only the
    // numbers are taken over if there are any.
    if (display.type == kMsgUnassigned || !display.valid) {
        if (display.numberFields)
            SetFields(*display.numberFields);
        return;
    }
    if (display.command)
        ChooseAndApply(m_commandMenu, static_cast<std::int32_t>(*display.command));
    // Pedal rows are skipped, since the command rules have already fixed their mode and locked the
    // menu.
    if (display.mode && !IsPedalRow()) {
        ChooseAndApply(m_modeMenu, *display.mode);
        // Comes after the command and mode rules so that the record's own answer replaces the one
        // OnCommandChosen derived from the entry.
        m_modeMenu->SetEnabled(display.modeEnabled, true);
    }
    // Last, because choosing a command loads that entry's data and choosing a mode can set the
    // fields to 0; either would wipe out the record's numbers.
    if (display.numberFields)
        SetFields(*display.numberFields);
}

// ---- Selection ---------------------------------------------------------------------------------

void QSTUtilityButtonRow::SetSelected(bool selected, bool takeFocus) {
    const RowColours& colours = selected ? kSelectedColours : kPlainColours;
    m_selected = selected;
    SetAccessibleSelected(selected);
    ApplyColours(colours.background, colours.text, colours.highlightText, colours.highlight);
    // One redraw for the whole row, as ApplyColours changes the children without asking for any.
    Redraw();
    // The focus is left alone only when the row is selected without takeFocus. Deselecting takes
    // it from the type menu whatever takeFocus says.
    if (takeFocus || !selected)
        m_typeMenu->SetFocus(selected, true);
}

void QSTUtilityButtonRow::ApplyColours(XGColor background, XGColor text, XGColor highlightText,
                                       XGColor highlight) {
    for (std::int32_t i = 0; i < GetChildCount(); ++i) {
        auto* widget = static_cast<XGTextWidget*>(GetChildAt(i));
        widget->SetBackgroundColor(background, false);
        widget->SetTextColor(text, false);
        widget->SetForegroundColor(text, false);
    }
    // The pop-ups are not among the row's own children, so the loop above does not reach them and
    // they are coloured through their menus.
    for (XGTextMenuWidget* menu : {m_typeMenu, m_commandMenu, m_selectorMenu, m_modeMenu}) {
        XGPopupMenuWidget* popup = menu->GetPopupMenu();
        popup->SetColors(text, background);
        popup->SetHighlightColors(highlightText, highlight);
        popup->SetTextColor(text);
    }
}
