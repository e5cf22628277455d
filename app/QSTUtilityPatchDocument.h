#pragma once
// The editor's one document: the controller settings (held in the settings model, mirrored on
// the controller) with its patch path, modified flag, window title and recent-files list, and
// the operations that save it to and load it from ".qst" files and send edits, with undo and
// redo of edits and loads. A load can be made safe: the controller's settings are kept as a
// backup patch before it replaces them and read back after. Messages go to the view once per
// operation; the statuses say the same to callers without a view.
//
// The controller answers through callbacks of the device (IQSTUtilityDocumentDevice): an edit is
// shown and stored at once and its write goes on without the caller; a load goes through its
// steps (backup, send, read back) as the controller answers each. With a device that answers in
// its caller's thread (tools) everything is done when the call returns, and the status says
// how it ended. User-interface thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "app/IQSTUtilityDocumentView.h"
#include "app/QSTUtilityEditHistory.h"
#include "app/QSTUtilityTexts.h"
#include "device/ControllerSettingsModel.h"
#include "device/IQSTUtilityDocumentDevice.h"
#include "device/QSTPatch.h"
#include "support/TvArray.h"
#include "support/TvFourCC.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class QSTUtilityPatchBackups;
class TvPrefStorage;

class QSTUtilityPatchDocument {
public:
    static constexpr std::size_t kMaxRecentPatches = 10;
    static constexpr std::uint32_t kMaxTitleCharacters = 1024;
    // ApplyEdit: the control already held the record; nothing was sent.
    static constexpr TvStatus kEditUnchanged = 1;
    // The controller has not answered yet: the outcome is shown when it does.
    static constexpr TvStatus kPending = 3;

    // What a load is waiting for, for the window to show.
    enum class Activity : std::uint8_t { kIdle, kKeepingBackup, kSendingPatch, kReadingBack };

    // The messages, group 'DIAL' (their codes and English texts in app/QSTUtilityTexts.h).
    static constexpr std::uint32_t kGroupDialogs = TvFourCC("DIAL");
    static constexpr QSTUtilityText kSaveFailed = QSTText("DIAL", "SAVe");
    static constexpr QSTUtilityText kNoFile = QSTText("DIAL", "NOFL");
    static constexpr QSTUtilityText kOpenFailed = QSTText("DIAL", "OPNe");
    static constexpr QSTUtilityText kBadPatch = QSTText("DIAL", "BADP");
    static constexpr QSTUtilityText kWriteRefused = QSTText("DIAL", "WRTe");
    static constexpr QSTUtilityText kPatchNotSendable = QSTText("DIAL", "BADV");
    static constexpr QSTUtilityText kNotSendable = QSTText("DIAL", "UNSV");
    static constexpr QSTUtilityText kBackupFailed = QSTText("DIAL", "BKUe");
    static constexpr QSTUtilityText kLoadWithoutBackup = QSTText("DIAL", "BKUq");
    static constexpr QSTUtilityText kReadBackDiffers = QSTText("DIAL", "RBCK");
    static constexpr QSTUtilityText kReadBackMissing = QSTText("DIAL", "RBNA");
    static constexpr QSTUtilityText kControllerLost = QSTText("DIAL", "LOST");
    static constexpr QSTUtilityText kPatchRefused = QSTText("DIAL", "PTRf");
    static constexpr QSTUtilityText kPatchLost = QSTText("DIAL", "PTLs");
    // A paste the target control cannot send (the target's name follows).
    static constexpr QSTUtilityText kPasteSwitchOnPedal = QSTText("DIAL", "PSsp");
    static constexpr QSTUtilityText kPastePedalOnSwitch = QSTText("DIAL", "PSps");

    // The model must outlive the document.
    explicit QSTUtilityPatchDocument(ControllerSettingsModel& settings);
    ~QSTUtilityPatchDocument();
    QSTUtilityPatchDocument(const QSTUtilityPatchDocument&) = delete;
    QSTUtilityPatchDocument& operator=(const QSTUtilityPatchDocument&) = delete;

