/*
 * Puts one controller model's view together from child widgets and keeps it in step with the shell
 * and the controller. A control is known here by one index: its place in the model's control list
 * is also its button in the picture and its row in the table, and selecting, following and hit
 * areas rely on that. The constructor builds the children in a fixed order, because later ones are
 * measured from the bounds the earlier ones gave. Afterwards OnAppEvent is the way in for changes:
 * it updates the notice, passes monitor traffic to the pane, or selects and briefly presses the
 * control that sent a message. Drags are answered from a remembered check of the file, and a drop
 * ends as an event posted to the shell.
 */
#include "app/editor/QSTUtilityGUI.h"

#include <algorithm>

#include "app/IQSTUtilityEditorHost.h"
#include "app/QSTUtilityAppEvents.h"
#include "app/QSTUtilityTexts.h"
#include "app/editor/DeviceStringWidget.h"
#include "app/editor/QSTUtilityButtonRow.h"
#include "app/editor/QSTUtilityControlTable.h"
#include "app/editor/QSTUtilityMonitorPane.h"
#include "device/ControlMessages.h"
#include "device/ControllerSettingsModel.h"
#include "device/IQSTUtilityControllerLink.h"
#include "device/QSTPatch.h"
#include "support/TvFileHead.h"
#include "support/TvStringManager.h"
#include "xg/XGDragData.h"
#include "xg/XGImageDB.h"
#include "xg/XGRadioButtonWidget.h"
#include "xg/XGRadioWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGWindowPort.h"

