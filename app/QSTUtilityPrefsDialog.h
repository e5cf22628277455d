#pragma once
// The preferences dialog (File, Preferences...): what start-up does without a controller
// (prompt, or assume the Dravik or the Pellor), whether the start message shows, and the
// controller's MIDI ports (found automatically, or chosen by hand). It opens with the stored
// settings; OK stores them, Cancel stores nothing.
#include "app/IQSTUtilityStartupDialogs.h"
#include "support/TvDialog.h"

class TvPrefStorage;

class QSTUtilityPrefsDialog : public TvDialog {
public:
    QSTUtilityPrefsDialog(TvDlgModule module, std::int32_t templateId, TvWindowHandle parent);
    ~QSTUtilityPrefsDialog() override;

    // Not owned; must be set before DoModal.
    void SetSettings(TvPrefStorage* settings) { m_settings = settings; }
    // The ports to offer; a stored name that is not among them is offered too.
    void SetMIDIPorts(const QSTUtilityMIDIPorts& ports) { m_ports = ports; }

    bool OnInitDialog() override;
    bool OnOK() override;

private:
    void FillPorts(std::int32_t id, const std::vector<TvStringEx>& names, const TvStringEx& stored);
    TvStringEx ChosenPort(std::int32_t id);

    TvPrefStorage* m_settings = nullptr;
    QSTUtilityMIDIPorts m_ports;
};
