#pragma once
// The editor's application event types (the type of a TvAppEvent); unlisted types are ignored.
#include <cstdint>

enum QSTUtilityAppEventType : std::uint32_t {
    kQSTAppEventMenuCommand = 1,      // a = command index 0 to 7
    kQSTAppEventSettingsReceived = 3, // the controller's dump is in the settings model
    kQSTAppEventOpenFile = 4,         // s1 = path of a patch file
    kQSTAppEventDeviceRemoved = 5,
    kQSTAppEventDeviceAttached = 6,
    kQSTAppEventSuspend = 7,
    kQSTAppEventResume = 8,
    // The connected controller sent a message of its own: a = status (0xF0 for an MMC command),
    // b and c = its data bytes (b the MMC command). Only the latest waits at any time.
    kQSTAppEventControllerMessage = 9,
    // The controller worker has outcomes of requests (or one just began): the shell delivers
    // them. Only one waits at any time.
    kQSTAppEventControllerWork = 10,
    // Not queued: shown to the view when the controller came or went (its notice follows).
    kQSTAppEventConnectionChanged = 11,
    // Messages from the controller wait for the MIDI monitor (the shell takes them all). Only
    // one waits at any time.
    kQSTAppEventMonitorMessages = 12,
    // Work away from the user-interface thread has ended: the shell delivers its outcome.
    kQSTAppEventBackgroundWork = 13,
};
