#pragma once
// What the main window's messages ask of the application, without the window system: a menu or
// accelerator command (and what its menu shows), another copy's hand-over, the close box, power
// notices, and the window port's message that events are waiting, with the wake-up that sends
// it. The shell implements it; the GTK main window, its menu bar and keys, the hand-over server
// and the sleep listener use it. User-interface thread only (SetWakeUp aside).
#include <cstddef>
#include <cstdint>

#include "support/TvArray.h"
#include "support/TvStringEx.h"
#include "xg/XGWindowPort.h"

class IQSTUtilityWakeUp;
struct QSTUtilityCommandContext;

class IQSTUtilityWindowMessages : public XGWindowPort::IMsgHandler {
public:
    // The window port's message code meaning "events are waiting".
    static constexpr std::uint32_t kMsgEventsWaiting = 1;

    // A command of app/QSTUtilityCommandTable.h; false when it is not ours (the default
    // procedure runs).
    virtual bool OnMenuCommand(std::uint32_t commandId) = 0;
    // What the commands' handlers act on and their items are enabled by.
    virtual QSTUtilityCommandContext CommandContext() = 0;
    // Open Recent's entries, most recent first.
    virtual const TvArray<TvStringEx>& GetRecentPatches() const = 0;
    // Copy-data from another process; the window procedure's answer.
    virtual std::intptr_t OnCopyData(std::uint32_t dataId, const void* bytes, std::size_t size) = 0;
    // The close box: true when the window may close.
    virtual bool OnCloseRequest() = 0;
    // Power notices: suspend (4) and automatic resume (18).
    virtual void OnPowerBroadcast(std::uint32_t code) = 0;
    // How posting threads wake the user-interface thread; null: they do not.
    virtual void SetWakeUp(IQSTUtilityWakeUp* wakeUp) = 0;
};
