#pragma once
// The editor's one document: the controller settings (held in the settings model, mirrored on
// the controller) with its patch path, modified flag, window title and recent-files list, and
// the operations that save it to and load it from ".qst" files and send edits. Messages go to
// the view once per operation; the statuses say the same to callers without a view.
// User-interface thread only.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/IQSTUtilityDocumentView.h"
#include "app/QSTUtilityTexts.h"
#include "device/ControllerSettingsModel.h"
#include "device/IQSTUtilityDocumentDevice.h"
#include "device/QSTPatch.h"
#include "support/TvArray.h"
#include "support/TvFourCC.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class TvPrefStorage;

class QSTUtilityPatchDocument {
public:
    static constexpr std::size_t kMaxRecentPatches = 10;
    static constexpr std::uint32_t kMaxTitleCharacters = 1024;
    // ApplyEdit: the control already held the record; nothing was sent.
    static constexpr TvStatus kEditUnchanged = 1;

    // The messages, group 'DIAL' (texts in app/QSTUtilityTexts.h).
    static constexpr std::uint32_t kGroupDialogs = TvFourCC("DIAL");
    static constexpr std::uint32_t kEntrySaveFailed = TvFourCC("SAVe");
    static constexpr std::uint32_t kEntryNoFile = TvFourCC("NOFL");
    static constexpr std::uint32_t kEntryOpenFailed = TvFourCC("OPNe");
    static constexpr std::uint32_t kEntryBadPatch = TvFourCC("BADP");
    static constexpr std::uint32_t kEntryWriteRefused = TvFourCC("WRTe");
    static constexpr std::uint32_t kEntryPatchNotSendable = TvFourCC("BADV");
    static constexpr std::uint32_t kEntryNotSendable = TvFourCC("UNSV");
    static constexpr const char* kSaveFailedText = QSTText("DIAL", "SAVe").text;
    static constexpr const char* kNoFileText = QSTText("DIAL", "NOFL").text;
    static constexpr const char* kOpenFailedText = QSTText("DIAL", "OPNe").text;
    static constexpr const char* kBadPatchText = QSTText("DIAL", "BADP").text;
    static constexpr const char* kWriteRefusedText = QSTText("DIAL", "WRTe").text;
    static constexpr const char* kPatchNotSendableText = QSTText("DIAL", "BADV").text;
    static constexpr const char* kNotSendableText = QSTText("DIAL", "UNSV").text;

    // The model must outlive the document.
    explicit QSTUtilityPatchDocument(ControllerSettingsModel& settings);
    QSTUtilityPatchDocument(const QSTUtilityPatchDocument&) = delete;
    QSTUtilityPatchDocument& operator=(const QSTUtilityPatchDocument&) = delete;

    // Either may be null: nothing is shown, no controller is asked. Both must outlive their use.
    void SetView(IQSTUtilityDocumentView* view) { m_view = view; }
    void SetDevice(IQSTUtilityDocumentDevice* device) { m_device = device; }

    // Empty while the document is untitled.
    const TvStringEx& GetPath() const { return m_path; }
    void SetPath(const TvStringEx& path) { m_path = path; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    // "Tavrin QST Control - <file name or Untitled.qst>" with "*" when modifiedMark is set.
    TvStringEx Title(bool modifiedMark) const;
    void ShowTitle(bool modifiedMark);
    // The text after the last '/', or the whole path when it has none or ends with one.
    static TvStringEx FileNamePart(const TvStringEx& path);

    // Most recent first, at most ten.
    const TvArray<TvStringEx>& GetRecentPatches() const { return m_recent; }
    // Moves path to the front (exact text comparison), dropping the eleventh entry.
    void AddRecentPatch(const TvStringEx& path);
    // Replaces the list (start-up): empty entries are skipped, the first ten kept.
    void SetRecentPatches(const TvArray<TvStringEx>& paths);
    // The list from the settings file (start-up), and back into it (shutdown).
    void ReadRecentPatches(TvPrefStorage& store);
    bool WriteRecentPatches(TvPrefStorage& store) const;

    // New: untitled and modified, with the settings as they are.
    void MakeUntitled();
    // A controller was attached while the program runs: untitled, the modified flag kept.
    void OnControllerAttached();

    // Writes the settings to the current path. On success the document is clean, the title
    // updated and the path first in the recent list; on failure 'SAVe' is shown with its cause
    // (a full disk, no permission, no such folder, ...) and nothing else changes.
    [[nodiscard]] TvStatus SavePatch();
    // Reads the file into the settings, refreshes the rows, sends the bulk write and makes path
    // the current, clean document. A missing, unreadable, foreign or short file, or one with
    // values the controller cannot take (its controls are named), is refused: its message is
    // shown and nothing changes or is sent. A refused bulk write is shown once ('WRTe') and
    // returned, with the file loaded. Without a controller it loads and returns 0.
    [[nodiscard]] TvStatus LoadPatch(const TvStringEx& path);
    // An edit from a row: stores the record and, when that changed the control, marks the
    // document modified and sends it. kEditUnchanged when it changed nothing; 0 when sent and
    // taken, or stored without a controller; a refusal is shown once and returned; a lost
    // controller is returned without a message (the editor notices it when it next asks).
    [[nodiscard]] TvStatus ApplyEdit(const ControlRecord& record,
                                     const RowRefreshHook& refreshRow = {});

    // The message of a failed QSTPatch::Read of path, with its cause when the system told one.
    static QSTUtilityDocumentMessage LoadFailureMessage(TvStatus status, const TvStringEx& path);
    // The message of a failed write of these settings, or nothing for a status the editor
    // does not show (no controller, a controller gone).
    static std::optional<QSTUtilityDocumentMessage>
    WriteFailureMessage(TvStatus status, const ControllerSettings& sent);

    // Tests inject write failures; the default writes a temporary file and renames it.
    void SetWriteFunction(QSTPatch::WriteFunction write) { m_write = std::move(write); }
    void SetProgramVersion(std::uint32_t version) { m_programVersion = version; }

private:
    void Show(const QSTUtilityDocumentMessage& message);
    void ReportWrite(TvStatus status, const ControllerSettings& sent);
    void FinishDocument(const TvStringEx& path);

    ControllerSettingsModel& m_settings;
    IQSTUtilityDocumentView* m_view = nullptr;
    IQSTUtilityDocumentDevice* m_device = nullptr;
    TvStringEx m_path;
    bool m_modified = false;
    TvArray<TvStringEx> m_recent{8};
    QSTPatch::WriteFunction m_write;
    std::uint32_t m_programVersion;
};