namespace {

// Image ids of the bundle.
constexpr std::uint32_t kImageTableDravik = 0x10002;
constexpr std::uint32_t kImageLowerDravik = 0x10003;
constexpr std::uint32_t kImagePictureDravik = 0x10004;
constexpr std::uint32_t kImageTopPanel = 0x10005;
constexpr std::uint32_t kImageSwitchDravik = 0x10006;
constexpr std::uint32_t kImagePedal2 = 0x10007;
constexpr std::uint32_t kImageToeSwitch = 0x10008;
constexpr std::uint32_t kImageWahDravik = 0x10009;
constexpr std::uint32_t kImageVolumeDravik = 0x1000A;
constexpr std::uint32_t kImageLowerPellor = 0x1000B;
constexpr std::uint32_t kImageTablePellor = 0x1000C;
constexpr std::uint32_t kImagePicturePellor = 0x1000D;
constexpr std::uint32_t kImageSwitchPellor = 0x1000E;
constexpr std::uint32_t kImageVolumePellor = 0x1000F;
constexpr std::uint32_t kImageWahPellor = 0x10010;
constexpr std::uint32_t kImageNoDevice = 0x10011;

using Button = QSTUtilityGUI::Button;

// The position in this table is the number the rest of the code uses: 13 is the toe switch, 14
// Wah, 15 Volume and 16 Pedal 2, and kDravikAreas names them so. Moving an entry means changing
// the areas too.
constexpr Button kDravikButtons[] = {
    {kImageSwitchDravik, {129, 32}},  {kImageSwitchDravik, {219, 32}},
    {kImageSwitchDravik, {37, 32}},   {kImageSwitchDravik, {37, 98}},
    {kImageSwitchDravik, {37, 165}},  {kImageSwitchDravik, {129, 165}},
    {kImageSwitchDravik, {219, 165}}, {kImageSwitchDravik, {309, 165}},
    {kImageSwitchDravik, {400, 165}}, {kImageSwitchDravik, {129, 98}},
    {kImageSwitchDravik, {219, 98}},  {kImageSwitchDravik, {309, 98}},
    {kImageSwitchDravik, {400, 98}},  {kImageToeSwitch, {522, 35}},
    {kImageWahDravik, {455, 33}},     {kImageVolumeDravik, {455, 70}},
    {kImagePedal2, {616, 70}},
};
// Catches a missing or extra entry, not a wrong order: two swapped entries still compile and would
// give a button another control's name and row.
static_assert(std::size(kDravikButtons) == kDravikControlCount);

// Here the switches are 0 to 3, Wah is 4, Volume 5 and the toe switch 6; kPellorAreas uses these
// numbers.
constexpr Button kPellorButtons[] = {
    {kImageSwitchPellor, {214, 147}}, {kImageSwitchPellor, {278, 147}},
    {kImageSwitchPellor, {214, 63}},  {kImageSwitchPellor, {278, 63}},
    {kImageWahPellor, {334, 28}},     {kImageVolumePellor, {334, 57}},
    {kImageToeSwitch, {405, 35}},
};
static_assert(std::size(kPellorButtons) == kPellorControlCount);

// Parts of the printed picture that select a control besides its own small picture (radio
// widget coordinates): the toe end of the treadle's well, the treadle itself (Pedal Wah, or
// Pedal Vol while that is selected), the mode lamps with their names, the Pedal 2 panel.
struct PictureArea {
    XGRect area;
    std::int32_t button;
    // A second button for the same area, or -1 when the area stands for one control.
    std::int32_t alternative = -1;
};

// The toe strip (y 21 to 35) lies wholly inside the treadle's area (y 21 to 233). It is listed
// first and so handed to the radio widget first; keep that order when editing.
constexpr PictureArea kDravikAreas[] = {
    {{517, 21, 615, 35}, 13},  {{517, 21, 615, 233}, 14, 15}, {{450, 28, 517, 65}, 14},
    {{450, 65, 517, 103}, 15}, {{617, 10, 689, 230}, 16},
};

constexpr PictureArea kPellorAreas[] = {
    {{400, 21, 498, 35}, 6},
    {{400, 21, 498, 233}, 4, 5},
    {{329, 23, 396, 56}, 4},
    {{329, 56, 396, 90}, 5},
};

// Each control's picture a little larger: a press in the gap between two switches is not lost.
constexpr std::int32_t kButtonMargin = 4;

struct ModelImages {
    std::uint32_t lowerPanel;
    std::uint32_t picture;
    std::uint32_t table;
};

// A model other than the Pellor gets the Dravik's images, the same fallback as in ModelOf and
// ButtonsOfModel, so the three agree on what is shown.
ModelImages ImagesOfModel(ControllerModel model) {
    if (model == kModelPellor)
        return {kImageLowerPellor, kImagePicturePellor, kImageTablePellor};
    return {kImageLowerDravik, kImagePictureDravik, kImageTableDravik};
}

// Starts at the same point, (22, 25), as the picture panel, so button and area coordinates count
// from the picture's own corner. The first Dravik button at (129, 32) therefore lies at (151, 57)
// in the view.
constexpr XGRect kPictureFrame{22, 25, 717, 273};
constexpr XGPoint kTableAt{22, 290};
constexpr XGColor kClear{0, 0, 0, 0};
constexpr XGColor kNoticeText{199, 199, 201, 255};
constexpr XGColor kNoticeFrame{105, 105, 105, 255};

XGImage* Image(std::uint32_t id) {
    return XGImageDB::Get().GetImage(id);
}

// Without an app, or without a link, the Dravik is taken, so the view can be built before a
// controller is there.
ControllerModel ModelOf(IQSTUtilityEditorHost* app) {
    const IQSTUtilityControllerLink* link = app ? app->GetControllerLink() : nullptr;
    return link && link->GetModel() == kModelPellor ? kModelPellor : kModelDravik;
}

} // namespace

std::span<const Button> QSTUtilityGUI::ButtonsOfModel(ControllerModel model) {
    if (model == kModelPellor)
        return kPellorButtons;
    return kDravikButtons;
}

// Lists an image once however many buttons use it: the Dravik's 17 buttons add five ids to the
// five common ones, the Pellor's 7 buttons add four. An image newly used by the view has to be
// added here as well if it is to be decoded ahead.
std::vector<std::uint32_t> QSTUtilityGUI::PicturesOfModel(ControllerModel model) {
    const ModelImages images = ImagesOfModel(model);
    std::vector<std::uint32_t> ids = {kImageTopPanel, images.lowerPanel, images.picture,
                                      images.table, kImageNoDevice};
    for (const Button& button : ButtonsOfModel(model)) {
        if (std::find(ids.begin(), ids.end(), button.image) == ids.end())
            ids.push_back(button.image);
    }
    return ids;
}