    // Either may be null: nothing is shown, no controller is asked. Both must outlive their use.
    void SetView(IQSTUtilityDocumentView* view) { m_view = view; }
    // What the model holds now is taken as what the controller holds.
    void SetDevice(IQSTUtilityDocumentDevice* device);
    // Makes loads safe: with a controller connected, its settings are read and kept in backups
    // before a patch replaces them, and read back and compared after. Null (tools, tests):
    // neither. Must outlive its use.
    void SetBackups(QSTUtilityPatchBackups* backups) { m_backups = backups; }
    // Runs work away from the user-interface thread and its outcome back on it (the backup's
    // write waits for the disk to sync it). None (tools, tests): the work runs in the call.
    using BackgroundRunner =
        std::function<void(std::function<TvStatus()> work, std::function<void(TvStatus)> done)>;
    void SetBackgroundRunner(BackgroundRunner runner) { m_runInBackground = std::move(runner); }

    // Empty while the document is untitled.
    const TvStringEx& GetPath() const { return m_path; }
    void SetPath(const TvStringEx& path) { m_path = path; }
    // The title's mark: the user changed something that no file holds (an accepted edit, an undo
    // or redo away from the saved state, a load the controller stored otherwise). Reading the
    // controller, a start file or New sets nothing.
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    // Edits made since the last save or load (or since start-up) that are not undone. Undoing
    // back to a saved or loaded state clears the modified flag again.
    bool HasUnsavedEdits() const { return !m_history.IsClean(); }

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

    // New: untitled and clean, with the settings as they are.
    void MakeUntitled();
    // A controller was attached while the program runs: untitled and clean (it shows the
    // controller's own settings), the steps of the previous controller's settings forgotten.
    void OnControllerAttached();
    // The controller's dump is in the model (settings-received event): it is what the controller
    // holds, and the edits still on their way to it are put back over it, so the rows keep
    // showing them.
    void OnSettingsReceived();

    // A load is under way (its steps wait for the controller), or the controller's settings are
    // being read for a comparison: the rows take no edits meanwhile.
    bool IsLoading() const { return m_load != nullptr || m_readingController; }
    bool IsReadingController() const { return m_readingController; }
    Activity GetActivity() const { return m_activity; }
    // Edits not yet confirmed by the controller (sent or waiting), in control order.
    std::vector<std::uint8_t> UnwrittenControls() const;
    // Runs each time a load or a read of the controller ends, however it ended.
    void SetLoadFinishedHandler(std::function<void(TvStatus)> handler) {
        m_loadFinished = std::move(handler);
    }

    // The connected controller's record; identity 0xFFFFFFFF and version 0 without one.
    _TvMIDI_DEVICE GetConnectedDevice() const { return ConnectedDevice(); }

    bool CanUndo() const { return m_history.CanUndo(); }
    bool CanRedo() const { return m_history.CanRedo(); }
    // Takes the last edit or load back (or does it again): its records are stored, their rows
    // refreshed and they are sent to the controller (a load's patch path comes back too).
    // kEditUnchanged when there is nothing to undo or redo; a refused write is shown once and
    // returned.
    [[nodiscard]] TvStatus Undo();
    [[nodiscard]] TvStatus Redo();
    // The backup the last safe load kept, or empty.
    const TvStringEx& GetLastBackup() const { return m_lastBackup; }
    // Where safe loads keep their backups; null when loads are not made safe.
    QSTUtilityPatchBackups* GetBackups() const { return m_backups; }

    // ---- The document beside the controller ----
    // What the controller holds now, read from it while the document stays as it is (the dump
    // lands in the model, which then gets the document back). done(status, document,
    // controller) runs when the controller answered (0) or did not (negative; controller is
    // then the document). kQSTErrNoController without one, kQSTErrLoadUnderWay while a load or
    // read waits (done does not run then).
    using ControllerRead = std::function<void(TvStatus status, const ControllerSettings& document,
                                              const ControllerSettings& controller)>;
    [[nodiscard]] TvStatus ReadController(ControllerRead done);
    // Writes these controls as the document holds them, one write each, as edits are written
    // (a refusal is told and the control shows what the controller kept); the document does
    // not change.
    void SendControls(const std::vector<std::uint8_t>& controls);
    // The document takes the controller's records of these controls without writing anything:
    // one step to undo (which writes the document's back), and modified when anything changed.
    void TakeControllerRecords(const ControllerSettings& controller,
                               const std::vector<std::uint8_t>& controls);

