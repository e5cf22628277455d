#include "app/QSTUtilityPatchDocument.h"

#include <algorithm>

#include "app/QSTUtilityFileMessages.h"
#include "app/QSTUtilityPatchBackups.h"
#include "app/QSTUtilitySettingKeys.h"
#include "device/ControlPaste.h"
#include "device/ControllerModel.h"
#include "device/QSTDeviceStatus.h"
#include "device/QSTSysEx.h"
#include "support/TvFileStatus.h"

namespace {

QSTUtilityDocumentMessage Message(const QSTUtilityText& text, TvStatus status,
                                  std::vector<std::uint8_t> controls = {},
                                  TvStringEx cause = TvStringEx()) {
    return {text.group, text.entry, text.text, status, std::move(controls), std::move(cause)};
}

// The settings after a load of these records: each stored by the StoreRecord rule.
ControllerSettings Merged(ControllerSettings settings, const QSTPatch::Contents& contents) {
    for (const ControlRecord& record : contents.records)
        StoreRecord(settings, record);
    return settings;
}

} // namespace

QSTUtilityPatchDocument::QSTUtilityPatchDocument(ControllerSettingsModel& settings)
    : m_settings(settings), m_programVersion(QSTPatch::ProgramVersion()) {}

// ---- Title and recent list ----

TvStringEx QSTUtilityPatchDocument::FileNamePart(const TvStringEx& path) {
    const std::string_view text = path.View();
    const std::size_t slash = text.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == text.size())
        return path;
    return TvStringEx(text.substr(slash + 1));
}

TvStringEx QSTUtilityPatchDocument::Title(bool modifiedMark) const {
    TvStringEx title = QSTGetText(QSTText("APP_", "TITL"));
    title.Append(" - ");
    // A name of another encoding is shown escaped: a title must be UTF-8.
    title.Append(m_path.IsEmpty() ? QSTGetText(QSTText("APP_", "UNTI"))
                                  : TvStringEx(std::string_view(
                                        Utf8EscapeInvalid(FileNamePart(m_path).View()))));
    if (modifiedMark)
        title.Append("*");
    return title.GetLength() > kMaxTitleCharacters ? title.Left(kMaxTitleCharacters) : title;
}

void QSTUtilityPatchDocument::ShowTitle(bool modifiedMark) {
    if (m_view != nullptr)
        m_view->ShowTitle(Title(modifiedMark));
}

void QSTUtilityPatchDocument::AddRecentPatch(const TvStringEx& path) {
    for (std::uint32_t i = 0; i < m_recent.GetCount(); ++i) {
        if (m_recent[i] == path) {
            m_recent.RemoveAt(i);
            break;
        }
    }
    m_recent.InsertAtFront(path);
    while (m_recent.GetCount() > kMaxRecentPatches)
        m_recent.RemoveAt(m_recent.GetCount() - 1);
}

void QSTUtilityPatchDocument::SetRecentPatches(const TvArray<TvStringEx>& paths) {
    m_recent.RemoveAll();
    for (std::uint32_t i = 0; i < paths.GetCount() && m_recent.GetCount() < kMaxRecentPatches; ++i)
        if (!paths[i].IsEmpty())
            m_recent.Add(paths[i]);
}

void QSTUtilityPatchDocument::ReadRecentPatches(TvPrefStorage& store) {
    SetRecentPatches(QSTReadSetting(store, kQSTSettingRecentPatches));
}

bool QSTUtilityPatchDocument::WriteRecentPatches(TvPrefStorage& store) const {
    return QSTWriteSetting(store, kQSTSettingRecentPatches, m_recent);
}

// The settings stay as they are, on the screen and on the controller: nothing new to save.
void QSTUtilityPatchDocument::MakeUntitled() {
    m_path.Empty();
    m_modified = false;
    m_history.MarkClean();
    ShowTitle(false);
}

// ---- The controller ----

void QSTUtilityPatchDocument::SetDevice(IQSTUtilityDocumentDevice* device) {
    m_device = device;
    m_held = m_settings.Snapshot();
    m_pending.clear();
    m_lostTold = false;
}

bool QSTUtilityPatchDocument::HasController() const {
    _TvMIDI_DEVICE device;
    return m_device != nullptr && m_device->GetSelectedDevice(device);
}

