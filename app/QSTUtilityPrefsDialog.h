#pragma once
// The preferences dialog (File, Preferences...): what start-up does without a controller
// (prompt, or assume the Dravik or the Pellor) and whether the start message shows. It opens
// with the stored settings; OK stores them, Cancel stores nothing.
#include "support/TvDialog.h"

class TvPrefStorage;

class QSTUtilityPrefsDialog : public TvDialog {
public:
    QSTUtilityPrefsDialog(TvDlgModule module, std::int32_t templateId, TvWindowHandle parent);
    ~QSTUtilityPrefsDialog() override;

    // Not owned; must be set before DoModal.
    void SetSettings(TvPrefStorage* settings) { m_settings = settings; }

    bool OnInitDialog() override;
    bool OnOK() override;

private:
    TvPrefStorage* m_settings = nullptr;
};
