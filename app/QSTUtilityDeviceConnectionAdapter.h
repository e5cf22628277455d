#pragma once
// Plugs the device connection of the device layer into the application shell: forwards each
// operation. (The patch file reaches the connection through QSTUtilityPatchDeviceLink.)
#include "app/IQSTUtilityDeviceConnection.h"

class QSTUtilityMIDIController;

class QSTUtilityDeviceConnectionAdapter final : public IQSTUtilityDeviceConnection {
public:
    // The connection must outlive the adapter.
    explicit QSTUtilityDeviceConnectionAdapter(QSTUtilityMIDIController& controller);

    TvStatus Init(ITvAppEventSink* sink) override;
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
};