    // Writes the settings to the current path. On success the document is clean, the title
    // updated and the path first in the recent list; on failure 'SAVe' is shown with its cause
    // (a full disk, no permission, no such folder, ...) and nothing else changes.
    [[nodiscard]] TvStatus SavePatch();
    // Reads the file into the settings, refreshes the rows, sends the bulk write and makes path
    // the current, clean document. A missing, unreadable, foreign or short file, or one with
    // values the controller cannot take (its controls are named), is refused: its message is
    // shown and nothing changes or is sent. A refused bulk write is shown once ('WRTe') and
    // returned, with the file loaded. Without a controller it loads and returns 0.
    // A safe load (SetBackups) first keeps the controller's settings as a backup; when that
    // fails the user is asked whether to go on (kTvErrCancelled when not). After the bulk write
    // it reads the settings back: the rows then show what the controller holds, and controls
    // that differ from the patch are named ('RBCK', kQSTErrReadBackDiffers; no answer: 'RBNA',
    // kQSTErrReadBackMissing). The load is one step to undo.
    // A bulk write the controller refuses, or that never reaches it, loads nothing: the rows, the
    // path and the modified flag stay as they were, and the user is told that the controller kept
    // its settings ('PTRf', 'PTLs'); the write's status is returned.
    // kPending when the controller has not answered yet; kQSTErrLoadUnderWay while another
    // load waits for it.
    // A restored backup (asUntitled) loads the same way but leaves the document untitled and
    // out of the recent list: a save then asks where, so no one's work ends up in the folder
    // whose oldest files are removed.
    [[nodiscard]] TvStatus LoadPatch(const TvStringEx& path, bool asUntitled = false);
    // An edit from a row: stores the record and, when that changed the control, marks the
    // document modified and sends it. kEditUnchanged when it changed nothing; 0 when sent and
    // taken, or stored without a controller; kPending while the write is on its way. A refusal
    // is shown once and the control goes back to what the controller holds, unless a newer edit
    // of it is on its way; a lost controller is told once, naming every edit it did not get.
    [[nodiscard]] TvStatus ApplyEdit(const ControlRecord& record,
                                     const RowRefreshHook& refreshRow = {});

    // Copy and paste of one control's settings. CopyControl keeps the record the control holds
    // now; PasteControl puts it on the target, adapted to it (device/ControlPaste.h), as an edit
    // of the target (stored, its row refreshed, one write, one step to undo). What the target
    // cannot send is refused with its message ('PSsp', 'PSps') and kQSTErrPasteRefused, and
    // nothing changes. kEditUnchanged when nothing was copied or the target holds it already;
    // kQSTErrLoadUnderWay while a load waits for the controller.
    void CopyControl(std::uint8_t control);
    // What the control holds now (a slot past 16: Unassigned).
    ControlRecord GetRecord(std::uint8_t control) const { return m_settings.Record(control); }
    bool HasCopiedControl() const { return m_copied.has_value(); }
    [[nodiscard]] TvStatus PasteControl(std::uint8_t target);
    // Gives every one of these controls the channel (0 to 15) and the port (0 to 4), whichever
    // is set, in one step to undo, written to the controller in one bulk write (it takes all or
    // none: a refusal shows its message once and the controls go back to what it holds).
    // kEditUnchanged when no control changes; kQSTErrLoadUnderWay while a load waits.
    [[nodiscard]] TvStatus SetChannelAndPort(std::span<const std::uint8_t> controls,
                                             std::optional<std::uint8_t> channel,
                                             std::optional<std::uint8_t> selector);

    // The message of a failed QSTPatch::Read of path, with its cause when the system told one.
    static QSTUtilityDocumentMessage LoadFailureMessage(TvStatus status, const TvStringEx& path);
    // The message of a failed write of these settings, or nothing for a status told in other
    // words (no controller, a controller gone).
    static std::optional<QSTUtilityDocumentMessage>
    WriteFailureMessage(TvStatus status, const ControllerSettings& sent);