_TvMIDI_DEVICE QSTUtilityPatchDocument::ConnectedDevice() const {
    _TvMIDI_DEVICE device;
    if (m_device == nullptr || !m_device->GetSelectedDevice(device)) {
        device.identity = kNoDeviceIdentity;
        device.version = 0;
    }
    return device;
}

TvStatus
QSTUtilityPatchDocument::Await(const std::function<void(IQSTUtilityDocumentDevice::Done)>& request,
                               const std::function<void(TvStatus)>& outcome) {
    auto answered = std::make_shared<std::optional<TvStatus>>();
    request([answered, outcome](TvStatus status) {
        *answered = status;
        outcome(status);
    });
    return answered->has_value() ? **answered : kPending;
}

void QSTUtilityPatchDocument::OnSettingsReceived() {
    m_held = m_settings.Snapshot();
    // Read for a comparison: the model holds the controller's settings alone until the read
    // ends and the document comes back.
    if (m_readingController)
        return;
    for (const auto& [control, pending] : m_pending)
        (void)m_settings.Store(pending.record);
}

std::vector<std::uint8_t> QSTUtilityPatchDocument::UnwrittenControls() const {
    std::vector<std::uint8_t> controls;
    for (const auto& [control, pending] : m_pending)
        controls.push_back(control);
    return controls;
}

// The controller's own settings are shown now; the user was asked about unsaved ones first.
void QSTUtilityPatchDocument::OnControllerAttached() {
    m_path.Empty();
    m_history.Clear();
    m_lostTold = false;
    m_modified = false;
    ShowTitle(false);
}

// ---- Saving and loading ----

TvStatus QSTUtilityPatchDocument::SavePatch() {
    const _TvMIDI_DEVICE device = ConnectedDevice();
    const QSTPatch::Image image =
        QSTPatch::Build(m_settings.Snapshot(), device.identity, device.version, m_programVersion);
    const TvStatus status = QSTPatch::Write(m_path, image, m_write);
    if (TvFailed(status)) {
        Show(Message(kSaveFailed, status, {}, QSTUtilityFileFailureCause(status, m_path)));
        return status;
    }
    FinishDocument(m_path);
    return kTvOK;
}

// A load in steps: each waits for the controller's answer to the one before.
struct QSTUtilityPatchDocument::Load {
    TvStringEx path;
    bool asUntitled = false;
    QSTPatch::Contents contents;
    ControllerSettings before; // what the controller held when the patch came
    ControllerSettings sent;
};

QSTUtilityPatchDocument::~QSTUtilityPatchDocument() = default;

TvStatus QSTUtilityPatchDocument::LoadPatch(const TvStringEx& path, bool asUntitled) {
    if (IsLoading())
        return kQSTErrLoadUnderWay;
    QSTPatch::Contents contents;
    const TvStatus status = QSTPatch::Read(path, contents);
    if (TvFailed(status)) {
        Show(LoadFailureMessage(status, path));
        return status;
    }
    // What the bulk write would carry is checked before anything changes.
    const std::vector<std::uint8_t> bad =
        UnsendableControls(Merged(m_settings.Snapshot(), contents));
    if (!bad.empty()) {
        Show(Message(kPatchNotSendable, kQSTErrRecordNotSendable, bad));
        return kQSTErrRecordNotSendable;
    }
    m_load = std::make_unique<Load>();
    m_load->path = path;
    m_load->asUntitled = asUntitled;
    m_load->contents = std::move(contents);
    if (m_view != nullptr)
        m_view->SetEditingEnabled(false);
    KeepBackup();
    return m_load ? kPending : m_lastLoadStatus;
}

// The settings a patch is about to replace exist only on the controller: they are read from it
// (the model may not hold them yet, at start-up with a patch to open) and written as a backup.
void QSTUtilityPatchDocument::KeepBackup() {
    m_lastBackup.Empty();
    if (m_backups == nullptr || !HasController()) {
        ApplyPatch();
        return;
    }
    m_activity = Activity::kKeepingBackup;
    m_device->ReadSettings([this](TvStatus status) { OnBackupRead(status); });
}

