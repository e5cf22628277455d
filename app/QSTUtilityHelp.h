#pragma once
// The Help and Online Support commands: the user manual, and the support page (the address in
// the "General"/"SupportPage" setting; by default the manual's Troubleshooting chapter).
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class IQSTUtilityMainWindow;
class TvPrefStorage;

inline constexpr const char* kQSTManualFileName = "QST Control User Manual.pdf";
// The manual's named destination of its Troubleshooting chapter.
inline constexpr const char* kQSTManualTroubleshooting = "troubleshooting";

// <data folder>/Tavrin/QST/Help/QST Control User Manual.pdf; empty without a data folder.
TvStringEx QSTUtilityManualPath();
// The setting's address, or the manual's Troubleshooting chapter when it is empty.
TvStringEx QSTUtilitySupportAddress(TvPrefStorage& settings);

// Opens the manual; when it cannot, says "Could not open help file." in a message box of the
// window (when there is one) and returns why.
TvStatus QSTUtilityOpenHelp(IQSTUtilityMainWindow* window);
// What the support page may be: an http or https address, or the manual's own file (with a
// chapter). Anything else in the setting (javascript:, another file, a share) is not opened.
bool QSTUtilityIsSupportAddressAllowed(const TvStringEx& address);
// Opens the support page; when the setting holds an address it may not open, or it cannot open
// it, says so in a message box of the window.
bool QSTUtilityOpenSupportPage(TvPrefStorage& settings, IQSTUtilityMainWindow* window);