    // A message of the document's kind, shown once in its view.
    void ShowMessage(const QSTUtilityDocumentMessage& message) { Show(message); }

    // Tests inject write failures; the default writes a temporary file and renames it.
    void SetWriteFunction(QSTPatch::WriteFunction write) { m_write = std::move(write); }
    void SetProgramVersion(std::uint32_t version) { m_programVersion = version; }

private:
    struct Load;
    // An undo or redo whose write is on its way: where the history stood after it, and which
    // way it went.
    struct HistoryMove {
        std::size_t position;
        bool forward;
    };

    void Show(const QSTUtilityDocumentMessage& message);
    void FinishDocument(const TvStringEx& path);
    bool HasController() const;
    _TvMIDI_DEVICE ConnectedDevice() const;
    // Runs the request and returns its status when the device answered at once, else kPending.
    static TvStatus Await(const std::function<void(IQSTUtilityDocumentDevice::Done)>& request,
                          const std::function<void(TvStatus)>& outcome);
    // The write of one edit, undo or redo.
    TvStatus SendEdit(const ControlRecord& record, bool modifiedBefore,
                      std::optional<HistoryMove> move = std::nullopt);
    void OnEditWritten(const ControlRecord& record, TvStatus status,
                       std::optional<HistoryMove> move);
    void RevertToHeld(std::uint8_t control, bool modifiedBefore);
    void TellLost(std::vector<std::uint8_t> controls);
    TvStatus SendSettings(const ControllerSettings& settings);
    // The bulk write of a change of many controls (or its undo or redo); fresh: the change
    // itself, which a refusal takes out of the history.
    TvStatus SendControls(const std::vector<std::uint8_t>& controls, bool modifiedBefore,
                          HistoryMove move, bool fresh);
    void OnControlsWritten(const ControllerSettings& sent,
                           const std::vector<std::uint8_t>& controls, TvStatus status,
                           bool modifiedBefore, HistoryMove move, bool fresh);
    void StoreAndShow(const std::vector<ControlRecord>& records);
    // The steps of a load.
    void KeepBackup();
    void OnBackupRead(TvStatus status);
    void OnBackupKept(TvStatus status, const TvStringEx& path);
    void AskToLoadWithoutBackup(TvStatus status, const TvStringEx& cause);
    void ApplyPatch();
    void OnPatchSent(TvStatus status);
    void OnReadBack(TvStatus status);
    void FinishLoad(TvStatus status);
    void OnControllerRead(const ControllerSettings& document, TvStatus status,
                          const ControllerRead& done);
    TvStatus ApplyStep(const QSTUtilityEditHistory::Step& step, bool forward);
    void RefreshAllRows();
    void ShowModified();

    ControllerSettingsModel& m_settings;
    IQSTUtilityDocumentView* m_view = nullptr;
    IQSTUtilityDocumentDevice* m_device = nullptr;
    QSTUtilityPatchBackups* m_backups = nullptr;
    BackgroundRunner m_runInBackground;
    // What the controller holds, as far as the editor knows: its last dump and every write it
    // took since.
    ControllerSettings m_held;
    // Edits on their way, by control: the newest record, and how many writes of it are out.
    struct Pending {
        ControlRecord record;
        std::uint32_t writes = 0;
        bool modifiedBefore = false; // before the first of these edits
    };
    std::map<std::uint8_t, Pending> m_pending;
    // The controller was lost and that was told: what else it did not get is not told again.
    bool m_lostTold = false;
    std::unique_ptr<Load> m_load;
    Activity m_activity = Activity::kIdle;
    TvStatus m_lastLoadStatus = kTvOK;
    std::function<void(TvStatus)> m_loadFinished;
    QSTUtilityEditHistory m_history;
    std::optional<ControlRecord> m_copied;
    TvStringEx m_lastBackup;
    bool m_readingController = false;
    TvStringEx m_path;
    bool m_modified = false;
    TvArray<TvStringEx> m_recent{8};
    QSTPatch::WriteFunction m_write;
    std::uint32_t m_programVersion;
};
