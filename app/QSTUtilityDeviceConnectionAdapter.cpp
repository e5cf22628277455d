/*
 * Passes each connection call on to the controller object given at construction and returns its
 * result unchanged, failures included. Port names and the device's presence are asked for anew at
 * each call, so the adapter holds no copy that could go stale.
 */
#include "app/QSTUtilityDeviceConnectionAdapter.h"

#include "device/QSTUtilityMIDIController.h"

// Binds the reference and makes no call on the controller: Init has to be called separately, with
// the sink.
QSTUtilityDeviceConnectionAdapter::QSTUtilityDeviceConnectionAdapter(
    QSTUtilityMIDIController& controller)
    : m_controller(controller) {}

TvStatus QSTUtilityDeviceConnectionAdapter::Init(ITvAppEventSink* sink) {
    return m_controller.Init(sink);
}

TvStatus QSTUtilityDeviceConnectionAdapter::Connect(const TvStringEx& inPortName,
                                                    const TvStringEx& outPortName) {
    return m_controller.Connect(inPortName, outPortName);
}

TvStatus QSTUtilityDeviceConnectionAdapter::ScanPorts() {
    return m_controller.ScanPorts();
}

void QSTUtilityDeviceConnectionAdapter::Disconnect() {
    m_controller.Disconnect();
}

bool QSTUtilityDeviceConnectionAdapter::IsDevicePresent() {
    return m_controller.IsDevicePresent();
}

TvStatus QSTUtilityDeviceConnectionAdapter::RequestSettings() {
    return m_controller.RequestSettings();
}

TvStringEx QSTUtilityDeviceConnectionAdapter::GetInPortName() const {
    return m_controller.GetInPortName();
}

TvStringEx QSTUtilityDeviceConnectionAdapter::GetOutPortName() const {
    return m_controller.GetOutPortName();
}

void QSTUtilityDeviceConnectionAdapter::ReleaseMIDISystem() {
    m_controller.ReleaseMIDISystem();
}
