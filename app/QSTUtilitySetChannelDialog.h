#pragma once
// Edit, Set Channel for All Controls...: a MIDI channel (1 to 16) and a port ("All", 1 to 4)
// for every control, each list starting with an item that keeps each control's own. It opens
// with the given choice; OK gives the one made, Cancel nothing.
#include <optional>

#include "app/QSTUtilityChannelChoice.h"
#include "support/TvDialog.h"

class QSTUtilitySetChannelDialog : public TvDialog {
public:
    QSTUtilitySetChannelDialog(TvWindowHandle parent, const QSTUtilityChannelChoice& initial);

    bool OnInitDialog() override;
    bool OnOK() override;
    const QSTUtilityChannelChoice& GetChoice() const { return m_choice; }

private:
    void FillList(std::int32_t id, std::int32_t count, bool portNames,
                  std::optional<std::uint8_t> chosen);
    std::optional<std::uint8_t> ChosenValue(std::int32_t id);

    QSTUtilityChannelChoice m_choice;
};

// Runs the dialog over the main window: the choice, or nothing when cancelled (or no dialog
// could be shown).
std::optional<QSTUtilityChannelChoice>
QSTUtilityChooseChannelForAll(TvWindowHandle mainWindow, const QSTUtilityChannelChoice& initial);
