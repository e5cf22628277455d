#pragma once
// The window system behind the dialog layer: dialogs from templates, message boxes (with an
// optional check box) and the open and save file dialogs. The program installs one back end at
// start-up (support/gtk: TvDialogBackendGtk::Install); tests install TvDialogBackendTest.
// Without one, dialogs answer kTvDlgErrNoImplementation, message boxes write their text to
// standard error and answer their default button, and file dialogs choose nothing.
#include <cstdint>
#include <memory>

#include "support/TvDialog.h"
#include "support/TvStringEx.h"

// Icon kinds of a message box; any other value shows the information icon.
constexpr std::int32_t kTvMsgIconInformation = 0;
constexpr std::int32_t kTvMsgIconWarning = 1;
constexpr std::int32_t kTvMsgIconError = 2;
constexpr std::int32_t kTvMsgIconQuestion = 3;

// Button sets, in the order the buttons show.
constexpr std::int32_t kTvMsgButtonsOK = 0;
constexpr std::int32_t kTvMsgButtonsOKCancel = 1;
constexpr std::int32_t kTvMsgButtonsYesNo = 2;
constexpr std::int32_t kTvMsgButtonsYesNoCancel = 3;
constexpr std::int32_t kTvMsgButtonsRetryCancel = 4;
constexpr std::int32_t kTvMsgButtonsCancelTryContinue = 5;

// Answers.
constexpr std::int32_t kTvMsgResultOK = 1;
constexpr std::int32_t kTvMsgResultCancel = 2;
constexpr std::int32_t kTvMsgResultYes = 3;
constexpr std::int32_t kTvMsgResultNo = 4;
constexpr std::int32_t kTvMsgResultRetry = 5; // also Try Again
constexpr std::int32_t kTvMsgResultContinue = 6;

struct TvMessageBoxRequest {
    // The box stays above this window and is centred on it; null: centred on the screen.
    TvWindowHandle owner = nullptr;
    TvStringEx caption;
    TvStringEx text;
    // A second paragraph below the text (the question after the problem); empty: none.
    TvStringEx detail;
    std::int32_t icon = kTvMsgIconInformation;
    std::int32_t buttons = kTvMsgButtonsOK;
    // The answer of Return, one of the set's buttons; 0: the first button. A question whose
    // Yes cannot be undone makes No the default.
    std::int32_t defaultResult = 0;
    bool withCheckBox = false;
    TvStringEx checkBoxText;
    // The check box's state when it opens, and when it closed.
    bool checked = false;
};

constexpr std::uint32_t kTvFileDialogOpen = 1u << 0;
constexpr std::uint32_t kTvFileDialogSave = 1u << 1;

struct TvFileDialogRequest {
    TvWindowHandle owner = nullptr;
    std::uint32_t mode = kTvFileDialogOpen;
    TvStringEx title;
    // Empty: the user's documents folder. A folder that does not exist starts at its nearest
    // existing parent.
    TvStringEx initialFolder;
    // "description|pattern|description|pattern||"; patterns may list several, split by ';',
    // and match without regard to case.
    TvStringEx filter;
    // The file name the save dialog proposes.
    TvStringEx defaultName;
    // Without a dot: "qst". Saving a name without an extension adds it, and the overwrite
    // question is asked about the name with the extension.
    TvStringEx defaultExtension;
    // Results: the chosen file, and the folder that was current when the dialog closed.
    TvStringEx chosenPath;
    TvStringEx currentFolder;
};

class ITvDialogBackend {
public:
    virtual ~ITvDialogBackend() = default;

    // The implementation of a dialog being constructed; null when the back end has none.
    virtual std::unique_ptr<TvDlgImpl> CreateDialog(TvDialog& owner, TvDlgModule module,
                                                    std::int32_t templateId,
                                                    TvWindowHandle parent) = 0;
    virtual std::int32_t ShowMessageBox(TvMessageBoxRequest& request) = 0;
    virtual bool ShowFileDialog(TvFileDialogRequest& request) = 0;
    // Centres window on reference (null: the screen) within the reference's monitor work area.
    virtual void CenterWindow(TvWindowHandle window, TvWindowHandle reference) = 0;
};

class TvDialogBackend {
public:
    // Null removes the back end. The back end must outlive every dialog made while installed.
    static void Install(ITvDialogBackend* backend);
    static ITvDialogBackend* Get();
};

// The answer kTvMsgResult... of the button pressed, or of Escape and the close box (see
// TvMessageBoxEscapeResult), which is also the answer of a box that went with its owner.
std::int32_t TvMessageBox(TvMessageBoxRequest& request);
std::int32_t TvMessageBox(TvWindowHandle owner, const TvStringEx& caption, const TvStringEx& text,
                          std::int32_t icon, std::int32_t buttons);
// True when the user chose a file: request.chosenPath and request.currentFolder are set.
bool TvFileDialog(TvFileDialogRequest& request);
void TvCenterWindow(TvWindowHandle window, TvWindowHandle reference);