// Has to follow the fonts passed to the widgets: the monitor pane uses Verdana at 10, plain and
// bold, and the notice uses Lucida Grande.
std::vector<std::pair<XGFontDesc, std::int32_t>> QSTUtilityGUI::FontsOfView() {
    return {{XGMakeFontDesc("Verdana", kXGFontFamilySans, 0), 10},
            {XGMakeFontDesc("Verdana", kXGFontFamilySans, kXGFontStyleBold), 10},
            {XGMakeFontDesc("Lucida Grande", kXGFontFamilySans, 0), 9}};
}

const char* const QSTUtilityGUI::kFontSample =
    "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz -/";

QSTUtilityGUI::QSTUtilityGUI(IQSTUtilityEditorHost* app)
    : XGPanelWidget(kID, XGPoint{0, 0}, nullptr), m_app(app), m_model(ModelOf(app)) {
    // The order matters: the table is linked to the picture, so the picture comes first, and the
    // notice and the pane take their places from the bounds FitToChildren leaves.
    AddPanels();
    AddPicture();
    m_table = new QSTUtilityControlTable(kTableAt, Image(ImagesOfModel(m_model).table),
                                         ControlsOfModel(m_model), app, TvStringManager::Get());
    AddChild(m_table, true);
    m_table->SetLinked(m_picture);
    // Button 0 is chosen after the link is made, so the table is already tied to the picture when
    // the first selection happens.
    m_picture->SetValueNotify(0, true, false);
    // Fixes the view's size from the panels, picture and table. The notice is placed against this
    // bottom edge and the monitor pane begins at it, so neither may be added earlier.
    FitToChildren(true);
    AddNotice();
    AddMonitorPane();
    // Rows show what the model holds from the start, never values of their own.
    if (m_app != nullptr)
        m_app->Settings().RefreshRows([this](const ControlRecord& record) { RefreshRow(record); });
    // The app becomes the receiver after the first selection and the filling of the rows, so it is
    // not yet the receiver while the constructor makes those changes.
    if (m_app != nullptr)
        SetReceiver(m_app, 0);
    SetFlags(kXGFlagDropTarget, true);
}

QSTUtilityGUI::~QSTUtilityGUI() = default;

// Added before the picture group, which places its buttons over the printed picture and so has to
// come later among the children.
void QSTUtilityGUI::AddPanels() {
    const ModelImages images = ImagesOfModel(m_model);
    AddChild(new XGPanelWidget(0, XGPoint{0, 1}, Image(kImageTopPanel)), true);
    AddChild(new XGPanelWidget(0, XGPoint{0, 283}, Image(images.lowerPanel)), true);
    AddChild(new XGPanelWidget(0, XGPoint{22, 25}, Image(images.picture)), true);
}

void QSTUtilityGUI::AddPicture() {
    m_picture = new XGRadioWidget(kPictureID, kPictureFrame, kClear, nullptr);
    m_picture->SetAccessibleName(QSTGetText(QSTText("ACCS", "PICT")).CStr());
    m_picture->SetAccessibleDescription(QSTGetText(QSTText("ACCS", "PICd")).CStr());
    const std::span<const ControlDescriptor> controls = ControlsOfModel(m_model);
    const std::span<const Button> buttons = ButtonsOfModel(m_model);
    // One index walks the buttons and the model's controls together, which is why the tables above
    // are checked against the control counts.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        XGRadioButtonWidget* button =
            m_picture->AddButton(buttons[i].topLeft, Image(buttons[i].image), false);
        // Each switch and pedal is called by its control, as its row is.
        const ControlDescriptor& control = controls[i];
        const std::string name(control.defaultName);
        button->SetAccessibleName(
            TvStringManager::Get().GetString(control.group, control.id, name.c_str()).CStr());
    }
    AddPictureAreas();
    AddChild(m_picture, true);
}

