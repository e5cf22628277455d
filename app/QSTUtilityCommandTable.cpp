/*
 * Holds the handlers and enabled checks that the rows of kQSTUtilityCommands point to, and the
 * lookups from an identifier or an event index to its row. The checks read the current state of
 * the context's parts at each call and keep nothing. They build on one another, and the order of
 * their tests matters, since an earlier one guards the pointers a later one uses.
 */
#include "app/QSTUtilityCommandTable.h"

#include "app/IQSTUtilityEditorView.h"
#include "app/QSTUtilityPatchDocument.h"
#include "device/IQSTUtilityControllerLink.h"

namespace {

IQSTUtilityEditorView* EditorView(const QSTUtilityCommandContext& context) {
    return context.window != nullptr ? context.window->GetEditorView() : nullptr;
}

bool EditorTakesEdits(const QSTUtilityCommandContext& context) {
    return EditorView(context) != nullptr && context.document != nullptr &&
           !context.document->IsLoading();
}

} // namespace

void QSTUtilityRunOpenRecent(const QSTUtilityCommandContext& context, std::uint32_t entry) {
    if (context.commands != nullptr)
        context.commands->OpenRecent(entry);
}

void QSTUtilityRunExit(const QSTUtilityCommandContext& context, std::uint32_t) {
    if (context.window != nullptr)
        context.window->RequestClose();
}

bool QSTUtilityCanUndo(const QSTUtilityCommandContext& context) {
    return context.document != nullptr && context.document->CanUndo();
}

bool QSTUtilityCanRedo(const QSTUtilityCommandContext& context) {
    return context.document != nullptr && context.document->CanRedo();
}

bool QSTUtilityCanCopyControl(const QSTUtilityCommandContext& context) {
    const IQSTUtilityEditorView* view = EditorView(context);
    // EditorTakesEdits comes first because it rules out a null view and document;
    // QSTUtilityCanPasteControl relies on this too.
    return EditorTakesEdits(context) && view->GetSelectedControl().has_value() &&
           !view->IsEditingText();
}

bool QSTUtilityCanPasteControl(const QSTUtilityCommandContext& context) {
    return QSTUtilityCanCopyControl(context) && context.document->HasCopiedControl();
}

bool QSTUtilityCanSetChannelForAll(const QSTUtilityCommandContext& context) {
    return EditorTakesEdits(context) && !EditorView(context)->GetControls().empty();
}

bool QSTUtilityIsMIDIMonitorShown(const QSTUtilityCommandContext& context) {
    return context.commands != nullptr && context.commands->IsMIDIMonitorShown();
}

bool QSTUtilityCanAskController(const QSTUtilityCommandContext& context) {
    // Unlike in EditorTakesEdits, a missing document does not block the command here.
    return context.link != nullptr && context.link->IsDevicePresent() &&
           (context.document == nullptr || !context.document->IsLoading());
}

const QSTUtilityCommand* QSTFindCommand(std::uint32_t commandId) {
    for (const QSTUtilityCommand& command : kQSTUtilityCommands) {
        // The first test keeps the unsigned subtraction from wrapping. For Open Recent, 40035
        // gives 5, below its count of 10, and matches; 40040 gives 10 and does not.
        if (commandId >= command.id && commandId - command.id < command.Count())
            return &command;
    }
    return nullptr;
}

const QSTUtilityCommand* QSTFindCommandByIndex(std::int32_t index) {
    // Several rows share kRunsAtOnce, so without this test the search would return the first of
    // them, Open Recent.
    if (index == kRunsAtOnce)
        return nullptr;
    for (const QSTUtilityCommand& command : kQSTUtilityCommands) {
        if (command.index == index)
            return &command;
    }
    return nullptr;
}

std::int32_t CommandIndexFromId(std::uint32_t commandId) {
    const QSTUtilityCommand* command = QSTFindCommand(commandId);
    return command != nullptr ? command->index : -1;
}
