#include "app/QSTUtilityPatchFile.h"

#include <algorithm>
#include <vector>

#include "app/IQSTUtilityPatchDevice.h"
#include "app/IQSTUtilityPatchView.h"
#include "app/QSTUtilityAppShell.h"
#include "device/ControllerModel.h"
#include "support/TvFile.h"
#include "support/TvFileStatus.h"
#include "support/TvFileSystem.h"
#include "support/TvVersion.h"

namespace {

void PutBigEndian(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

void PutLittleEndian(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t GetBigEndian(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
           at[3];
}

TvStatus WriteAtomically(const TvStringEx& path, const void* bytes, std::size_t size) {
    return TvFileSystem::Get().WriteFileAtomically(path, bytes, size);
}

} // namespace

QSTUtilityPatchFile::QSTUtilityPatchFile(QSTUtilityAppShell& shell, IQSTUtilityPatchView& view,
                                         IQSTUtilityPatchDevice* device)
    : m_shell(shell), m_view(view), m_device(device), m_write(&WriteAtomically),
      m_programVersion(ProgramVersion()) {}

std::uint32_t QSTUtilityPatchFile::ProgramVersion() {
    // Product version a.b.c.d packs as major a, the two digits of b, and c as the build, so
    // 1.3.0.0 reads "1.03".
    constexpr unsigned kMinor = QST_VERSION_MINOR;
    return PackVersion(QST_VERSION_MAJOR, kMinor / 10, kMinor % 10, QST_VERSION_SUB, 0);
}

QSTUtilityPatchFile::Image QSTUtilityPatchFile::BuildImage(const ControllerSettings& settings,
                                                           std::uint32_t identity,
                                                           std::uint32_t deviceVersion,
                                                           std::uint32_t programVersion) {
    Image image{};
    PutBigEndian(&image[0], kMagic);
    PutBigEndian(&image[kIdentityOffset], identity);
    PutBigEndian(&image[kDeviceVersionOffset], deviceVersion);
    PutLittleEndian(&image[kProgramVersionOffset], programVersion);
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i) {
        const auto bytes = RecordToBytes(settings[i]);
        std::copy(bytes.begin(), bytes.end(), &image[kRecordsOffset + i * kControlRecordSize]);
    }
    return image;
}

TvStatus QSTUtilityPatchFile::SavePatch() {
    const TvStringEx path = m_shell.GetCurrentPatchPath();
    if (path.IsEmpty()) {
        ShowError(kEntrySaveFailed, kSaveFailedText);
        return kTvErrBadArgument;
    }
    const ControllerSettings snapshot = m_shell.Settings().Snapshot();
    std::uint32_t identity = kNoDeviceIdentity;
    std::uint32_t version = 0;
    DeviceIdentity(identity, version);
    const TvStatus status =
        WritePatch(path, BuildImage(snapshot, identity, version, m_programVersion));
    if (TvFailed(status)) {
        ShowError(kEntrySaveFailed, kSaveFailedText);
        return status;
    }
    FinishDocument(path);
    return kTvOK;
}

void QSTUtilityPatchFile::DeviceIdentity(std::uint32_t& identity, std::uint32_t& version) {
    _TvMIDI_DEVICE record;
    if (m_device != nullptr && m_device->GetSelectedDevice(record)) {
        identity = record.identity;
        version = record.version;
    }
}

// An existing target must be a regular file that may be written, as when it is opened for
// writing in place; the bytes after its first 218 are kept.
TvStatus QSTUtilityPatchFile::ReadExistingTail(const TvStringEx& path,
                                               std::vector<std::uint8_t>& tail) {
    TvFile file(path);
    TvStatus status = file.Open(false, 0, false, false);
    if (status == kTvFileErrNotFound)
        return kTvOK;
    if (TvFailed(status))
        return status;
    std::uint64_t size = 0;
    status = file.GetSize(size);
    if (TvFailed(status) || size <= kPatchSize)
        return status;
    if (size > kMaxExistingFileSize)
        return kTvFileErrOutOfMemory;
    status = file.Seek(kPatchSize, kTvSeekBegin);
    if (TvFailed(status))
        return status;
    tail.resize(static_cast<std::size_t>(size - kPatchSize));
    if (file.Read(tail.data(), tail.size()) != tail.size())
        return TvFailed(file.GetLastStatus()) ? file.GetLastStatus() : kTvFileErrReadFault;
    return kTvOK;
}

// The new file is complete on disk before it replaces the old one, so a full disk, a failed
// write or a crash leaves the old file as it was.
TvStatus QSTUtilityPatchFile::WritePatch(const TvStringEx& path, const Image& image) {
    std::vector<std::uint8_t> tail;
    const TvStatus status = ReadExistingTail(path, tail);
    if (TvFailed(status))
        return status;
    std::vector<std::uint8_t> bytes(image.begin(), image.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return m_write(path, bytes.data(), bytes.size());
}

TvStatus QSTUtilityPatchFile::LoadPatch(const TvStringEx& path) {
    if (!TvFileSystem::Get().IsFile(path)) {
        ShowError(kEntryNoFile, kNoFileText);
        return kTvFileErrNotFound;
    }
    const TvStatus status = ReadRecords(path);
    if (TvFailed(status))
        return status;
    if (m_device != nullptr)
        m_device->SendAllControls(m_shell.Settings().Snapshot());
    FinishDocument(path);
    return kTvOK;
}

// A short file is read as far as it goes: a record cut off keeps the buffer's earlier bytes
// (zero before the first record), and the loop still runs 17 times.
TvStatus QSTUtilityPatchFile::ReadRecords(const TvStringEx& path) {
    // Only a regular file is opened, so a pipe or a device can neither block nor feed the loader.
    TvFile file(path);
    const TvStatus status = file.Open(true, 0, false, false);
    if (TvFailed(status)) {
        ShowError(kEntryOpenFailed, kOpenFailedText);
        return status;
    }
    std::uint8_t magic[4] = {};
    file.Read(magic, sizeof magic);
    if (GetBigEndian(magic) != kMagic) {
        ShowError(kEntryBadPatch, kBadPatchText);
        return kTvErrBadArgument;
    }
    // A file that ends before the records has nothing more to read, as at its end.
    const bool hasRecords = TvSucceeded(file.Seek(kRecordsOffset, kTvSeekBegin));
    std::uint8_t buffer[kControlRecordSize] = {};
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i) {
        if (hasRecords)
            file.Read(buffer, sizeof buffer);
        const ControlRecord record = RecordFromBytes(buffer);
        m_shell.Settings().Store(record);
        m_view.RefreshRow(record);
    }
    file.Close();
    return kTvOK;
}

void QSTUtilityPatchFile::FinishDocument(const TvStringEx& path) {
    m_shell.SetCurrentPatchPath(path);
    m_shell.SetModified(false);
    m_view.UpdateTitle(false);
    m_view.AddRecentPatch(path);
}

void QSTUtilityPatchFile::ShowError(std::uint32_t entry, const char* defaultText) {
    m_view.ShowPatchError(kGroupDialogs, entry, defaultText);
}
