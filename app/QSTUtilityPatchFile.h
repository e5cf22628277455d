#pragma once
// The ".qst" patch file: a whole ControllerSettings in 218 bytes, saved from and loaded into the
// application shell's document. A load is shown in the rows and sent to the controller; every
// failure is shown to the user and leaves the document as it was.
//
// Layout: "QSTP"; identity and firmware version of the controller connected at saving time
// (big-endian; FFFFFFFF and 0 without one); the program's packed version (little-endian);
// 32 zero bytes; the 17 records in index order, 10 bytes each.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "device/ControlRecord.h"
#include "support/TvFourCC.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class IQSTUtilityPatchDevice;
class IQSTUtilityPatchView;
class QSTUtilityAppShell;

class QSTUtilityPatchFile {
public:
    static constexpr std::size_t kPatchSize = 218;
    static constexpr std::uint32_t kMagic = TvFourCC("QSTP");
    static constexpr std::size_t kIdentityOffset = 4;
    static constexpr std::size_t kDeviceVersionOffset = 8;
    static constexpr std::size_t kProgramVersionOffset = 12;
    static constexpr std::size_t kRecordsOffset = 48;
    // A save replaces the whole file, so the bytes a longer file has after the first 218 are
    // read in first; a target far larger than any patch is refused instead.
    static constexpr std::size_t kMaxExistingFileSize = 16u << 20;

    static constexpr std::uint32_t kGroupDialogs = TvFourCC("DIAL");
    static constexpr std::uint32_t kEntrySaveFailed = TvFourCC("SAVe");
    static constexpr std::uint32_t kEntryNoFile = TvFourCC("NOFL");
    static constexpr std::uint32_t kEntryOpenFailed = TvFourCC("OPNe");
    static constexpr std::uint32_t kEntryBadPatch = TvFourCC("BADP");
    static constexpr const char* kSaveFailedText = "There was an error saving the patch file.";
    static constexpr const char* kNoFileText =
        "The path file you are attempting to open does not exist.";
    static constexpr const char* kOpenFailedText = "There was an error opening the patch file.";
    static constexpr const char* kBadPatchText =
        "The file you are attempting to open does not appear to be a valid patch.";

    using Image = std::array<std::uint8_t, kPatchSize>;
    // Replaces a file by new contents so that a failure leaves the old file whole.
    using WriteFunction =
        std::function<TvStatus(const TvStringEx& path, const void* bytes, std::size_t size)>;

    // The device may be null (no connection at all). All three must outlive this object.
    QSTUtilityPatchFile(QSTUtilityAppShell& shell, IQSTUtilityPatchView& view,
                        IQSTUtilityPatchDevice* device);

    // Writes the settings to the shell's current patch path. On success the document is clean,
    // the title updated and the path first in the recent list; on failure 'SAVe' is shown and
    // nothing else changes.
    [[nodiscard]] TvStatus SavePatch();
    // Reads the file into the settings, refreshes the rows, sends the bulk write and makes path
    // the current, clean document. On failure its message is shown and nothing changes.
    [[nodiscard]] TvStatus LoadPatch(const TvStringEx& path);

    // The file's bytes for these settings.
    static Image BuildImage(const ControllerSettings& settings, std::uint32_t identity,
                            std::uint32_t deviceVersion, std::uint32_t programVersion);
    // The packed version of this build of the program.
    static std::uint32_t ProgramVersion();

    // Tests inject write failures; the default writes a temporary file beside the target and
    // renames it over the target.
    void SetWriteFunction(WriteFunction write) { m_write = std::move(write); }
    void SetProgramVersion(std::uint32_t version) { m_programVersion = version; }

private:
    void ShowError(std::uint32_t entry, const char* defaultText);
    void DeviceIdentity(std::uint32_t& identity, std::uint32_t& version);
    static TvStatus ReadExistingTail(const TvStringEx& path, std::vector<std::uint8_t>& tail);
    TvStatus WritePatch(const TvStringEx& path, const Image& image);
    TvStatus ReadRecords(const TvStringEx& path);
    void FinishDocument(const TvStringEx& path);

    QSTUtilityAppShell& m_shell;
    IQSTUtilityPatchView& m_view;
    IQSTUtilityPatchDevice* m_device;
    WriteFunction m_write;
    std::uint32_t m_programVersion;
};
