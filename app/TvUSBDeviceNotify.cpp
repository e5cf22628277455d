/*
 * Runs a USB monitor on a thread of its own and passes arrivals and removals to one registered
 * callback. Start stores the callback, gives the thread a shared reference to the Listener and
 * blocks until Open has reported; Run then delivers changes through the Listener until Stop wakes
 * it. All that the thread touches lives in the Listener, so a thread that outlasts Stop does not
 * reach back into this object.
 */
#include "app/TvUSBDeviceNotify.h"

#include "support/TvThreadManager.h"

TvUSBDeviceNotify::TvUSBDeviceNotify(std::unique_ptr<ITvUSBDeviceMonitor> monitor)
    : m_listener(std::make_shared<Listener>()) {
    m_listener->monitor = std::move(monitor);
    // Start relies on this event to learn how Open went. If it cannot be created the monitor is
    // dropped, and Start then answers kTvErrBadArgument.
    if (!m_listener->ready.Create(false, true))
        m_listener->monitor.reset();
}

TvUSBDeviceNotify::~TvUSBDeviceNotify() {
    Stop();
}

TvStatus TvUSBDeviceNotify::Start(ITvUSBDeviceHandler& handler) {
    return Start(&TvUSBDeviceNotify::ForwardToHandler, &handler);
}

TvStatus TvUSBDeviceNotify::Start(TvUSBDeviceCallback callback, void* context) {
    Stop();
    Listener& listener = *m_listener;
    if (!listener.monitor)
        return kTvErrBadArgument;
    // A thread an earlier Stop gave up on still drives the monitor.
    if (listener.threadInside.exchange(true))
        return kTvErrTimeout;
    {
        std::lock_guard lock(listener.callbackLock);
        listener.callback = callback;
        listener.context = context;
    }
    listener.connected = true;
    // The thread owns a reference of its own, dropped when it ends.
    auto* reference = new std::shared_ptr<Listener>(m_listener);
    TvThreadManager& threads = TvThreadManager::Get();
    if (TvFailed(threads.StartThread(&TvUSBDeviceNotify::ListenerThread,
                                     reinterpret_cast<std::uintptr_t>(reference), &m_thread))) {
        // No thread took the reference over, so it is deleted here. threadInside must be cleared
        // as well, or later calls of Start would answer kTvErrTimeout.
        delete reference;
        m_thread = 0;
        listener.threadInside = false;
        Disconnect(listener);
        return kTvErrGeneral;
    }
    listener.ready.Wait(kTvWaitInfinite);
    TvStatus openStatus = listener.openStatus;
    if (TvFailed(openStatus))
        Stop();
    return openStatus;
}

TvStatus TvUSBDeviceNotify::Stop() {
    if (m_thread == 0)
        return kTvOK;
    Listener& listener = *m_listener;
    listener.monitor->Wake();
    TvThreadManager& threads = TvThreadManager::Get();
    if (threads.WaitThread(m_thread, m_stopTimeoutMs) == kTvErrTimeout)
        threads.KillThread(m_thread);
    m_thread = 0;
    Disconnect(listener);
    return kTvOK;
}

void TvUSBDeviceNotify::Disconnect(Listener& listener) {
    // Cleared before the lock is tried: even when this returns early, a later notice finds
    // connected false and is dropped.
    listener.connected = false;
    // A callback in flight is waited for, unless the thread left behind is stuck in it.
    std::unique_lock lock(listener.callbackLock, std::try_to_lock);
    if (!lock.owns_lock() && listener.threadInside)
        return;
    if (!lock.owns_lock())
        lock.lock();
    listener.callback = nullptr;
    listener.context = nullptr;
}

TvStatus TvUSBDeviceNotify::ListenerThread(std::uintptr_t reference) {
    auto* owned = reinterpret_cast<std::shared_ptr<Listener>*>(reference);
    std::shared_ptr<Listener> listener = std::move(*owned);
    delete owned;
    TvStatus status = listener->monitor->Open();
    listener->openStatus = status;
    // openStatus must be written before this, because Start reads it as soon as the event wakes
    // it.
    listener->ready.Set();
    if (TvSucceeded(status))
        listener->monitor->Run(*listener);
    listener->monitor->Close();
    // Cleared only after Close, since from here on a new Start may hand the same monitor to
    // another thread.
    listener->threadInside = false;
    return status;
}

void TvUSBDeviceNotify::ForwardToHandler(std::uint32_t kind, std::uint16_t vendorId,
                                         std::uint16_t productId, void* handler) {
    static_cast<ITvUSBDeviceHandler*>(handler)->OnUSBDeviceChange(kind, vendorId, productId);
}

void TvUSBDeviceNotify::Listener::OnUSBDeviceChange(std::uint32_t kind, std::uint16_t vendorId,
                                                    std::uint16_t productId) {
    if (kind != kTvUSBDeviceArrival && kind != kTvUSBDeviceRemoval)
        return;
    std::lock_guard lock(callbackLock);
    if (connected && callback)
        callback(kind, vendorId, productId, context);
}