void QSTUtilityPatchDocument::OnBackupRead(TvStatus status) {
    if (!m_load)
        return;
    if (TvFailed(status)) {
        m_activity = Activity::kIdle;
        AskToLoadWithoutBackup(status, QSTGetText(QSTText("DIAL", "BKNA")));
        return;
    }
    // Written and synced to the disk before the controller gets the patch, off the window's
    // thread: the sync can take long on a busy disk. The load waits for it.
    const _TvMIDI_DEVICE device = ConnectedDevice();
    const QSTPatch::Image image =
        QSTPatch::Build(m_settings.Snapshot(), device.identity, device.version, m_programVersion);
    auto path = std::make_shared<TvStringEx>();
    auto keep = [backups = m_backups, image, path] { return backups->Keep(image, *path); };
    auto kept = [this, path](TvStatus result) { OnBackupKept(result, *path); };
    if (m_runInBackground)
        m_runInBackground(std::move(keep), std::move(kept));
    else
        kept(keep());
}

void QSTUtilityPatchDocument::OnBackupKept(TvStatus status, const TvStringEx& path) {
    if (!m_load)
        return;
    m_activity = Activity::kIdle;
    if (TvSucceeded(status)) {
        m_lastBackup = path;
        ApplyPatch();
        return;
    }
    AskToLoadWithoutBackup(status, m_backups != nullptr
                                       ? QSTUtilityFileFailureCause(status, m_backups->GetFolder())
                                       : TvStringEx());
}

void QSTUtilityPatchDocument::AskToLoadWithoutBackup(TvStatus status, const TvStringEx& cause) {
    const QSTUtilityDocumentMessage problem = Message(kBackupFailed, status, {}, cause);
    if (m_view != nullptr &&
        m_view->AskToGoOn(problem, kLoadWithoutBackup.entry, kLoadWithoutBackup.text))
        ApplyPatch();
    else
        FinishLoad(kTvErrCancelled);
}

void QSTUtilityPatchDocument::ApplyPatch() {
    Load& load = *m_load;
    load.before = m_settings.Snapshot();
    for (const ControlRecord& record : load.contents.records) {
        m_settings.Store(record);
        if (m_view != nullptr)
            m_view->RefreshRow(record);
    }
    load.sent = m_settings.Snapshot();
    // Without a controller the editor simply holds the patch.
    if (!HasController()) {
        OnPatchSent(kQSTErrNoController);
        return;
    }
    m_activity = Activity::kSendingPatch;
    m_device->WriteAllControls(load.sent, [this](TvStatus status) { OnPatchSent(status); });
}

// A bulk write is one message: the controller took all of it or none, so a failure leaves the
// controller with its settings, and the editor shows them again.
void QSTUtilityPatchDocument::OnPatchSent(TvStatus status) {
    if (!m_load)
        return;
    Load& load = *m_load;
    m_activity = Activity::kIdle;
    if (status == kTvOK || status == kQSTErrNoController) {
        if (status == kTvOK)
            m_held = load.sent;
        const TvStringEx pathBefore = m_path;
        const TvStringEx pathAfter = load.asUntitled ? TvStringEx() : load.path;
        m_path = pathAfter;
        if (load.asUntitled) {
            m_modified = false;
            m_history.MarkClean();
            ShowTitle(false);
        } else {
            FinishDocument(load.path);
        }
        m_history.Add(QSTUtilityEditHistory::Load(load.before, load.sent, pathBefore, pathAfter));
        m_history.MarkClean();
        if (status == kTvOK && m_backups != nullptr && HasController()) {
            m_activity = Activity::kReadingBack;
            m_device->ReadSettings([this](TvStatus read) { OnReadBack(read); });
            return;
        }
        FinishLoad(kTvOK);
        return;
    }
    m_settings.Assign(load.before);
    RefreshAllRows();
    ShowTitle(m_modified);
    if (status == kQSTErrWriteRefused)
        Show(Message(kPatchRefused, status));
    else if (status == kQSTErrControllerLost)
        Show(Message(kPatchLost, status));
    else if (const auto message = WriteFailureMessage(status, load.sent))
        Show(*message);
    FinishLoad(status);
}

