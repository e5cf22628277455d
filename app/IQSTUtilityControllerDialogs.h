#pragma once
// The dialogs of the commands that set the editor beside the controller: the differences of
// Compare with Controller and what to do about them, and the choice of a backup to restore.
// Modal, over the main window; user-interface thread only.
#include <vector>

#include "app/QSTUtilitySettingsDifferences.h"
#include "support/TvStringEx.h"

class IQSTUtilityControllerDialogs {
public:
    enum class CompareChoice { kCancel, kSendEditor, kTakeController };

    virtual ~IQSTUtilityControllerDialogs() = default;

    // Lists the differences (never empty) and asks which side wins.
    virtual CompareChoice
    AskAboutDifferences(const std::vector<QSTUtilitySettingsDifference>& differences) = 0;
    // Offers the backups (never empty, newest first); false when the user cancelled.
    virtual bool ChooseBackup(const std::vector<TvStringEx>& backups, TvStringEx& chosen) = 0;
};
