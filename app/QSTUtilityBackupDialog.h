#pragma once
// Restore Backup's dialog: the backups of the controller's settings by the date and time they
// were kept, newest first; OK (Load) chooses one, Cancel (or Escape) none.
#include <vector>

#include "support/TvDialog.h"
#include "support/TvStringEx.h"

class QSTUtilityBackupDialog : public TvDialog {
public:
    // backups: paths, newest first (never empty).
    QSTUtilityBackupDialog(TvDlgModule module, std::int32_t templateId, TvWindowHandle parent,
                           std::vector<TvStringEx> backups);

    // The backup chosen when the dialog ended with OK, else empty.
    const TvStringEx& GetChosen() const { return m_chosen; }

    bool OnInitDialog() override;
    bool OnOK() override;

private:
    std::vector<TvStringEx> m_backups;
    TvStringEx m_chosen;
};
