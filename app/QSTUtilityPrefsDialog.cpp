/*
 * Copies the stored settings into the controls when the dialog opens and writes the controls back
 * on OK. The start-up choice is a single number in the kQSTPrefsPrompt control but two settings in
 * the store: whether to prompt, and which device to assume otherwise. For the ports, FillPorts and
 * ChosenPort share a convention: item 0 with data 0 means automatic, and an item with data 1 is a
 * port whose text is its name. Settings and ports have to be set before the dialog opens, because
 * OnInitDialog reads them just once.
 */
#include "app/QSTUtilityPrefsDialog.h"

#include "app/QSTUtilityDialogIds.h"
#include "app/QSTUtilitySettingKeys.h"
#include "app/QSTUtilityTexts.h"
#include "device/ControllerModel.h"

namespace {

// OnInitDialog puts these numbers into the kQSTPrefsPrompt control and OnOK compares what it reads
// back with them, so both sides depend on the values staying the same.
enum StartupChoice : std::int32_t { kPrompt = 0, kUseDravik = 1, kUsePellor = 2 };

// The drop-down list's commands: insert (index, text, data), read (index, buffer, size, data).
constexpr std::int32_t kListInsert = 1;
constexpr std::int32_t kListRead = 3;

} // namespace

QSTUtilityPrefsDialog::QSTUtilityPrefsDialog(TvDlgModule module, std::int32_t templateId,
                                             TvWindowHandle parent)
    : TvDialog(module, templateId, parent) {}

QSTUtilityPrefsDialog::~QSTUtilityPrefsDialog() = default;

bool QSTUtilityPrefsDialog::OnInitDialog() {
    if (!TvDialog::OnInitDialog())
        return false;
    (void)SetTitle(QSTGetText(QSTText("PREF", "CAPT")));
    (void)SetItemText(kQSTDialogExplanation, QSTGetText(QSTText("PREF", "TEXT")));
    (void)SetItemText(kQSTPrefsPrompt, QSTGetText(QSTText("PREF", "PRMT")));
    (void)SetItemText(kQSTPrefsUseDravik, QSTGetText(QSTText("PREF", "DRAV")));
    (void)SetItemText(kQSTPrefsUsePellor, QSTGetText(QSTText("PREF", "PELL")));
    (void)SetItemText(kQSTPrefsShowStartMsg, QSTGetText(QSTText("PREF", "SMSG")));
    (void)SetItemText(kQSTPrefsPortsText, QSTGetText(QSTText("PREF", "PRTS")));
    (void)SetItemText(kQSTPrefsInPortLabel, QSTGetText(QSTText("PREF", "INPT")));
    (void)SetItemText(kQSTPrefsOutPortLabel, QSTGetText(QSTText("PREF", "OUTP")));
    (void)SetItemText(kIdOK, QSTGetText(QSTText("BASE", "OK__")));
    (void)SetItemText(kIdCancel, QSTGetText(QSTText("BASE", "CNCL")));
    // These values are what the dialog shows without settings: the start message ticked and the
    // prompt chosen. The device matters only once prompt is false.
    bool startMsg = true;
    bool prompt = true;
    std::uint32_t device = kIdentityDravik;
    if (m_settings != nullptr) {
        startMsg = QSTReadSetting(*m_settings, kQSTSettingStartMsg);
        prompt = QSTReadSetting(*m_settings, kQSTSettingPromptIfNoHW);
        if (!prompt)
            device = QSTReadSetting(*m_settings, kQSTSettingPrefDevice);
    }
    (void)GetControl(kQSTPrefsShowStartMsg).SetValue(startMsg ? 1 : 0);
    // With prompt false and the Pellor stored, the choice is 2. An identity other than the
    // Dravik's also shows as the Pellor. While prompt is true the device plays no part, which is
    // why it isn't read above in that case.
    const std::int32_t choice = prompt                      ? kPrompt
                                : device == kIdentityDravik ? kUseDravik
                                                            : kUsePellor;
    (void)GetControl(kQSTPrefsPrompt).SetValue(choice);
    // An empty name stands for automatic, so a dialog without settings starts both lists on their
    // first item.
    const TvStringEx in =
        m_settings ? QSTReadSetting(*m_settings, kQSTSettingInPort) : TvStringEx();
    const TvStringEx out =
        m_settings ? QSTReadSetting(*m_settings, kQSTSettingOutPort) : TvStringEx();
    FillPorts(kQSTPrefsInPort, m_ports.inputs, in);
    FillPorts(kQSTPrefsOutPort, m_ports.outputs, out);
    return true;
}

