#pragma once
// What the device connection reports from its own threads. The application shell implements
// it by posting its events; a tool that waits for nothing implements it with nothing.
#include <cstddef>
#include <cstdint>

class IQSTUtilityConnectionListener {
public:
    virtual ~IQSTUtilityConnectionListener() = default;

    // MIDI input thread: a valid dump was answered and stored in the settings model.
    virtual void OnSettingsReceived() = 0;
    // USB listener thread: the controller was plugged in, or unplugged.
    virtual void OnControllerAttached() = 0;
    virtual void OnControllerRemoved() = 0;
    // MIDI input thread: the connected controller sent a message of its own (a channel message,
    // or an MMC command), as its switches and pedals do when they are used.
    virtual void OnControllerMessage(const std::uint8_t* bytes, std::size_t length) {
        (void)bytes;
        (void)length;
    }
    // The controller worker's thread: outcomes of requests, or a request just begun, wait for
    // the user-interface thread (QSTUtilityControllerWorker::DeliverResults). False when it
    // could not be told now (a full event queue): the worker tells it again a little later.
    virtual bool OnControllerWorkDone() { return true; }
};
