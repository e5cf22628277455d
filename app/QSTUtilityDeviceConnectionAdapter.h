#pragma once
// Plugs the device connection of the device layer into the application shell: forwards each
// operation, and hands the connection the shell's settings lock so that a dump arriving on the
// MIDI input thread never races the editor reading the records. (The patch file reaches the
// connection through QSTUtilityPatchDeviceLink.)
#include "app/IQSTUtilityDeviceConnection.h"

class QSTUtilityMIDIController;
class TvCriticalSection;

class QSTUtilityDeviceConnectionAdapter final : public IQSTUtilityDeviceConnection {
public:
    // Both must outlive the adapter.
    QSTUtilityDeviceConnectionAdapter(QSTUtilityMIDIController& controller,
                                      TvCriticalSection& settingsLock);

    TvStatus Init(ITvAppEventSink* sink, ControllerSettings* settings) override;
    TvStatus Connect(const TvStringEx& inPortName, const TvStringEx& outPortName) override;
    TvStatus ScanPorts() override;
    void Disconnect() override;
    bool IsDevicePresent() override;
    TvStatus RequestSettings() override;
    TvStringEx GetInPortName() const override;
    TvStringEx GetOutPortName() const override;
    void ReleaseMIDISystem() override;

private:
    QSTUtilityMIDIController& m_controller;
    TvCriticalSection& m_settingsLock;
};