// Adds the printed areas first and then one enlarged area for each button. It runs after the
// buttons are in the group, because the second loop reads their frames.
void QSTUtilityGUI::AddPictureAreas() {
    const std::span<const PictureArea> areas =
        m_model == kModelPellor ? std::span<const PictureArea>(kPellorAreas) : kDravikAreas;
    for (const PictureArea& a : areas) {
        std::vector<std::int32_t> buttons{a.button};
        // With an alternative the area carries two buttons, for example 14 and 15 for the Dravik's
        // treadle.
        if (a.alternative >= 0)
            buttons.push_back(a.alternative);
        m_picture->AddHitArea(a.area, std::move(buttons));
    }
    for (std::int32_t i = 0; i < m_picture->GetButtonCount(); ++i) {
        const XGRect frame = m_picture->GetButton(i)->GetFrame();
        // A button whose frame starts at (129, 32) gets an area starting at (125, 28), and
        // reaching 4 beyond its right and bottom edges.
        m_picture->AddHitArea({frame.left - kButtonMargin, frame.top - kButtonMargin,
                               frame.right + kButtonMargin, frame.bottom + kButtonMargin},
                              {i});
    }
}

void QSTUtilityGUI::AddNotice() {
    // As wide as the table, centred: the notice frames its text as wide as the font and the
    // language make it.
    const XGRect bounds = GetLocalBounds();
    const XGRect frame{kTableAt.x, bounds.bottom - 16, bounds.right - kTableAt.x,
                       bounds.bottom - 1};
    const TvStringEx text = QSTGetText(QSTText("GUI_", "NODV"));
    m_notice = new DeviceStringWidget(frame, text.CStr(), kClear, Image(kImageNoDevice),
                                      XGMakeFontDesc("Lucida Grande", kXGFontFamilySans, 0),
                                      kNoticeText, kNoticeFrame);
    m_notice->SetAlignment(kXGAlignCentre | kXGAlignMiddle, false);
    m_notice->SetTextOffset(9, -2, false);
    // Added hidden; ShowNotice at the end decides from the link whether it appears, and needs
    // m_notice to be set by then.
    m_notice->SetVisible(false, false);
    AddChild(m_notice, true);
    ShowNotice();
}

void QSTUtilityGUI::AddMonitorPane() {
    // Without a monitor the pane stays null, and the methods that use it test for that.
    QSTUtilityMIDIMonitor* monitor = m_app ? m_app->GetMIDIMonitor() : nullptr;
    if (monitor == nullptr)
        return;
    const XGRect bounds = GetLocalBounds();
    // Kept before the pane can change the view's height: ShowMIDIMonitor works out both heights
    // from this value.
    m_heightWithoutPane = bounds.bottom;
    m_monitorPane = new QSTUtilityMonitorPane({0, bounds.bottom}, bounds.right, monitor);
    m_monitorPane->SetVisible(false, false);
    AddChild(m_monitorPane, false);
    ShowMIDIMonitor(m_app->IsMIDIMonitorShown());
}

// Sets the height from the saved one and not from the current one, so repeated calls do not add
// up. With a saved height of 500 and a pane of 200 the view is 700 high after one or several calls
// with true, and 500 after a call with false.
void QSTUtilityGUI::ShowMIDIMonitor(bool shown) {
    if (m_monitorPane == nullptr)
        return;
    XGRect frame = GetFrame();
    frame.bottom =
        frame.top + m_heightWithoutPane + (shown ? XGRectHeight(m_monitorPane->GetFrame()) : 0);
    // Must be read before SetVisible, or it would compare the new state with itself and the window
    // would not follow.
    const bool changed = m_monitorPane->IsSelfVisible() != shown;
    m_monitorPane->SetVisible(shown, false);
    SetFrame(frame, false);
    // Messages that came while the pane was hidden were only marked as waiting; this draws them
    // and clears the mark, so that later arrivals ask for ticks again.
    if (shown)
        m_monitorPane->ShowNow();
    // While the constructor runs the view is not yet under a root, so the window is left alone and
    // whoever adds the view sizes it.
    if (XGRootWidget* root = GetRoot(); root != nullptr && changed)
        root->SizeToContent(0, 0);
}

bool QSTUtilityGUI::IsDevicePresent() const {
    const IQSTUtilityControllerLink* link = m_app ? m_app->GetControllerLink() : nullptr;
    return link && link->IsDevicePresent();
}

