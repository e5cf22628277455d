/*
 * Offers one channel and one port value to apply to all controls, each of them optional. FillList
 * places value n at list position n + 1, behind the item that keeps things as they are, and
 * ChosenValue undoes that shift. m_choice brings the initial choice in and, once OnOK has
 * overwritten it, carries the result out, so QSTUtilityChooseChannelForAll reads it only after OK.
 */
#include "app/QSTUtilitySetChannelDialog.h"

#include <string>

#include "app/QSTUtilityDialogIds.h"
#include "app/QSTUtilityTexts.h"
#include "support/TvDialogStatus.h"

namespace {

// The drop-down list's commands: insert (index, text, data).
constexpr std::int32_t kListInsert = 1;
constexpr std::int32_t kChannels = 16;
// The stored values run from 0 to 4, with 0 meaning all ports, so the count is one more than the
// highest port number.
constexpr std::int32_t kPorts = 5; // "All", 1 to 4

} // namespace

QSTUtilitySetChannelDialog::QSTUtilitySetChannelDialog(TvWindowHandle parent,
                                                       const QSTUtilityChannelChoice& initial)
    : TvDialog(kQSTDialogModule, kQSTSetChannelDialogTemplate, parent), m_choice(initial) {}

bool QSTUtilitySetChannelDialog::OnInitDialog() {
    if (!TvDialog::OnInitDialog())
        return false;
    (void)SetTitle(QSTGetText(QSTText("SETC", "CAPT")));
    (void)SetItemText(kQSTDialogExplanation, QSTGetText(QSTText("SETC", "TEXT")));
    (void)SetItemText(kQSTSetChannelLabel, QSTGetText(QSTText("SETC", "CHNL")));
    (void)SetItemText(kQSTSetPortLabel, QSTGetText(QSTText("SETC", "PORT")));
    (void)SetItemText(kIdOK, QSTGetText(QSTText("BASE", "OK__")));
    (void)SetItemText(kIdCancel, QSTGetText(QSTText("BASE", "CNCL")));
    // Channels are held as 0 to 15 and shown as 1 to 16, whereas port values are shown unchanged;
    // the flag selects between the two labellings.
    FillList(kQSTSetChannelList, kChannels, false, m_choice.channel);
    FillList(kQSTSetPortList, kPorts, true, m_choice.selector);
    return true;
}

// Item 0 keeps each control's own; item n + 1 is value n, shown as the rows show it.
void QSTUtilitySetChannelDialog::FillList(std::int32_t id, std::int32_t count, bool portNames,
                                          std::optional<std::uint8_t> chosen) {
    ITvDlgCtrl& list = GetControl(id);
    const TvStringEx keep = QSTGetText(QSTText("SETC", "KEEP"));
    (void)list.Command(kListInsert, -1, reinterpret_cast<std::intptr_t>(keep.CStr()), 0);
    // Channel value 9 gets the label "10" at position 10, while port value 2 gets the label "2" at
    // position 3. The final selection follows the same shift, and a chosen value outside the list,
    // such as port 5, falls back to item 0 just as an absent one does.
    for (std::int32_t value = 0; value < count; ++value) {
        const TvStringEx text = portNames && value == 0 ? QSTGetText(QSTText("SELC", "ALL_"))
                                : portNames             ? TvStringEx(std::to_string(value).c_str())
                                            : TvStringEx(std::to_string(value + 1).c_str());
        (void)list.Command(kListInsert, -1, reinterpret_cast<std::intptr_t>(text.CStr()), 0);
    }
    (void)list.SetValue(chosen && *chosen < count ? *chosen + 1 : 0);
}

std::optional<std::uint8_t> QSTUtilitySetChannelDialog::ChosenValue(std::int32_t id) {
    const std::int32_t index = GetControl(id).GetValue();
    // Position 0 is the keep item and a negative one is no selection; either way the control's own
    // value is to stay.
    if (index <= 0)
        return std::nullopt;
    // The index is at least 1 here and at most 16, so the result fits a byte and can't wrap below
    // zero.
    return static_cast<std::uint8_t>(index - 1);
}

bool QSTUtilitySetChannelDialog::OnOK() {
    m_choice.channel = ChosenValue(kQSTSetChannelList);
    m_choice.selector = ChosenValue(kQSTSetPortList);
    return true;
}

std::optional<QSTUtilityChannelChoice>
QSTUtilityChooseChannelForAll(TvWindowHandle mainWindow, const QSTUtilityChannelChoice& initial) {
    QSTUtilitySetChannelDialog dialog(mainWindow, initial);
    // Cancelling returns no choice at all, which differs from OK with both lists on the keep item:
    // that returns a choice whose two members are empty.
    if (dialog.DoModal(true) != kTvDlgResultOK)
        return std::nullopt;
    return dialog.GetChoice();
}
