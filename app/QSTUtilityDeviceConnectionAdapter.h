#pragma once
// Plugs the device connection of the device layer into the application shell and the patch
// file: forwards each operation, and hands the connection the shell's settings lock so that a
// dump arriving on the MIDI input thread never races the editor reading the records.
#include "app/IQSTUtilityDeviceConnection.h"
#include "app/IQSTUtilityPatchDevice.h"

class QSTUtilityMIDIController;
class TvCriticalSection;

class QSTUtilityDeviceConnectionAdapter final : public IQSTUtilityDeviceConnection,
                                                public IQSTUtilityPatchDevice {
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

    bool GetSelectedDevice(_TvMIDI_DEVICE& record) override;
    void SendAllControls(const ControllerSettings& settings) override;

private:
    QSTUtilityMIDIController& m_controller;
    TvCriticalSection& m_settingsLock;
};
