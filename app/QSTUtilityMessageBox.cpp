/*
 * Translates between the main window's enums and the dialog layer's constants.
 * QSTUtilityShowMessage fills a request from the message, shows it and maps the result back
 * through AnswerOf. QSTUtilityEscapeAnswer uses the same two mappings without showing a box, so
 * both speak of the same buttons.
 */
#include "app/QSTUtilityMessageBox.h"

#include "app/QSTUtilityTexts.h"
#include "support/TvDialogBackend.h"
#include "support/TvDialogRules.h"

namespace {

using Icon = IQSTUtilityMainWindow::Icon;
using Buttons = IQSTUtilityMainWindow::Buttons;
using Answer = IQSTUtilityMainWindow::Answer;

std::int32_t IconKind(Icon icon) {
    switch (icon) {
    case Icon::kQuestion:
        return kTvMsgIconQuestion;
    case Icon::kWarning:
        return kTvMsgIconWarning;
    case Icon::kError:
        return kTvMsgIconError;
    // Information leaves the switch and shares the return below with any value that has no case.
    case Icon::kInformation:
        break;
    }
    return kTvMsgIconInformation;
}

std::int32_t ButtonSet(Buttons buttons) {
    switch (buttons) {
    case Buttons::kYesNo:
        return kTvMsgButtonsYesNo;
    case Buttons::kYesNoCancel:
        return kTvMsgButtonsYesNoCancel;
    case Buttons::kOk:
        break;
    }
    return kTvMsgButtonsOK;
}

Answer AnswerOf(std::int32_t result) {
    switch (result) {
    case kTvMsgResultYes:
        return Answer::kYes;
    case kTvMsgResultNo:
        return Answer::kNo;
    case kTvMsgResultCancel:
        return Answer::kCancel;
    // OK and any result not listed above count as kOk, so a caller asking a question should test
    // for the answer it needs.
    default:
        return Answer::kOk;
    }
}

} // namespace

Answer QSTUtilityShowMessage(TvWindowHandle owner, const QSTUtilityMessage& message) {
    TvMessageBoxRequest request;
    request.owner = owner;
    request.caption = QSTGetText(QSTText("APP_", "TITL"));
    request.text = message.text;
    request.detail = message.detail;
    request.icon = IconKind(message.icon);
    request.buttons = ButtonSet(message.buttons);
    // Otherwise the request keeps its own default result. The flag only makes sense with a button
    // set that contains No.
    if (message.noIsDefault)
        request.defaultResult = kTvMsgResultNo;
    return AnswerOf(TvMessageBox(request));
}

Answer QSTUtilityEscapeAnswer(Buttons buttons) {
    return AnswerOf(TvMessageBoxEscapeResult(ButtonSet(buttons)));
}