// No controller: while one is looked for the notice says so, then that none is connected.
void QSTUtilityGUI::ShowNotice() {
    const IQSTUtilityControllerLink* link = m_app ? m_app->GetControllerLink() : nullptr;
    const bool looking =
        link && link->GetProgress().activity == IQSTUtilityControllerLink::Activity::kLooking;
    const TvStringEx text = QSTGetText(looking ? QSTText("STAT", "LOOK") : QSTText("GUI_", "NODV"));
    // Connection changes can come often with the same wording; the text is set just when it
    // differs.
    if (text.View() != m_notice->GetText())
        m_notice->SetText(text.CStr(), true);
    m_notice->SetVisible(!IsDevicePresent(), true);
}

QSTUtilityButtonRow* QSTUtilityGUI::FindRowByControl(std::uint8_t control) const {
    return m_table->FindRowByControl(control);
}

// A record for a control that has no row in this model's table is passed over.
void QSTUtilityGUI::RefreshRow(const ControlRecord& record) {
    if (QSTUtilityButtonRow* row = FindRowByControl(record.control))
        row->ShowRecord(record);
}

void QSTUtilityGUI::OnAppEvent(const TvAppEvent& event) {
    switch (event.GetType()) {
    case kQSTAppEventDeviceRemoved:
        // Removal shows the notice without asking the link, and leaves its wording as it was last
        // set; the two cases below work out both again.
        m_notice->SetVisible(true, true);
        break;
    case kQSTAppEventDeviceAttached:
    case kQSTAppEventConnectionChanged:
        ShowNotice();
        break;
    case kQSTAppEventControllerMessage:
        FollowController(event);
        break;
    case kQSTAppEventMonitorMessages:
        if (m_monitorPane != nullptr)
            m_monitorPane->OnMessagesArrived();
        break;
    default:
        break;
    }
}

// ---- Following the controller ------------------------------------------------------------------

std::optional<std::uint8_t> QSTUtilityGUI::GetSelectedControl() const {
    const QSTUtilityButtonRow* row = m_table->GetSelectedRow();
    return row != nullptr ? std::optional<std::uint8_t>(row->GetControlNumber()) : std::nullopt;
}

std::vector<std::uint8_t> QSTUtilityGUI::GetControls() const {
    std::vector<std::uint8_t> controls;
    for (std::int32_t i = 0; i < m_table->GetRowCount(); ++i)
        controls.push_back(m_table->GetRow(i)->GetControlNumber());
    return controls;
}

bool QSTUtilityGUI::IsEditingText() const {
    const XGRootWidget* root = GetRoot();
    const XGWindowPort* port = root != nullptr ? root->GetWindowPort() : nullptr;
    return port != nullptr && port->GetTextEditWidget() != nullptr;
}

bool QSTUtilityGUI::IsUserEditing() const {
    if (m_table->IsEditingRow())
        return true;
    const XGRootWidget* root = GetRoot();
    return IsEditingText() || (root != nullptr && root->IsModalActive());
}

// While the user is editing the message is dropped for the view, not kept for later, so the
// selection does not move away from the row being edited.
void QSTUtilityGUI::FollowController(const TvAppEvent& event) {
    if (m_app == nullptr || IsUserEditing())
        return;
    const ControllerMessage message{static_cast<std::uint8_t>(event.GetA()),
                                    static_cast<std::uint8_t>(event.GetB()),
                                    static_cast<std::uint8_t>(event.GetC())};
    // The records are gathered in row order, so the index found is the row itself and also the
    // picture's button. If several controls send the same message, the topmost row wins.
    std::vector<ControlRecord> records;
    for (std::int32_t i = 0; i < m_table->GetRowCount(); ++i)
        records.push_back(m_app->Settings().Record(m_table->GetRow(i)->GetControlNumber()));
    const std::optional<std::size_t> row = FirstRecordSending(records, message);
    if (!row)
        return;
    const auto index = static_cast<std::int32_t>(*row);
    m_table->SetValueNotify(index, true, false);
    ShowButtonPressed(index);
}

// A different button's press is ended first. The same button stays pressed and its time starts
// again, so quick repeats look like one long press.
void QSTUtilityGUI::ShowButtonPressed(std::int32_t index) {
    if (m_shownPressed != index)
        EndButtonPressed();
    XGRadioButtonWidget* button = m_picture->GetButton(index);
    if (button == nullptr)
        return;
    button->ShowPressed(true);
    m_shownPressed = index;
    // Zero means that no tick has been seen yet; the time is counted from the first tick, because
    // no clock value is at hand here.
    m_pressShownSince = 0;
    // Ticks only while a button shows a press, so an idle editor costs nothing.
    SetFlags(kXGFlagWantsTicks, true);
}