// The controller stores what it took in its own way; what it holds now is what the rows show.
void QSTUtilityPatchDocument::OnReadBack(TvStatus status) {
    if (!m_load)
        return;
    m_activity = Activity::kIdle;
    if (TvFailed(status)) {
        Show(Message(kReadBackMissing, kQSTErrReadBackMissing));
        FinishLoad(kQSTErrReadBackMissing);
        return;
    }
    const ControllerSettings held = m_settings.Snapshot();
    m_held = held;
    std::vector<std::uint8_t> differing;
    for (std::size_t slot = 0; slot < kControllerSettingsCount; ++slot)
        if (!RecordsEqual(held[slot], m_load->sent[slot]))
            differing.push_back(static_cast<std::uint8_t>(slot));
    if (differing.empty()) {
        FinishLoad(kTvOK);
        return;
    }
    RefreshAllRows();
    m_modified = true;
    ShowTitle(true);
    Show(Message(kReadBackDiffers, kQSTErrReadBackDiffers, differing));
    FinishLoad(kQSTErrReadBackDiffers);
}

void QSTUtilityPatchDocument::FinishLoad(TvStatus status) {
    m_activity = Activity::kIdle;
    m_lastLoadStatus = status;
    m_load.reset();
    if (m_view != nullptr)
        m_view->SetEditingEnabled(true);
    if (m_loadFinished)
        m_loadFinished(status);
}

void QSTUtilityPatchDocument::FinishDocument(const TvStringEx& path) {
    m_modified = false;
    m_history.MarkClean();
    ShowTitle(false);
    AddRecentPatch(path);
}

// ---- The document beside the controller ----

TvStatus QSTUtilityPatchDocument::ReadController(ControllerRead done) {
    if (IsLoading())
        return kQSTErrLoadUnderWay;
    if (!HasController())
        return kQSTErrNoController;
    m_readingController = true;
    if (m_view != nullptr)
        m_view->SetEditingEnabled(false);
    const ControllerSettings document = m_settings.Snapshot();
    auto answered = std::make_shared<bool>(false);
    m_device->ReadSettings([this, document, done = std::move(done), answered](TvStatus status) {
        *answered = true;
        OnControllerRead(document, status, done);
    });
    return *answered ? kTvOK : kPending;
}

void QSTUtilityPatchDocument::OnControllerRead(const ControllerSettings& document, TvStatus status,
                                               const ControllerRead& done) {
    const ControllerSettings controller = TvSucceeded(status) ? m_settings.Snapshot() : document;
    if (TvSucceeded(status))
        m_held = controller;
    // The dump replaced the model: the document comes back, the rows show it again.
    m_settings.Assign(document);
    for (const auto& [control, pending] : m_pending)
        (void)m_settings.Store(pending.record);
    RefreshAllRows();
    m_readingController = false;
    if (m_view != nullptr)
        m_view->SetEditingEnabled(true);
    if (done)
        done(status, document, controller);
    if (m_loadFinished && !IsLoading())
        m_loadFinished(status);
}

void QSTUtilityPatchDocument::SendControls(const std::vector<std::uint8_t>& controls) {
    if (!HasController())
        return;
    for (std::uint8_t control : controls)
        (void)SendEdit(m_settings.Record(control), m_modified);
}

void QSTUtilityPatchDocument::TakeControllerRecords(const ControllerSettings& controller,
                                                    const std::vector<std::uint8_t>& controls) {
    const ControllerSettings before = m_settings.Snapshot();
    ControllerSettings after = before;
    for (std::uint8_t control : controls)
        if (control < kControllerSettingsCount)
            after[control] = controller[control];
    if (SettingsEqual(after, before))
        return;
    m_settings.Assign(after);
    for (std::uint8_t control : controls)
        if (m_view != nullptr && control < kControllerSettingsCount)
            m_view->RefreshRow(after[control]);
    m_history.Add(QSTUtilityEditHistory::Load(before, after, m_path, m_path));
    m_modified = true;
    ShowTitle(true);
}

// ---- Edits ----

TvStatus QSTUtilityPatchDocument::ApplyEdit(const ControlRecord& record,
                                            const RowRefreshHook& refreshRow) {
    const ControlRecord before = m_settings.Record(record.control);
    if (!m_settings.Store(record, refreshRow))
        return kEditUnchanged;
    const bool modifiedBefore = m_modified;
    m_history.Add(QSTUtilityEditHistory::Edit(before, record));
    m_modified = true;
    ShowTitle(true);
    if (!HasController())
        return kTvOK;
    return SendEdit(record, modifiedBefore);
}

