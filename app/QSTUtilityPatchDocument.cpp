#include "app/QSTUtilityPatchDocument.h"

#include "app/QSTUtilityFileMessages.h"
#include "app/QSTUtilityPatchBackups.h"
#include "app/QSTUtilitySettingKeys.h"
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

void QSTUtilityPatchDocument::MakeUntitled() {
    m_path.Empty();
    m_modified = true;
    ShowTitle(true);
}

void QSTUtilityPatchDocument::OnControllerAttached() {
    m_path.Empty();
    m_history.Clear();
    ShowTitle(true);
}

// ---- Saving and loading ----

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

TvStatus QSTUtilityPatchDocument::LoadPatch(const TvStringEx& path) {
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
    if (!KeepBackup())
        return kTvErrCancelled;
    const ControllerSettings before = m_settings.Snapshot();
    for (const ControlRecord& record : contents.records) {
        m_settings.Store(record);
        if (m_view != nullptr)
            m_view->RefreshRow(record);
    }
    const ControllerSettings sent = m_settings.Snapshot();
    const TvStatus write =
        m_device != nullptr ? m_device->SendAllControls(sent) : kQSTErrNoController;
    const TvStringEx pathBefore = m_path;
    m_path = path;
    FinishDocument(path);
    ReportWrite(write, sent);
    const TvStatus check = write == kTvOK ? CheckReadBack(sent) : kTvOK;
    m_history.Add(QSTUtilityEditHistory::Load(before, m_settings.Snapshot(), pathBefore, path));
    m_history.MarkClean();
    if (TvFailed(check))
        return check;
    return write == kQSTErrNoController ? kTvOK : write;
}

// The settings a patch is about to replace exist only on the controller: they are read from it
// (the model may not hold them yet, at start-up with a patch to open) and written as a backup.
bool QSTUtilityPatchDocument::KeepBackup() {
    m_lastBackup.Empty();
    if (m_backups == nullptr || !HasController())
        return true;
    TvStatus status = m_device->ReadSettings();
    TvStringEx cause = QSTGetText(QSTText("DIAL", "BKNA"));
    if (TvSucceeded(status)) {
        const _TvMIDI_DEVICE device = ConnectedDevice();
        status = m_backups->Keep(QSTPatch::Build(m_settings.Snapshot(), device.identity,
                                                 device.version, m_programVersion),
                                 m_lastBackup);
        if (TvSucceeded(status))
            return true;
        cause = QSTUtilityFileFailureCause(status, m_backups->GetFolder());
    }
    const QSTUtilityDocumentMessage problem = Message(kBackupFailed, status, {}, cause);
    return m_view != nullptr &&
           m_view->AskToGoOn(problem, kLoadWithoutBackup.entry, kLoadWithoutBackup.text);
}

// The controller stores what it took in its own way; what it holds now is what the rows show.
TvStatus QSTUtilityPatchDocument::CheckReadBack(const ControllerSettings& sent) {
    if (m_backups == nullptr || !HasController())
        return kTvOK;
    if (TvFailed(m_device->ReadSettings())) {
        Show(Message(kReadBackMissing, kQSTErrReadBackMissing));
        return kQSTErrReadBackMissing;
    }
    const ControllerSettings held = m_settings.Snapshot();
    std::vector<std::uint8_t> differing;
    for (std::size_t slot = 0; slot < kControllerSettingsCount; ++slot)
        if (!RecordsEqual(held[slot], sent[slot]))
            differing.push_back(static_cast<std::uint8_t>(slot));
    if (differing.empty())
        return kTvOK;
    RefreshAllRows();
    m_modified = true;
    ShowTitle(true);
    Show(Message(kReadBackDiffers, kQSTErrReadBackDiffers, differing));
    return kQSTErrReadBackDiffers;
}

TvStatus QSTUtilityPatchDocument::ApplyEdit(const ControlRecord& record,
                                            const RowRefreshHook& refreshRow) {
    const ControlRecord before = m_settings.Record(record.control);
    if (!m_settings.Store(record, refreshRow))
        return kEditUnchanged;
    m_history.Add(QSTUtilityEditHistory::Edit(before, record));
    m_modified = true;
    ShowTitle(true);
    if (m_device == nullptr)
        return kTvOK;
    const TvStatus write = m_device->SendControl(record);
    ControllerSettings sent = m_settings.Snapshot();
    sent[record.control] = record;
    ReportWrite(write, sent);
    return write == kQSTErrNoController ? kTvOK : write;
}

void QSTUtilityPatchDocument::FinishDocument(const TvStringEx& path) {
    m_modified = false;
    m_history.MarkClean();
    ShowTitle(false);
    AddRecentPatch(path);
}

// ---- Undo and redo ----

TvStatus QSTUtilityPatchDocument::Undo() {
    const QSTUtilityEditHistory::Step* step = m_history.Undo();
    return step != nullptr ? ApplyStep(*step, false) : kEditUnchanged;
}

TvStatus QSTUtilityPatchDocument::Redo() {
    const QSTUtilityEditHistory::Step* step = m_history.Redo();
    return step != nullptr ? ApplyStep(*step, true) : kEditUnchanged;
}

TvStatus QSTUtilityPatchDocument::ApplyStep(const QSTUtilityEditHistory::Step& step, bool forward) {
    TvStatus write = kQSTErrNoController;
    ControllerSettings sent;
    if (step.kind == QSTUtilityEditHistory::Step::Kind::kEdit) {
        const ControlRecord& record = forward ? step.recordAfter : step.recordBefore;
        m_settings.Store(record);
        if (m_view != nullptr)
            m_view->RefreshRow(record);
        sent = m_settings.Snapshot();
        if (m_device != nullptr)
            write = m_device->SendControl(record);
    } else {
        m_settings.Assign(forward ? step.settingsAfter : step.settingsBefore);
        RefreshAllRows();
        m_path = forward ? step.pathAfter : step.pathBefore;
        sent = m_settings.Snapshot();
        if (m_device != nullptr)
            write = m_device->SendAllControls(sent);
    }
    // Back where the document was saved or loaded, it is clean again; an untitled document
    // is in no file.
    m_modified = !m_history.IsClean() || m_path.IsEmpty();
    ShowTitle(m_modified);
    ReportWrite(write, sent);
    return write == kQSTErrNoController ? kTvOK : write;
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

void QSTUtilityPatchDocument::ReportWrite(TvStatus status, const ControllerSettings& sent) {
    if (const auto message = WriteFailureMessage(status, sent))
        Show(*message);
}

void QSTUtilityPatchDocument::Show(const QSTUtilityDocumentMessage& message) {
    if (m_view != nullptr)
        m_view->ShowDocumentMessage(message);
}
