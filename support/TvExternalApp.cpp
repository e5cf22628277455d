#include "support/TvExternalApp.h"

#include "support/TvAppEventBlock.h"
#include "support/TvHandOverSocket.h"
#include "support/TvStringEx.h"

namespace {

// A running copy answers at once; a busy one still within this.
constexpr std::uint32_t kSendTimeoutMs = 5000;

// A socket stands for a class only; the title of "class:title" has no place in its name.
std::string ClassPart(const std::string& text) {
    return text.substr(0, text.find(':'));
}

} // namespace

const TvProgramDescriptor kTvKnownPrograms[] = {
    {kTvQSTUtilityProgramId, kTvQSTUtilitySemaphore, "", kTvQSTUtilityWindowClass,
     "com.tavrin.QSTControl"},
    {kTvProgramTableEnd, "", "", u"", ""},
};

TvExternalApp::TvExternalApp(const TvProgramDescriptor& descriptor) : m_descriptor(descriptor) {
    if (descriptor.semaphoreName != nullptr && descriptor.semaphoreName[0] != '\0')
        m_semaphoreCreated = m_semaphore.Create(1, descriptor.semaphoreName);
}

std::string TvExternalApp::WindowClassOf(const TvProgramDescriptor& descriptor) {
    if (descriptor.windowClass != nullptr && descriptor.windowClass[0] != '\0')
        return ClassPart(descriptor.windowClass);
    if (descriptor.windowClassWide != nullptr && descriptor.windowClassWide[0] != u'\0')
        return ClassPart(std::string(TvStringEx(descriptor.windowClassWide).View()));
    return {};
}

bool TvExternalApp::IsRunning() {
    if (!m_semaphoreCreated)
        return false;
    if (!m_semaphore.Wait(0))
        return true;
    m_semaphore.Release();
    return false;
}

bool TvExternalApp::FindSocket() {
    m_window.clear();
    const std::string windowClass = WindowClassOf(m_descriptor);
    return !windowClass.empty() && TvSucceeded(TvHandOver::SocketPath(windowClass, &m_window));
}

bool TvExternalApp::HasWindow() {
    return FindSocket() && TvHandOver::Probe(m_window);
}

bool TvExternalApp::SendEvent(const TvAppEvent& event) {
    // Sending finds out by itself whether anyone listens: no probe first.
    if (!FindSocket())
        return false;
    bool taken = false;
    return TvSucceeded(
               TvHandOver::Send(m_window, TvAppEventBlock::Build(event), kSendTimeoutMs, &taken)) &&
           taken;
}

bool TvExternalApp::Activate() {
    // A block of type 0 is no event: the receiver only raises its window for it.
    return SendEvent(TvAppEvent());
}