TvStatus QSTUtilityPatchDocument::SendEdit(const ControlRecord& record, bool modifiedBefore,
                                           std::optional<HistoryMove> move) {
    Pending& pending = m_pending[record.control];
    if (pending.writes == 0)
        pending.modifiedBefore = modifiedBefore;
    pending.record = record;
    ++pending.writes;
    const TvStatus status = Await(
        [this, &record](IQSTUtilityDocumentDevice::Done done) {
            m_device->WriteControl(record, std::move(done));
        },
        [this, record, move](TvStatus written) { OnEditWritten(record, written, move); });
    return status == kQSTErrNoController ? kTvOK : status;
}

void QSTUtilityPatchDocument::OnEditWritten(const ControlRecord& record, TvStatus status,
                                            std::optional<HistoryMove> move) {
    const std::uint8_t control = record.control;
    bool newer = false;
    bool modifiedBefore = m_modified;
    if (auto pending = m_pending.find(control); pending != m_pending.end()) {
        modifiedBefore = pending->second.modifiedBefore;
        newer = --pending->second.writes > 0;
        if (!newer)
            m_pending.erase(pending);
    }
    if (status == kQSTWriteSuperseded)
        return;
    if (status == kTvOK) {
        m_held[control] = record;
        m_lostTold = false;
        return;
    }
    if (status == kQSTErrControllerLost || status == kQSTErrNoController) {
        std::vector<std::uint8_t> controls = UnwrittenControls();
        if (std::find(controls.begin(), controls.end(), control) == controls.end())
            controls.insert(std::upper_bound(controls.begin(), controls.end(), control), control);
        TellLost(std::move(controls));
        return;
    }
    ControllerSettings sent = m_settings.Snapshot();
    sent[control] = record;
    if (const auto message = WriteFailureMessage(status, sent))
        Show(*message);
    if (newer)
        return;
    // An undo or redo the controller did not take is not done: the history goes back to where it
    // stood, unless it moved on since.
    if (move && m_history.GetPosition() == move->position) {
        if (move->forward)
            (void)m_history.Undo();
        else
            (void)m_history.Redo();
    }
    RevertToHeld(control, modifiedBefore);
}

// The controller kept the record it held: the model and the row go back to it, so what the
// editor shows is what the controller does, and the same edit can be tried again.
void QSTUtilityPatchDocument::RevertToHeld(std::uint8_t control, bool modifiedBefore) {
    const ControlRecord& held = m_held[control];
    (void)m_settings.Store(held);
    if (m_view != nullptr)
        m_view->RefreshRow(held);
    if (!m_history.CanRedo())
        m_history.RetractEditsOf(control, held);
    // As it was before the edits, unless others that did reach the controller came since.
    m_modified = modifiedBefore || !m_history.IsClean();
    ShowTitle(m_modified);
}

// Once per loss: the edits the controller did not get stay in the editor (the document is
// modified), and the user knows they are not on the controller.
void QSTUtilityPatchDocument::TellLost(std::vector<std::uint8_t> controls) {
    if (m_lostTold)
        return;
    m_lostTold = true;
    Show(Message(kControllerLost, kQSTErrControllerLost, std::move(controls)));
}

// ---- Copy and paste, and many controls at once ----

void QSTUtilityPatchDocument::CopyControl(std::uint8_t control) {
    if (control < kControllerSettingsCount)
        m_copied = m_settings.Record(control);
}

TvStatus QSTUtilityPatchDocument::PasteControl(std::uint8_t target) {
    if (!m_copied)
        return kEditUnchanged;
    if (m_load)
        return kQSTErrLoadUnderWay;
    const PastedRecord pasted = AdaptRecordToControl(*m_copied, target);
    if (pasted.refusal == PasteRefusal::kNoSuchControl)
        return kTvErrBadArgument;
    if (!pasted.record) {
        Show(Message(pasted.refusal == PasteRefusal::kSwitchOnPedal ? kPasteSwitchOnPedal
                                                                    : kPastePedalOnSwitch,
                     kQSTErrPasteRefused, {target}));
        return kQSTErrPasteRefused;
    }
    // The row did not make this record: it shows it now.
    return ApplyEdit(*pasted.record, [this](const ControlRecord& record) {
        if (m_view != nullptr)
            m_view->RefreshRow(record);
    });
}

