#pragma once
// The main window as the application shell uses it: the editor view in it, message boxes
// owned by it, and closing it.
#include <cstdint>
#include <functional>

#include "support/TvStringEx.h"

class IQSTUtilityEditorView;

class IQSTUtilityMainWindow {
public:
    enum class Icon { kInformation, kQuestion, kWarning, kError };
    enum class Buttons { kOk, kYesNo, kYesNoCancel };
    enum class Answer { kOk, kYes, kNo, kCancel };

    virtual ~IQSTUtilityMainWindow() = default;

    virtual bool Exists() const = 0;
    // Null when there is no editor view.
    virtual IQSTUtilityEditorView* GetEditorView() = 0;
    // Replaces the editor view by a new one for the connected controller, receiving its
    // notifications through the shell, and sizes the window to it.
    virtual void RebuildEditorView() = 0;
    // A message box titled "Tavrin QST Control" with the localized text of (group, entry), or
    // defaultText when the tables have none.
    virtual Answer ShowMessage(std::uint32_t group, std::uint32_t entry, const char* defaultText,
                               Icon icon, Buttons buttons) = 0;
    // Asks the window to close, as the close box does (with the unsaved-changes question).
    virtual void RequestClose() = 0;
    // The status line below the editor: the connection, and what is under way (empty: nothing).
    virtual void ShowStatus(const TvStringEx& connection, const TvStringEx& activity) {
        (void)connection;
        (void)activity;
    }
    // Runs the window's events (it draws and answers meanwhile) until done() holds or timeoutMs
    // have passed: whether done() held.
    virtual bool WaitUntil(const std::function<bool()>& done, std::uint32_t timeoutMs) {
        (void)timeoutMs;
        return done();
    }
};
