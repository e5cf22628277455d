#pragma once
// Compare with Controller's dialog: the controls set differently in the editor and on the
// controller, each with both settings, and the two ways to make them one. Cancel (or Escape)
// changes nothing.
#include <vector>

#include "app/IQSTUtilityControllerDialogs.h"
#include "support/TvDialog.h"

class QSTUtilityCompareDialog : public TvDialog {
public:
    using Choice = IQSTUtilityControllerDialogs::CompareChoice;

    QSTUtilityCompareDialog(TvDlgModule module, std::int32_t templateId, TvWindowHandle parent,
                            std::vector<QSTUtilitySettingsDifference> differences);

    // What the user chose; kCancel until a choice button was pressed.
    Choice GetChoice() const { return m_choice; }

    bool OnInitDialog() override;
    bool OnCommand(std::int32_t id) override;

private:
    std::vector<QSTUtilitySettingsDifference> m_differences;
    Choice m_choice = Choice::kCancel;
};
