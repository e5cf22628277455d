#pragma once
// The dialog shown at start-up when no controller answers: which model the editor assumes, and
// whether to ask again. It always opens with the Dravik chosen and "Do this every time" clear;
// OK stores the choice ("Device"/"PrefDevice", "Device"/"PromptIfNoHW"), closing it any other
// way stores nothing.
#include "support/TvDialog.h"

class TvPrefStorage;

class QSTUtilityNoHWDialog : public TvDialog {
public:
    // parent null: the main window is not shown yet.
    QSTUtilityNoHWDialog(TvDlgModule module, std::int32_t templateId, TvWindowHandle parent);
    ~QSTUtilityNoHWDialog() override;

    // Not owned; must be set before DoModal.
    void SetSettings(TvPrefStorage* settings) { m_settings = settings; }

    bool OnInitDialog() override;
    bool OnOK() override;

private:
    TvPrefStorage* m_settings = nullptr;
};
