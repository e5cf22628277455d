#include "app/QSTUtilityPatchDocument.h"

#include "app/QSTUtilityFileMessages.h"
#include "app/QSTUtilitySettingKeys.h"
#include "device/ControllerModel.h"
#include "device/QSTDeviceStatus.h"
#include "device/QSTSysEx.h"
#include "support/TvFileStatus.h"

namespace {

QSTUtilityDocumentMessage Message(std::uint32_t entry, const char* text, TvStatus status,
                                  std::vector<std::uint8_t> controls = {},
                                  TvStringEx cause = TvStringEx()) {
    return {QSTUtilityPatchDocument::kGroupDialogs,
            entry,
            text,
            status,
            std::move(controls),
            std::move(cause)};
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
    title.Append(m_path.IsEmpty() ? QSTGetText(QSTText("APP_", "UNTI")) : FileNamePart(m_path));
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
    ShowTitle(true);
}

// ---- Saving and loading ----

TvStatus QSTUtilityPatchDocument::SavePatch() {
    _TvMIDI_DEVICE device;
    if (m_device == nullptr || !m_device->GetSelectedDevice(device)) {
        device.identity = kNoDeviceIdentity;
        device.version = 0;
    }
    const QSTPatch::Image image =
        QSTPatch::Build(m_settings.Snapshot(), device.identity, device.version, m_programVersion);
    const TvStatus status = QSTPatch::Write(m_path, image, m_write);
    if (TvFailed(status)) {
        Show(Message(kEntrySaveFailed, kSaveFailedText, status, {},
                     QSTUtilityFileFailureCause(status, m_path)));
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
        Show(Message(kEntryPatchNotSendable, kPatchNotSendableText, kQSTErrRecordNotSendable, bad));
        return kQSTErrRecordNotSendable;
    }
    for (const ControlRecord& record : contents.records) {
        m_settings.Store(record);
        if (m_view != nullptr)
            m_view->RefreshRow(record);
    }
    const ControllerSettings sent = m_settings.Snapshot();
    const TvStatus write =
        m_device != nullptr ? m_device->SendAllControls(sent) : kQSTErrNoController;
    m_path = path;
    FinishDocument(path);
    ReportWrite(write, sent);
    return write == kQSTErrNoController ? kTvOK : write;
}

TvStatus QSTUtilityPatchDocument::ApplyEdit(const ControlRecord& record,
                                            const RowRefreshHook& refreshRow) {
    if (!m_settings.Store(record, refreshRow))
        return kEditUnchanged;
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
    ShowTitle(false);
    AddRecentPatch(path);
}

// ---- Messages ----

QSTUtilityDocumentMessage QSTUtilityPatchDocument::LoadFailureMessage(TvStatus status,
                                                                      const TvStringEx& path) {
    if (status == kTvFileErrNotFound)
        return Message(kEntryNoFile, kNoFileText, status);
    if (status == kQSTErrNotAPatch || status == kQSTErrPatchTruncated)
        return Message(kEntryBadPatch, kBadPatchText, status);
    return Message(kEntryOpenFailed, kOpenFailedText, status, {},
                   QSTUtilityFileFailureCause(status, path));
}

std::optional<QSTUtilityDocumentMessage>
QSTUtilityPatchDocument::WriteFailureMessage(TvStatus status, const ControllerSettings& sent) {
    if (status == kQSTErrWriteRefused)
        return Message(kEntryWriteRefused, kWriteRefusedText, status);
    if (status == kQSTErrRecordNotSendable)
        return Message(kEntryNotSendable, kNotSendableText, status, UnsendableControls(sent));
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