// m_shownPressed may be -1 here, which is why the button is tested before use. Ticks are switched
// off too, so ShowButtonPressed has to call this before it switches them on.
void QSTUtilityGUI::EndButtonPressed() {
    if (XGRadioButtonWidget* button = m_picture->GetButton(m_shownPressed))
        button->ShowPressed(false);
    m_shownPressed = -1;
    SetFlags(kXGFlagWantsTicks, false);
}

void QSTUtilityGUI::OnTick(std::uint32_t elapsedMs) {
    if (m_shownPressed < 0) {
        SetFlags(kXGFlagWantsTicks, false);
        return;
    }
    // With a first tick at 1000, a tick at 1100 changes nothing (100 is less than 150) and one at
    // 1160 ends the press. The unsigned difference stays right when the tick count wraps.
    if (m_pressShownSince == 0)
        m_pressShownSince = elapsedMs;
    else if (elapsedMs - m_pressShownSince >= kPressShownMs)
        EndButtonPressed();
}

// ---- Dropped patch files -----------------------------------------------------------------------

namespace {

// OnDragOver answers with this value, and OnDrop takes a drop just when the state it is given
// equals it.
constexpr std::uint8_t kOperationCopy = 2;

// Only the magic decides: a patch keeps its contents however it is named. The bytes are read
// off the user-interface thread, so a file system that does not answer costs the drag no more
// than the deadline, and such a file is not taken.
bool StartsWithPatchMagic(const char* path) {
    // The count read goes along with the bytes, so a file shorter than four bytes is not passed
    // off as four. A failed or late read counts as no patch.
    std::uint8_t magic[4] = {};
    std::size_t got = 0;
    return TvSucceeded(TvReadFileHead(TvStringEx(path), magic, sizeof magic,
                                      QSTUtilityGUI::kPatchCheckDeadlineMs, &got)) &&
           QSTPatch::StartsWithMagic(magic, got);
}

} // namespace

// Gives back the drag item's own path pointer, not the remembered copy, so it is for use while the
// drag data lasts. The item's data is ensured before its path is asked for.
const char* QSTUtilityGUI::DroppedPatch(XGDragData* dragData) {
    XGDragData::Item* first = dragData ? dragData->GetItems(kXGDragTypeFile) : nullptr;
    if (!XGDragData::EnsureData(first))
        return nullptr;
    const char* path = XGDragData::FilePath(first);
    if (path == nullptr)
        return nullptr;
    // Every move of the pointer asks again: the file is looked at once per drag.
    if (!m_checkedPath || *m_checkedPath != path) {
        // A refusal is remembered as well, so a file that ran into the deadline costs that wait
        // once and not at each move.
        m_checkedPath = path;
        m_checkedIsPatch = StartsWithPatchMagic(path);
    }
    return m_checkedIsPatch ? path : nullptr;
}

std::uint8_t QSTUtilityGUI::OnDragOver(bool entered, const XGPoint&, std::uint8_t,
                                       XGDragData* dragData, std::uint32_t, std::uint8_t) {
    // Entering forgets the last answer, so a file changed since an earlier drag is read again.
    if (entered)
        m_checkedPath.reset();
    if (DroppedPatch(dragData) == nullptr)
        return 0;
    dragData->SetAcceptedType(kXGDragTypeFile);
    return kOperationCopy;
}

void QSTUtilityGUI::OnDragLeave(XGDragData*, std::uint32_t) {
    m_checkedPath.reset();
}

// Takes the answer remembered from the drag when the path is the same, so the file is normally not
// read a second time. True means that the event was posted; the patch itself is loaded later by
// the shell.
bool QSTUtilityGUI::OnDrop(const XGPoint&, std::uint8_t, XGDragData* dragData,
                           std::uint32_t operationState) {
    if (operationState != kOperationCopy || m_app == nullptr)
        return false;
    const char* path = DroppedPatch(dragData);
    if (path == nullptr)
        return false;
    const TvStringEx file(path);
    return m_app->PostEvent(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &file));
}