TvStatus QSTUtilityPatchDocument::SetChannelAndPort(std::span<const std::uint8_t> controls,
                                                    std::optional<std::uint8_t> channel,
                                                    std::optional<std::uint8_t> selector) {
    if (m_load)
        return kQSTErrLoadUnderWay;
    std::vector<ControlRecord> before, after;
    std::vector<std::uint8_t> changed;
    for (std::uint8_t control : controls) {
        if (control >= kControllerSettingsCount)
            continue;
        const ControlRecord held = m_settings.Record(control);
        ControlRecord record = held;
        record.channel = channel.value_or(held.channel);
        record.selector = selector.value_or(held.selector);
        if (RecordsEqual(record, held))
            continue;
        before.push_back(held);
        after.push_back(record);
        changed.push_back(control);
    }
    if (changed.empty())
        return kEditUnchanged;
    StoreAndShow(after);
    const bool modifiedBefore = m_modified;
    m_history.Add(QSTUtilityEditHistory::Edits(std::move(before), std::move(after)));
    m_modified = true;
    ShowTitle(true);
    if (!HasController())
        return kTvOK;
    return SendControls(changed, modifiedBefore, HistoryMove{m_history.GetPosition(), true}, true);
}

void QSTUtilityPatchDocument::StoreAndShow(const std::vector<ControlRecord>& records) {
    for (const ControlRecord& record : records) {
        (void)m_settings.Store(record);
        if (m_view != nullptr)
            m_view->RefreshRow(record);
    }
}

// One message for all of them: the controller takes a bulk write whole or not at all. Until it
// answers, its controls count as edits on their way (a dump meanwhile does not undo them).
TvStatus QSTUtilityPatchDocument::SendControls(const std::vector<std::uint8_t>& controls,
                                               bool modifiedBefore, HistoryMove move, bool fresh) {
    const ControllerSettings settings = m_settings.Snapshot();
    for (std::uint8_t control : controls) {
        Pending& pending = m_pending[control];
        if (pending.writes == 0)
            pending.modifiedBefore = modifiedBefore;
        pending.record = settings[control];
        ++pending.writes;
    }
    const TvStatus status = Await(
        [this, &settings](IQSTUtilityDocumentDevice::Done done) {
            m_device->WriteAllControls(settings, std::move(done));
        },
        [this, settings, controls, modifiedBefore, move, fresh](TvStatus written) {
            OnControlsWritten(settings, controls, written, modifiedBefore, move, fresh);
        });
    return status == kQSTErrNoController ? kTvOK : status;
}

void QSTUtilityPatchDocument::OnControlsWritten(const ControllerSettings& sent,
                                                const std::vector<std::uint8_t>& controls,
                                                TvStatus status, bool modifiedBefore,
                                                HistoryMove move, bool fresh) {
    // The controls no newer edit is on its way for: what the controller did decides them.
    std::vector<std::uint8_t> settled;
    for (std::uint8_t control : controls) {
        auto pending = m_pending.find(control);
        if (pending != m_pending.end() && --pending->second.writes > 0)
            continue;
        if (pending != m_pending.end())
            m_pending.erase(pending);
        settled.push_back(control);
    }
    if (status == kTvOK) {
        m_held = sent;
        m_lostTold = false;
        return;
    }
    if (status == kQSTErrControllerLost || status == kQSTErrNoController) {
        std::vector<std::uint8_t> lost = UnwrittenControls();
        lost.insert(lost.end(), settled.begin(), settled.end());
        std::sort(lost.begin(), lost.end());
        TellLost(std::move(lost));
        return;
    }
    if (const auto message = WriteFailureMessage(status, sent))
        Show(*message);
    // The controller kept what it held: the controls show it again, and the step is not done
    // (a refused change is forgotten; a refused undo or redo is still to do).
    std::vector<ControlRecord> held;
    for (std::uint8_t control : settled)
        held.push_back(m_held[control]);
    StoreAndShow(held);
    if (m_history.GetPosition() == move.position) {
        if (!move.forward) {
            (void)m_history.Redo();
        } else {
            (void)m_history.Undo();
            if (fresh)
                m_history.DropRedoSteps();
        }
    }
    m_modified = modifiedBefore || !m_history.IsClean();
    ShowTitle(m_modified);
}

// ---- Undo and redo ----

// While the controller is read for a comparison the model holds its settings, not the document's.
TvStatus QSTUtilityPatchDocument::Undo() {
    if (m_readingController)
        return kEditUnchanged;
    const QSTUtilityEditHistory::Step* step = m_history.Undo();
    return step != nullptr ? ApplyStep(*step, false) : kEditUnchanged;
}