// "Found automatically" first (data 0), then the names (data 1); the stored one is chosen.
void QSTUtilityPrefsDialog::FillPorts(std::int32_t id, const std::vector<TvStringEx>& names,
                                      const TvStringEx& stored) {
    ITvDlgCtrl& list = GetControl(id);
    const TvStringEx automatic = QSTGetText(QSTText("PREF", "AUTO"));
    if (list.Command(kListInsert, -1, reinterpret_cast<std::intptr_t>(automatic.CStr()), 0) < 0)
        return; // a back end without drop-down lists
    // The automatic item takes position 0, so names count from 1. With names A and B and B stored,
    // chosen becomes 2. With C stored instead, the loop ends with index 3, C is appended at that
    // position and chosen becomes 3. This holds because items are inserted in the same order as
    // they are counted.
    std::int32_t chosen = 0, index = 1;
    // An empty stored name counts as listed already; otherwise a blank item would be added at the
    // end and chosen instead of the automatic one.
    bool storedListed = stored.IsEmpty();
    for (const TvStringEx& name : names) {
        (void)list.Command(kListInsert, -1, reinterpret_cast<std::intptr_t>(name.CStr()), 1);
        if (name == stored) {
            chosen = index;
            storedListed = true;
        }
        ++index;
    }
    // A stored port that is absent now, such as that of an unplugged interface, still gets an
    // item. Without it, pressing OK would replace the stored name by automatic.
    if (!storedListed) {
        (void)list.Command(kListInsert, -1, reinterpret_cast<std::intptr_t>(stored.CStr()), 1);
        chosen = index;
    }
    (void)list.SetValue(chosen);
}

// Empty for "Found automatically" (or a back end without the list).
TvStringEx QSTUtilityPrefsDialog::ChosenPort(std::int32_t id) {
    ITvDlgCtrl& list = GetControl(id);
    const std::int32_t index = list.GetValue();
    // Zero is the automatic item and a negative value means there is no usable selection; both end
    // as the empty name.
    if (index <= 0)
        return TvStringEx();
    char buffer[1024] = {};
    std::uint32_t size = sizeof buffer;
    std::intptr_t data = 0;
    // The item's text is the port name itself, exactly as FillPorts inserted it, so it can be
    // stored without looking it up in m_ports. The data is checked as well as the index, so an
    // item marked 0 can't be taken for a port name.
    if (list.Command(kListRead, index, reinterpret_cast<std::intptr_t>(buffer),
                     reinterpret_cast<std::intptr_t>(&size),
                     reinterpret_cast<std::intptr_t>(&data)) < 0 ||
        data == 0)
        return TvStringEx();
    return TvStringEx(buffer);
}

bool QSTUtilityPrefsDialog::OnOK() {
    // With no store there is nothing to write, and OK still succeeds.
    if (m_settings == nullptr)
        return true;
    QSTWriteSetting(*m_settings, kQSTSettingStartMsg,
                    GetControl(kQSTPrefsShowStartMsg).GetValue() == 1);
    // Only when the lists are there: a back end without them changes no port.
    if (GetControl(kQSTPrefsInPort).GetValue() >= 0 &&
        GetControl(kQSTPrefsOutPort).GetValue() >= 0) {
        // Automatic is written as an empty text, which FillPorts turns back into item 0 the next
        // time.
        QSTWriteSetting(*m_settings, kQSTSettingInPort, ChosenPort(kQSTPrefsInPort));
        QSTWriteSetting(*m_settings, kQSTSettingOutPort, ChosenPort(kQSTPrefsOutPort));
    }
    const std::int32_t choice = GetControl(kQSTPrefsPrompt).GetValue();
    // The preferred device is left as stored when prompting is chosen; nothing here erases an
    // earlier Dravik or Pellor choice.
    if (choice == kPrompt) {
        QSTWriteSetting(*m_settings, kQSTSettingPromptIfNoHW, true);
        return true;
    }
    QSTWriteSetting(*m_settings, kQSTSettingPromptIfNoHW, false);
    QSTWriteSetting(*m_settings, kQSTSettingPrefDevice,
                    choice == kUseDravik ? kIdentityDravik : kIdentityPellor);
    return true;
}
