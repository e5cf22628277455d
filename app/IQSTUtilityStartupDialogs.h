#pragma once
// The dialogs that start-up shows: the no-hardware dialog when no controller answers, and the
// start message once the window is up; and the preferences dialog of the Preferences command,
// which sets the same things. Each reads and writes its own settings ("Device"/"PromptIfNoHW"
// and "PrefDevice", "Dialogs"/"StartMsg") in the store it is given.
// QSTUtilityStartupDialogsNone shows nothing, for tools and tests, and until the program's
// own dialogs are plugged in. User-interface thread only.
#include <optional>
#include <vector>

#include "app/QSTUtilityChannelChoice.h"
#include "support/TvStringEx.h"

class TvPrefStorage;

// The MIDI ports the preferences offer for the controller (the ones the last search saw).
struct QSTUtilityMIDIPorts {
    std::vector<TvStringEx> inputs;
    std::vector<TvStringEx> outputs;
};

class IQSTUtilityStartupDialogs {
public:
    virtual ~IQSTUtilityStartupDialogs() = default;

    // Modal; called only when no controller answered and "PromptIfNoHW" is on. Start-up reads
    // "PrefDevice" after it returns.
    virtual void RunNoHardwareDialog(TvPrefStorage& settings) = 0;
    // Modal, after the main window is shown.
    virtual void ShowStartMessage(TvPrefStorage& settings) = 0;
    // Modal, over the main window.
    virtual void ShowPreferences(TvPrefStorage& settings) = 0;
    // The ports the next ShowPreferences offers ("Device"/"Pref_InPort" and "Pref_OutPort").
    virtual void SetMIDIPorts(const QSTUtilityMIDIPorts& ports) { (void)ports; }
    // Modal, over the main window (Edit, Set Channel for All Controls...): the channel and port
    // for every control, starting from `initial`; nothing when cancelled.
    virtual std::optional<QSTUtilityChannelChoice>
    ChooseChannelForAll(const QSTUtilityChannelChoice& initial) {
        (void)initial;
        return std::nullopt;
    }
};

class QSTUtilityStartupDialogsNone final : public IQSTUtilityStartupDialogs {
public:
    void RunNoHardwareDialog(TvPrefStorage&) override {}
    void ShowStartMessage(TvPrefStorage&) override {}
    void ShowPreferences(TvPrefStorage&) override {}
};
