#pragma once
// The program's own dialogs behind the seams that start-up and the document commands use: the
// no-hardware dialog, the start message and the preferences over the main window, and the
// open and save dialogs of the patch commands, Compare with Controller and Restore Backup. They
// need a dialog back end installed. User-interface thread only.
#include "app/IQSTUtilityControllerDialogs.h"
#include "app/IQSTUtilityPatchFileChooser.h"
#include "app/IQSTUtilityStartupDialogs.h"
#include "support/TvDialog.h"

class QSTUtilityProgramDialogs final : public IQSTUtilityStartupDialogs,
                                       public IQSTUtilityPatchFileChooser,
                                       public IQSTUtilityControllerDialogs {
public:
    explicit QSTUtilityProgramDialogs(TvWindowHandle mainWindow) : m_mainWindow(mainWindow) {}

    // Where the patch dialogs remember their folder; null (as at first): they start in the
    // presets folder and remember nothing. Must outlive its use.
    void SetSettings(TvPrefStorage* settings) { m_settings = settings; }

    void RunNoHardwareDialog(TvPrefStorage& settings) override;
    void ShowStartMessage(TvPrefStorage& settings) override;
    void ShowPreferences(TvPrefStorage& settings) override;
    void SetMIDIPorts(const QSTUtilityMIDIPorts& ports) override { m_ports = ports; }
    std::optional<QSTUtilityChannelChoice>
    ChooseChannelForAll(const QSTUtilityChannelChoice& initial) override;
    bool ChoosePatchToSave(const TvStringEx& currentPath, TvStringEx& path) override;
    bool ChoosePatchToOpen(TvStringEx& path) override;
    CompareChoice
    AskAboutDifferences(const std::vector<QSTUtilitySettingsDifference>& differences) override;
    bool ChooseBackup(const std::vector<TvStringEx>& backups, TvStringEx& chosen) override;

private:
    TvWindowHandle m_mainWindow;
    TvPrefStorage* m_settings = nullptr;
    QSTUtilityMIDIPorts m_ports;
};
