#include "app/TvUSBDeviceNotify.h"

#include "support/TvThreadManager.h"

TvUSBDeviceNotify::TvUSBDeviceNotify(std::unique_ptr<ITvUSBDeviceMonitor> monitor)
    : m_monitor(std::move(monitor)) {}

TvUSBDeviceNotify::~TvUSBDeviceNotify() {
    Stop();
}

TvStatus TvUSBDeviceNotify::Start(ITvUSBDeviceHandler& handler) {
    return Start(&TvUSBDeviceNotify::ForwardToHandler, &handler);
}

TvStatus TvUSBDeviceNotify::Start(TvUSBDeviceCallback callback, void* context) {
    Stop();
    if (!m_monitor)
        return kTvErrBadArgument;
    m_callback = callback;
    m_context = context;
    m_state = std::make_unique<RunningState>();
    if (!m_state->ready.Create(false, false)) {
        Stop();
        return kTvErrGeneral;
    }
    TvThreadManager& threads = TvThreadManager::Get();
    if (TvFailed(threads.StartThread(&TvUSBDeviceNotify::ListenerThread,
                                     reinterpret_cast<std::uintptr_t>(this), &m_state->thread))) {
        m_state->thread = 0;
        Stop();
        return kTvErrGeneral;
    }
    m_state->ready.Wait(kTvWaitInfinite);
    TvStatus openStatus = m_state->openStatus;
    if (TvFailed(openStatus))
        Stop();
    return openStatus;
}

TvStatus TvUSBDeviceNotify::Stop() {
    if (!m_state)
        return kTvOK;
    if (m_state->thread != 0) {
        m_monitor->Wake();
        TvThreadManager& threads = TvThreadManager::Get();
        if (threads.WaitThread(m_state->thread, kStopTimeoutMs) == kTvErrTimeout)
            threads.KillThread(m_state->thread);
    }
    m_state.reset();
    m_callback = nullptr;
    m_context = nullptr;
    return kTvOK;
}

TvStatus TvUSBDeviceNotify::ListenerThread(std::uintptr_t self) {
    auto* notify = reinterpret_cast<TvUSBDeviceNotify*>(self);
    RunningState& state = *notify->m_state;
    TvStatus status = notify->m_monitor->Open();
    state.openStatus = status;
    // After Set the starter may free the state: touch it no more.
    state.ready.Set();
    if (TvSucceeded(status))
        notify->m_monitor->Run(*notify);
    notify->m_monitor->Close();
    return status;
}

void TvUSBDeviceNotify::ForwardToHandler(std::uint32_t kind, std::uint16_t vendorId,
                                         std::uint16_t productId, void* handler) {
    static_cast<ITvUSBDeviceHandler*>(handler)->OnUSBDeviceChange(kind, vendorId, productId);
}

void TvUSBDeviceNotify::OnUSBDeviceChange(std::uint32_t kind, std::uint16_t vendorId,
                                          std::uint16_t productId) {
    if ((kind == kTvUSBDeviceArrival || kind == kTvUSBDeviceRemoval) && m_callback)
        m_callback(kind, vendorId, productId, m_context);
}