TvStatus QSTUtilityPatchDocument::Redo() {
    if (m_readingController)
        return kEditUnchanged;
    const QSTUtilityEditHistory::Step* step = m_history.Redo();
    return step != nullptr ? ApplyStep(*step, true) : kEditUnchanged;
}

TvStatus QSTUtilityPatchDocument::ApplyStep(const QSTUtilityEditHistory::Step& step, bool forward) {
    if (step.kind == QSTUtilityEditHistory::Step::Kind::kEdit) {
        const ControlRecord record = forward ? step.recordAfter : step.recordBefore;
        m_settings.Store(record);
        if (m_view != nullptr)
            m_view->RefreshRow(record);
        const bool modifiedBefore = m_modified;
        ShowModified();
        if (!HasController())
            return kTvOK;
        return SendEdit(record, modifiedBefore, HistoryMove{m_history.GetPosition(), forward});
    }
    if (step.kind == QSTUtilityEditHistory::Step::Kind::kEdits) {
        const std::vector<ControlRecord>& records =
            forward ? step.recordsAfter : step.recordsBefore;
        StoreAndShow(records);
        const bool modifiedBefore = m_modified;
        ShowModified();
        if (!HasController())
            return kTvOK;
        std::vector<std::uint8_t> controls;
        for (const ControlRecord& record : records)
            controls.push_back(record.control);
        return SendControls(controls, modifiedBefore, HistoryMove{m_history.GetPosition(), forward},
                            false);
    }
    m_settings.Assign(forward ? step.settingsAfter : step.settingsBefore);
    RefreshAllRows();
    m_path = forward ? step.pathAfter : step.pathBefore;
    ShowModified();
    return HasController() ? SendSettings(m_settings.Snapshot()) : kTvOK;
}

// All 17 at once (undo and redo of a load): a refusal or a lost controller is told once, and
// the rows show what the controller kept.
TvStatus QSTUtilityPatchDocument::SendSettings(const ControllerSettings& settings) {
    const TvStatus status = Await(
        [this, &settings](IQSTUtilityDocumentDevice::Done done) {
            m_device->WriteAllControls(settings, std::move(done));
        },
        [this, settings](TvStatus written) {
            if (written == kTvOK) {
                m_held = settings;
                return;
            }
            if (written == kQSTErrControllerLost || written == kQSTErrNoController) {
                std::vector<std::uint8_t> all;
                for (std::uint8_t control = 0; control < kControllerSettingsCount; ++control)
                    all.push_back(control);
                TellLost(std::move(all));
                return;
            }
            if (const auto message = WriteFailureMessage(written, settings))
                Show(*message);
            m_settings.Assign(m_held);
            RefreshAllRows();
        });
    return status == kQSTErrNoController ? kTvOK : status;
}

// Back where the document was saved, loaded or started, it is clean again.
void QSTUtilityPatchDocument::ShowModified() {
    m_modified = !m_history.IsClean();
    ShowTitle(m_modified);
}

void QSTUtilityPatchDocument::RefreshAllRows() {
    if (m_view != nullptr)
        m_settings.RefreshRows([this](const ControlRecord& record) { m_view->RefreshRow(record); });
}

// ---- Messages ----

QSTUtilityDocumentMessage QSTUtilityPatchDocument::LoadFailureMessage(TvStatus status,
                                                                      const TvStringEx& path) {
    if (status == kTvFileErrNotFound)
        return Message(kNoFile, status);
    if (status == kQSTErrNotAPatch || status == kQSTErrPatchTruncated)
        return Message(kBadPatch, status);
    return Message(kOpenFailed, status, {}, QSTUtilityFileFailureCause(status, path));
}

std::optional<QSTUtilityDocumentMessage>
QSTUtilityPatchDocument::WriteFailureMessage(TvStatus status, const ControllerSettings& sent) {
    if (status == kQSTErrWriteRefused)
        return Message(kWriteRefused, status);
    if (status == kQSTErrRecordNotSendable)
        return Message(kNotSendable, status, UnsendableControls(sent));
    return std::nullopt;
}

void QSTUtilityPatchDocument::Show(const QSTUtilityDocumentMessage& message) {
    if (m_view != nullptr)
        m_view->ShowDocumentMessage(message);
}
