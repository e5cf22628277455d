/*
 * Commands append their identifier to one list in call order, so a test can compare a whole
 * sequence at once. The two questions, OpenFileEvent and ConfirmClose, stay out of that list: they
 * keep their own records and return answers the test sets beforehand.
 */
#pragma once
// Document commands that record which ran, by the menu identifier that runs each (a recent
// entry as 40030 + its index), and answer the questions as told.
#include <cstdint>
#include <string>
#include <vector>

#include "app/IQSTUtilityCommands.h"
#include "app/QSTUtilityCommandTable.h"

class RecordingCommands : public IQSTUtilityCommands {
public:
    void ShowAbout() override { ran.push_back(kCmdAbout); }
    // push_back returns nothing, so the comma operator supplies the result: saving succeeds here
    // each time.
    bool Save() override { return ran.push_back(kCmdSave), true; }
    bool SaveAs() override { return ran.push_back(kCmdSaveAs), true; }
    void Open() override { ran.push_back(kCmdOpen); }
    void New() override { ran.push_back(kCmdNew); }
    void OpenSupportPage() override { ran.push_back(kCmdOnlineSupport); }
    void OpenHelp() override { ran.push_back(kCmdHelp); }
    void ShowPreferences() override { ran.push_back(kCmdPreferences); }
    void Undo() override { ran.push_back(kCmdUndo); }
    void Redo() override { ran.push_back(kCmdRedo); }
    void CopyControl() override { ran.push_back(kCmdCopyControl); }
    void PasteControl() override { ran.push_back(kCmdPasteControl); }
    void SetChannelForAll() override { ran.push_back(kCmdSetChannelForAll); }
    void LookForController() override { ran.push_back(kCmdFindController); }
    void ToggleMIDIMonitor() override { ran.push_back(kCmdMIDIMonitor); }
    // ToggleMIDIMonitor only records its call and leaves this flag alone, so a test sets
    // monitorShown itself.
    bool IsMIDIMonitorShown() const override { return monitorShown; }
    void CompareWithController() override { ran.push_back(kCmdCompareWithController); }
    void RevertToController() override { ran.push_back(kCmdRevertToController); }
    void RestoreBackup() override { ran.push_back(kCmdRestoreBackup); }
    // Index 2 is recorded as 40032; the index is not checked against a limit.
    void OpenRecent(std::uint32_t index) override { ran.push_back(kCmdRecentFirst + index); }
    bool OpenFileEvent(const TvStringEx& path) override {
        // Copied into a std::string, so the record outlives the argument.
        opened.emplace_back(path.CStr());
        return openAnswer;
    }
    bool ConfirmClose() override {
        ++closeQuestions;
        return closeAnswer;
    }

    // Repeats are kept: a command run twice appears twice.
    std::vector<std::uint32_t> ran;
    bool monitorShown = false;
    std::vector<std::string> opened;
    int closeQuestions = 0;
    bool openAnswer = true;  // false: the user cancelled the unsaved-changes question
    bool closeAnswer = true; // false: the window stays open
};
