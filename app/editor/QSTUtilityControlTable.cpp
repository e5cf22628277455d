/*
 * Builds a table of column headings with one editing row per control beneath them, and keeps at
 * most one row selected. The table's value is the selected row's index: OnChildNotify turns a
 * press or a focus change inside a row into a new value, and SetValue moves the highlight before
 * the base class stores and reports it. Callbacks run during these steps may destroy the table, so
 * both methods test a Watch before touching members again.
 */
#include "app/editor/QSTUtilityControlTable.h"

#include <algorithm>

#include "app/IQSTUtilityEditorHost.h"
#include "app/QSTUtilityTexts.h"
#include "app/editor/QSTUtilityButtonRow.h"
#include "device/ControllerSettingsModel.h"
#include "support/TvStringManager.h"
#include "xg/XGTextMenuWidget.h"
#include "xg/XGTextWidget.h"

namespace {

constexpr XGColor kHeadingText{68, 50, 6, 255};
constexpr XGColor kClear{0, 0, 0, 0};

// One column's heading, with its frame in table coordinates. The frames span y 20 to 36, just
// above the first row at 38. Their order in kHeadings matters, because LabelFields pairs headings
// with row fields by index.
struct Heading {
    XGRect frame;
    QSTUtilityText text;
    QSTUtilityText tip; // what the column means, as its fields' tips say it
};
// Each heading stands over its column of the rows.
constexpr Heading kHeadings[] = {
    {{2, 20, 82, 36}, QSTText("CTHR", "CTRL"), QSTText("TIPS", "CTRL")},
    {{82, 20, 192, 36}, QSTText("CTHR", "MCMD"), QSTText("ACCS", "dTYP")},
    {{192, 20, 367, 36}, QSTText("CTHR", "VALU"), QSTText("ACCS", "dCMD")},
    {{367, 20, 402, 36}, QSTText("CTHR", "PORT"), QSTText("ACCS", "dPRT")},
    {{402, 20, 457, 36}, QSTText("CTHR", "CHNL"), QSTText("ACCS", "dCHN")},
    {{457, 20, 557, 36}, QSTText("CTHR", "SWTC"), QSTText("ACCS", "dMOD")},
    {{557, 20, 590, 36}, QSTText("CTHR", "CC__"), QSTText("ACCS", "dCC1")},
    {{590, 20, 623, 36}, QSTText("CTHR", "VAL_"), QSTText("ACCS", "dVL1")},
    {{623, 20, 656, 36}, QSTText("CTHR", "CC__"), QSTText("ACCS", "dCC2")},
    {{656, 20, 689, 36}, QSTText("CTHR", "VAL_"), QSTText("ACCS", "dVL2")},
};

TvStringEx Text(const TvStringManager& strings, const QSTUtilityText& text) {
    return strings.GetString(text.group, text.entry, text.text);
}

} // namespace

QSTUtilityControlTable::QSTUtilityControlTable(const XGPoint& topLeft, XGImage* image,
                                               std::span<const ControlDescriptor> controls,
                                               IQSTUtilityEditorHost* app,
                                               const TvStringManager& strings)
    : XGPanelWidget(kID, topLeft, image), m_app(app) {
    SetAccessibleRole(XGAccessibleRole::kTable);
    SetAccessibleName(Text(strings, QSTText("ACCS", "TABL")).CStr());
    SetAccessibleDescription(Text(strings, QSTText("ACCS", "TABd")).CStr());
    m_rows.reserve(controls.size());
    // Must come before the rows are added: LabelFields expects the headings to be the table's
    // children from index 0.
    AddHeadings(strings);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Rows are stacked without gaps from y 38 in steps of 16, so the row at index 2 starts at
        // 70.
        const XGPoint at{kRowLeft, kFirstRowTop + kRowPitch * static_cast<std::int32_t>(i)};
        auto* row = new QSTUtilityButtonRow(at, strings, controls[i]);
        m_rows.push_back(row);
        AddChild(row, true);
        LabelFields(row);
    }
    // Without the table's picture the panel would be one pixel wide and clip every row.
    const XGRect frame = GetFrame();
    FitToChildren(false);
    const XGRect fitted = GetFrame();
    SetFrame({frame.left, frame.top, frame.left + std::max(XGRectWidth(frame), XGRectWidth(fitted)),
              frame.top + std::max(XGRectHeight(frame), XGRectHeight(fitted))},
             false);
    // Only the pointer is set here, not the row's highlight. A later SetValue(0) still highlights
    // the row, since it tests the row's own IsSelected.
    m_selected = m_rows.empty() ? nullptr : m_rows.front();
}

QSTUtilityControlTable::~QSTUtilityControlTable() = default;

