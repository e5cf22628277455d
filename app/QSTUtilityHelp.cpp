/*
 * Finds the user manual below the data folder shared by all users and opens it or the support
 * page. The support address comes from the setting or, failing that, is built from the manual's
 * file URI and a chapter fragment. QSTUtilityOpenSupportPage checks that address before it reaches
 * OpenWebPage. Both commands report failure through Tell, which stays silent without a window.
 */
#include "app/QSTUtilityHelp.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "app/IQSTUtilityMainWindow.h"
#include "app/QSTUtilitySettingKeys.h"
#include "app/QSTUtilityTexts.h"
#include "support/TvFileSystem.h"
#include "support/TvShellOpen.h"

namespace {

using Icon = IQSTUtilityMainWindow::Icon;
using Buttons = IQSTUtilityMainWindow::Buttons;

// <data folder>/Tavrin/QST, made when missing (an installed one may not be writable: then it
// is simply used as it is).
TvStringEx ProgramDataFolder() {
    TvFileSystem& files = TvFileSystem::Get();
    TvStringEx data;
    if (TvFailed(files.GetSystemFolder(TvFileSystem::kApplicationDataFolder,
                                       TvFileSystem::kAllUsers, data)))
        return TvStringEx();
    const TvStringEx folder = files.JoinPath(files.JoinPath(data, "Tavrin"), "QST");
    (void)files.CreateFolderPath(folder);
    return folder;
}

// The caller must make sure that text is at least as long as prefix, as no length is checked here.
// The prefix must be lower case, because only text is converted.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

void Tell(IQSTUtilityMainWindow* window, const QSTUtilityText& text) {
    // A warning: nothing of the user's is affected.
    if (window != nullptr)
        window->ShowMessage(text.group, text.entry, text.text, Icon::kWarning, Buttons::kOk);
}

} // namespace

TvStringEx QSTUtilityManualPath() {
    const TvStringEx folder = ProgramDataFolder();
    if (folder.IsEmpty())
        return TvStringEx();
    TvFileSystem& files = TvFileSystem::Get();
    // Only the name is built; a missing manual shows up when it is opened.
    return files.JoinPath(files.JoinPath(folder, "Help"), kQSTManualFileName);
}

TvStringEx QSTUtilitySupportAddress(TvPrefStorage& settings) {
    // A setting is returned just as it was stored. Callers that open it must pass it through
    // QSTUtilityIsSupportAddressAllowed first.
    TvStringEx address = QSTReadSetting(settings, kQSTSettingSupportPage);
    if (!address.IsEmpty())
        return address;
    const TvStringEx manual = QSTUtilityManualPath();
    if (manual.IsEmpty())
        return TvStringEx();
    address = TvFileURI(manual);
    address.Append("#");
    address.Append(kQSTManualTroubleshooting);
    return address;
}

TvStatus QSTUtilityOpenHelp(IQSTUtilityMainWindow* window) {
    const TvStringEx manual = QSTUtilityManualPath();
    // Without a data folder nothing is opened, but the user gets the same message as for a failed
    // opening.
    const TvStatus status = manual.IsEmpty() ? kTvErrNotFound : OpenDocument(manual);
    if (TvFailed(status))
        Tell(window, QSTText("DIAL", "HLPe"));
    return status;
}

bool QSTUtilityIsSupportAddressAllowed(const TvStringEx& address) {
    const std::string_view text = address.View();
    if (text.empty() || std::any_of(text.begin(), text.end(), [](char c) {
            // Blanks, control characters and DEL refuse the whole address. The cast matters: where
            // char is signed, bytes from 0x80 up would be negative and count as control
            // characters.
            return static_cast<unsigned char>(c) <= ' ' || c == 0x7F;
        }))
        return false;
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (text.size() > scheme.size() && StartsWithNoCase(text, scheme))
            return std::string_view("/?#").find(text[scheme.size()]) == std::string_view::npos;
    }
    const TvStringEx manual = QSTUtilityManualPath();
    if (manual.IsEmpty())
        return false;
    const std::string uri(TvFileURI(manual).View());
    // The comparison is exact, including case, since the default address is built from this same
    // URI.
    if (text.substr(0, uri.size()) != uri)
        return false;
    const std::string_view fragment = text.substr(uri.size());
    // After the manual's URI only nothing or a simple fragment may follow: "#troubleshooting"
    // passes, while ".bak" or "?x" is refused, as it would name something else.
    // kQSTManualTroubleshooting must keep to these characters, or the default address would be
    // refused.
    return fragment.empty() ||
           (fragment[0] == '#' && std::all_of(fragment.begin() + 1, fragment.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                       c == '.';
            }));
}

bool QSTUtilityOpenSupportPage(TvPrefStorage& settings, IQSTUtilityMainWindow* window) {
    const TvStringEx address = QSTUtilitySupportAddress(settings);
    if (!QSTUtilityIsSupportAddressAllowed(address)) {
        Tell(window, QSTText("DIAL", "WEBa"));
        return false;
    }
    if (OpenWebPage(address))
        return true;
    Tell(window, QSTText("DIAL", "WEBe"));
    return false;
}
