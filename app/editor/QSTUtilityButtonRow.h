#pragma once
// QSTUtilityButtonRow: the editing row of one control. It shows the control's name and lets the
// user choose the message type, the command of that type's catalogue, the port selector, the
// MIDI channel, the switch or step mode and, for MIDI CC, two controller numbers with their
// values. It keeps its widgets consistent with each other (a type refills the command and mode
// menus, a command fixes or frees the mode, a mode frees or locks the number fields), turns its
// widgets into a record and a record back into its widgets, and reports finished edits by
// letting its widgets' notifications bubble on. Values the rules set are reported with 4, never
// with 3, so only the user's own action counts as an edit.
#include <array>
#include <cstdint>
#include <span>

#include "app/IQSTUtilityControlRow.h"
#include "device/CommandCatalogue.h"
#include "device/ControllerModel.h"
#include "xg/XGPanelWidget.h"

class SpecialNumberTextWidget;
struct RowDisplay;
class TvStringManager;
class XGTextMenuWidget;
class XGTextWidget;

struct QSTUtilityText;
class TvStringEx;

// What a column of the row means (its fields' tips and descriptions), in the user's language.
TvStringEx QSTUtilityColumnText(const TvStringManager& strings, const QSTUtilityText& text);

class QSTUtilityButtonRow : public XGPanelWidget, public IQSTUtilityControlRow {
public:
    static constexpr std::uint32_t kRowIDBase = 0xFFFF1100u; // + control number
    static constexpr std::uint32_t kNameID = 0xFFFF1100u;
    static constexpr std::uint32_t kSelectorID = 0xFFFF0001u;
    static constexpr std::uint32_t kChannelID = 0xFFFF0002u;
    static constexpr std::uint32_t kTypeID = 0xFFFF0003u;
    static constexpr std::uint32_t kModeID = 0xFFFF0004u;
    static constexpr std::uint32_t kFirstControllerID = 0xFFFF0006u;
    static constexpr std::uint32_t kSecondControllerID = 0xFFFF0007u;
    static constexpr std::uint32_t kFirstValueID = 0xFFFF0008u;
    static constexpr std::uint32_t kSecondValueID = 0xFFFF0009u;
    static constexpr std::uint32_t kCommandID = 0xFFFF000Au;
    static constexpr std::int32_t kWidth = 688;
    static constexpr std::int32_t kHeight = 16;
    // Sent by the row when a number field lost the focus with typed digits that were never
    // committed: whoever holds the stored record shows it again (ShowRecord), so the screen never
    // keeps a value that was not sent.
    static constexpr std::uint32_t kNotifyShowStoredRecord = XGFourCC("qsts");

    // The four number fields in record order: first controller, first value, second controller,
    // second value (data[0] to data[3]).
    enum Field : std::size_t { kFirstController, kFirstValue, kSecondController, kSecondValue };

    // Unassigned, with the command menu, the selector and the channel disabled. strings must
    // outlive the row.
    QSTUtilityButtonRow(const XGPoint& topLeft, const TvStringManager& strings,
                        const ControlDescriptor& control);
    ~QSTUtilityButtonRow() override;

    std::uint32_t GetType() const override { return kWidgetType; }
    // The consistency rules for the row's own menus, the tracking flag for its number fields, and
    // a press anywhere in the row reported as the row's own press (10); then bubbling as usual.
    void OnChildNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument) override;

    std::uint8_t GetControlNumber() const override { return m_control; }
    bool IsPedalRow() const { return IsPedalControl(m_control); }
    ControlRecord BuildRecord() const override;
    // Shows the record when it is for this row's control, else does nothing. The widgets end up
    // the same whatever they showed before; nothing is reported as an edit. Digits being typed
    // into a field that stays enabled are kept, and commit into the record shown.
    void ShowRecord(const ControlRecord& record);
    // The highlight of the selected row, and the keyboard focus on its type menu unless
    // takeFocus is false (the focus stays where it is, on the picture).
    void SetSelected(bool selected, bool takeFocus = true);
    bool IsSelected() const { return m_selected; }
    bool IsTracking() const override { return m_tracking; }
    // Digits typed into one of the number fields and not yet committed.
    bool HasPendingDigits() const;
    // A choice typed into one of the menus and not yet committed.
    bool HasPendingChoice() const;

    // The rules, run when the type, command or mode menu changes.
    void OnTypeChosen();
    void OnCommandChosen();
    void OnModeChosen();

    XGTextWidget* GetNameText() const { return m_name; }
    XGTextMenuWidget* GetTypeMenu() const { return m_typeMenu; }
    XGTextMenuWidget* GetCommandMenu() const { return m_commandMenu; }
    XGTextMenuWidget* GetSelectorMenu() const { return m_selectorMenu; }
    XGTextMenuWidget* GetModeMenu() const { return m_modeMenu; }
    SpecialNumberTextWidget* GetChannelField() const { return m_channel; }
    SpecialNumberTextWidget* GetNumberField(Field field) const { return m_fields[field]; }

private:
    XGTextMenuWidget* AddMenu(std::uint32_t id, const XGRect& frame, std::uint8_t alignment,
                              std::int32_t textOffsetX, std::int32_t minimumVisible);
    SpecialNumberTextWidget* AddField(std::uint32_t id, const XGRect& frame, std::int32_t minimum,
                                      std::int32_t maximum, std::int32_t dragDivisor);
    void FillChoiceMenu(XGTextMenuWidget* menu, std::span<const ChoiceItem> items);
    void FillCommandMenu(const CommandCatalogue& catalogue, bool plainNames);
    void FillModeMenu(bool stepModes);
    void FillModeList(std::span<const ChoiceItem> items);
    // The chosen command's catalogue entry, if the command menu holds one.
    const CommandEntry* ChosenEntry() const;
    std::uint8_t ChosenType() const;
    void SetFields(const std::array<std::uint8_t, 4>& values);
    void ShowDisplay(const RowDisplay& display);
    void EnableFields(bool first, bool second);
    // Sets the value as the rules do (kXGNotifyValueChanged), and runs the menu's rule even when
    // the value stays, so that the row's state follows from the value alone.
    void ChooseAndApply(XGTextMenuWidget* menu, std::int32_t value);
    void ApplyColours(XGColor background, XGColor text, XGColor highlightText, XGColor highlight);
    // Names and descriptions for assistive technologies, in the user's language.
    void DescribeWidgets();
    bool IsNumberField(const XGWidget* widget) const;
    void OnFieldNotify(std::uint32_t code, XGWidget* field);

    XGTextWidget* m_name = nullptr;
    XGTextMenuWidget* m_selectorMenu = nullptr;
    XGTextMenuWidget* m_typeMenu = nullptr;
    XGTextMenuWidget* m_modeMenu = nullptr;
    XGTextMenuWidget* m_commandMenu = nullptr;
    SpecialNumberTextWidget* m_channel = nullptr;
    std::array<SpecialNumberTextWidget*, 4> m_fields{};
    bool m_tracking = false;
    std::uint8_t m_control;
    const TvStringManager& m_strings;
    bool m_selected = false;
    // The field whose typed digits are shown but not yet committed.
    SpecialNumberTextWidget* m_fieldWithDigits = nullptr;
    // The lists the command and mode menus hold now (null when none).
    const CommandCatalogue* m_commandList = nullptr;
    const ChoiceItem* m_modeList = nullptr;
};
