#pragma once
// The document commands that events start: the menu commands and the open-file event. They
// ask the user (dialogs) and then act on the shell's patch document. Everything runs on the
// user-interface thread.
#include <cstdint>

#include "support/TvStringEx.h"

class IQSTUtilityCommands {
public:
    virtual ~IQSTUtilityCommands() = default;

    virtual void ShowAbout() = 0;
    virtual bool Save() = 0;
    virtual bool SaveAs() = 0;
    virtual void Open() = 0;
    virtual void New() = 0;
    virtual void OpenSupportPage() = 0;
    virtual void OpenHelp() = 0;
    virtual void ShowPreferences() = 0;
    // The Edit menu; nothing to undo or redo does nothing.
    virtual void Undo() {}
    virtual void Redo() {}
    // Copy and paste of the selected row's settings, and one channel and port for every
    // control; each does nothing when it cannot act.
    virtual void CopyControl() {}
    virtual void PasteControl() {}
    virtual void SetChannelForAll() {}
    // Looks for the controller again: the saved ports, then every port.
    virtual void LookForController() {}
    // View > MIDI Monitor: shows the pane when hidden, hides it when shown; kept in the settings.
    virtual void ToggleMIDIMonitor() {}
    virtual bool IsMIDIMonitorShown() const { return false; }
    // The editor beside the controller: what differs and which side wins; the controller's
    // settings read again into the editor; a backup of them loaded.
    virtual void CompareWithController() {}
    virtual void RevertToController() {}
    virtual void RestoreBackup() {}
    // Open Recent entry `index`; an index past the list does nothing.
    virtual void OpenRecent(std::uint32_t index) = 0;
    // Asks about unsaved changes, then loads path when it is not empty. False when the user
    // cancelled the question.
    virtual bool OpenFileEvent(const TvStringEx& path) = 0;
    // The unsaved-changes question before the window closes; false keeps it open.
    virtual bool ConfirmClose() = 0;
};