void QSTUtilityControlTable::AddHeadings(const TvStringManager& strings) {
    const XGFontDesc font = XGMakeFontDesc("Verdana", kXGFontFamilySans, kXGFontStyleBold);
    for (const Heading& heading : kHeadings) {
        const TvStringEx text =
            strings.GetString(heading.text.group, heading.text.entry, heading.text.text);
        auto* widget = new XGTextWidget(0, heading.frame, text.CStr(), font, 10, kHeadingText,
                                        kClear, nullptr);
        widget->SetAccessibleRole(XGAccessibleRole::kColumnHeader);
        widget->SetTooltip(QSTUtilityColumnText(strings, heading.tip).CStr());
        widget->SetAlignment(kXGAlignCentre | kXGAlignMiddle, false);
        AddChild(widget, true);
    }
}

// Pairs child i of the row with heading i, leaving out child 0, the control's name. A change in
// the order of the row's children or of the headings would attach wrong labels.
void QSTUtilityControlTable::LabelFields(QSTUtilityButtonRow* row) {
    // The headings are the table's first children, in the order of the row's own.
    for (std::int32_t i = 1; i < row->GetChildCount() && i < std::ssize(kHeadings); ++i)
        row->GetChildAt(i)->SetAccessibleLabels({GetChildAt(i)});
}

QSTUtilityButtonRow* QSTUtilityControlTable::GetRow(std::int32_t index) const {
    if (index < 0 || index >= GetRowCount())
        return nullptr;
    return m_rows[static_cast<std::size_t>(index)];
}

// Compares addresses only, so null, a heading or a field inside a row gives -1.
std::int32_t QSTUtilityControlTable::IndexOfRow(const XGWidget* widget) const {
    const auto it = std::find(m_rows.begin(), m_rows.end(), widget);
    return it == m_rows.end() ? -1 : static_cast<std::int32_t>(it - m_rows.begin());
}

QSTUtilityButtonRow* QSTUtilityControlTable::FindRowByControl(std::uint8_t control) const {
    for (QSTUtilityButtonRow* row : m_rows) {
        if (row->GetControlNumber() == control)
            return row;
    }
    return nullptr;
}

bool QSTUtilityControlTable::IsEditingRow() const {
    return std::any_of(m_rows.begin(), m_rows.end(), [](const QSTUtilityButtonRow* row) {
        return row->IsTracking() || row->HasPendingDigits() || row->HasPendingChoice();
    });
}

void QSTUtilityControlTable::SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) {
    Watch self(this);
    QSTUtilityButtonRow* next = GetRow(value);
    // Choosing the selected row again skips this, so its highlight and focus stay as they are.
    if (m_selected && m_selected != next)
        m_selected->SetSelected(false);
    if (!self.IsAlive())
        return;
    // Set before the new row takes the focus, so that a focus notification from it finds the row
    // already selected and does not select it again.
    m_selected = next;
    // Stepping through the picture with its keys keeps the focus on the picture.
    const bool fromFocusedPicture =
        notifyCode == kXGNotifyLinkedValue && GetLinked() && GetLinked()->HasFocus();
    if (next && !next->IsSelected())
        next->SetSelected(true, !fromFocusedPicture);
    // The value is stored even when no row matches: -1 leaves m_selected null and nothing
    // highlighted.
    if (self.IsAlive())
        XGPanelWidget::SetValue(value, notifyCode, redraw);
}

void QSTUtilityControlTable::OnChildNotify(std::uint32_t code, XGWidget* sender,
                                           std::int32_t argument) {
    Watch self(this);
    // A row reports a press as its own, so the sender is the row itself. For focus the sender is a
    // field, and its parent is looked up instead.
    const std::int32_t pressed = IndexOfRow(sender);
    bool toChosenRow = false;
    if (code == kXGNotifyLeftDown && pressed >= 0) {
        SetValueNotify(pressed, true, false);
    } else if (code == kXGNotifyFocus && sender && sender->HasFocus()) {
        const std::int32_t focused = IndexOfRow(sender->GetParent());
        // Tab from the picture (it still has the focus until the root hears of the new one)
        // goes on to the row chosen there, not to the first row.
        toChosenRow = focused >= 0 && GetLinked() && GetLinked()->HasFocus();
        if (focused >= 0 && m_rows[static_cast<std::size_t>(focused)] != m_selected && !toChosenRow)
            SetValueNotify(focused, true, false);
    } else if (code == QSTUtilityButtonRow::kNotifyShowStoredRecord && pressed >= 0) {
        ShowStoredRecord(m_rows[static_cast<std::size_t>(pressed)]);
    }
    if (self.IsAlive())
        XGPanelWidget::OnChildNotify(code, sender, argument);
    // Runs after the notification has bubbled, once the root has heard of the new focus. With row
    // 5 chosen and Tab landing in row 0, the selection stays at 5 and the focus moves to row 5's
    // type menu. If Tab lands in the chosen row, the focus stays where it landed.
    if (toChosenRow && self.IsAlive() && m_selected && sender->GetParent() != m_selected)
        m_selected->GetTypeMenu()->SetFocus(true, true);
}

// Does nothing without a host. Otherwise it fetches the record by the row's control number, not by
// its index.
void QSTUtilityControlTable::ShowStoredRecord(QSTUtilityButtonRow* row) {
    if (m_app != nullptr)
        row->ShowRecord(m_app->Settings().Record(row->GetControlNumber()));
}
