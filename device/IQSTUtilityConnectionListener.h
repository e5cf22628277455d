#pragma once
// What the device connection reports from its own threads. The application shell implements
// it by posting its events; a tool that waits for nothing implements it with nothing.
class IQSTUtilityConnectionListener {
public:
    virtual ~IQSTUtilityConnectionListener() = default;

    // MIDI input thread: a valid dump was answered and stored in the settings model.
    virtual void OnSettingsReceived() = 0;
    // USB listener thread: the controller was plugged in, or unplugged.
    virtual void OnControllerAttached() = 0;
    virtual void OnControllerRemoved() = 0;
};
