#pragma once
// QSTUtilityControlTable: the column headings and one editing row per control of the model, over
// the table's picture. Its value is the index of the selected row; linked to the controller
// picture's radio group, it selects the row of the control clicked there, and a press in a row or
// the focus moving into another row selects that row (and the picture's button).
#include <cstdint>
#include <span>
#include <vector>

#include "device/ControllerModel.h"
#include "xg/XGPanelWidget.h"

class IQSTUtilityEditorHost;
class QSTUtilityButtonRow;
class TvStringManager;

class QSTUtilityControlTable : public XGPanelWidget {
public:
    static constexpr std::uint32_t kID = XGFourCC("CTRm");
    static constexpr std::int32_t kRowLeft = 2;
    static constexpr std::int32_t kFirstRowTop = 38;
    static constexpr std::int32_t kRowPitch = 16;

    // Headings, then a row per control in list order; the first row is selected. app (may be null
    // in tests) holds the stored records that rows show again after typed digits were dropped.
    QSTUtilityControlTable(const XGPoint& topLeft, XGImage* image,
                           std::span<const ControlDescriptor> controls, IQSTUtilityEditorHost* app,
                           const TvStringManager& strings);
    ~QSTUtilityControlTable() override;

    // Highlights the row of that index (none for an index outside the rows), then stores,
    // notifies and mirrors the value as every widget does.
    void SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) override;
    void OnChildNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument) override;

    // The first row, in display order, of that control; null when the model lacks it.
    QSTUtilityButtonRow* FindRowByControl(std::uint8_t control) const;
    std::int32_t GetRowCount() const { return static_cast<std::int32_t>(m_rows.size()); }
    QSTUtilityButtonRow* GetRow(std::int32_t index) const;
    QSTUtilityButtonRow* GetSelectedRow() const { return m_selected; }
    std::int32_t IndexOfRow(const XGWidget* widget) const;
    // The user is in the middle of an edit in one of the rows: digits wait for their commit or a
    // number field is being dragged.
    bool IsEditingRow() const;

private:
    void AddHeadings(const TvStringManager& strings);
    // Each field is labelled, for assistive technologies, by its column's heading.
    void LabelFields(QSTUtilityButtonRow* row);
    void ShowStoredRecord(QSTUtilityButtonRow* row);

    std::vector<QSTUtilityButtonRow*> m_rows; // children, in display order
    QSTUtilityButtonRow* m_selected = nullptr;
    IQSTUtilityEditorHost* m_app;
};
