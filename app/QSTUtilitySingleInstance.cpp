/*
 * Decides at start-up whether this process goes on, by initializing the application base with the
 * program's semaphore. When that reports a running copy, StartFile picks a patch from the
 * arguments and HandOver sends it there as an open-file event. The outcome is a
 * QSTUtilityInstance, which QSTUtilitySingleInstanceMessage turns into the text to show, if there
 * is one.
 */
#include "app/QSTUtilitySingleInstance.h"

#include <filesystem>
#include <system_error>

#include "app/QSTUtilityHandOver.h"
#include "app/QSTUtilityTexts.h"
#include "support/TvApp.h"
#include "support/TvExternalApp.h"
#include "support/TvExternalAppRegistry.h"
#include "support/TvFileSystem.h"
#include "support/TvTrace.h"

namespace {

// The first argument that names an existing file, absolute; empty when none does.
TvStringEx StartFile(const TvArray<TvStringEx>& arguments) {
    for (std::uint32_t i = 0; i < arguments.GetCount(); ++i) {
        const TvStringEx& path = arguments[i];
        if (!TvFileSystem::Get().IsFile(path))
            continue;
        // With an error_code, absolute() reports a failure here instead of throwing, and the path
        // is then used as given. lexically_normal() works on the text alone: "./a/../b.qst"
        // started in /tmp becomes "/tmp/b.qst".
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path.CStr(), error);
        return error ? path : TvStringEx(absolute.lexically_normal().c_str());
    }
    return TvStringEx();
}

bool HandOver(const TvStringEx& path) {
    TvExternalApp* running =
        TvExternalAppRegistry::GetRegistry(true).FindProgram(kTvQSTUtilityProgramId);
    // Activation comes first: if the running copy is not found or cannot be activated, no event is
    // sent.
    if (running == nullptr || !running->Activate())
        return false;
    if (running->SendEvent(QSTUtilityHandOver::OpenFileEvent(path.View())))
        return true;
    TraceFormat(kTvTraceError, "single instance: the running copy did not take %s\n", path.CStr());
    return false;
}

} // namespace

QSTUtilityInstance QSTUtilityClaimSingleInstance(TvApp& app,
                                                 const std::vector<std::string>& paths) {
    // The first element stands for the program's name, as in main's argv. The others point into
    // the strings of paths, which must stay unchanged during Init.
    std::vector<const char*> argv{"qst-control"};
    for (const std::string& path : paths)
        argv.push_back(path.c_str());
    const TvStatus status = app.Init(static_cast<int>(argv.size()), argv.data(),
                                     kTvQSTUtilityProgramId, nullptr, kTvQSTUtilitySemaphore, true);
    if (status == kTvOK)
        return QSTUtilityInstance::kFirst;
    // Only this status leads to a hand-over; any other failure ends as kFailed.
    if (status != kTvErrAlreadyRunning)
        return QSTUtilityInstance::kFailed;
    const TvStringEx path = StartFile(app.GetArguments());
    if (!path.IsEmpty() && HandOver(path))
        return QSTUtilityInstance::kHandedOver;
    return QSTUtilityInstance::kAnotherRuns;
}

TvStringEx QSTUtilitySingleInstanceMessage(QSTUtilityInstance instance) {
    switch (instance) {
    case QSTUtilityInstance::kAnotherRuns:
        // The line feed replaces every [1] of the text, so each "[1][1]" becomes a blank line.
        return QSTGetFormattedText(QSTText("DIAL", "ANOT"), {TvStringEx("\n")});
    case QSTUtilityInstance::kFailed:
        return QSTGetText(QSTText("DIAL", "INIe"));
    default:
        return TvStringEx();
    }
}
