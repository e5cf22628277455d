#include "app/QSTUtilityPortWakeUp.h"

#include "app/IQSTUtilityWindowMessages.h"
#include "xg/XGPostLink.h"
#include "xg/XGWindowPort.h"

QSTUtilityPortWakeUp::QSTUtilityPortWakeUp(const XGWindowPort& port) : m_link(port.GetPostLink()) {}

void QSTUtilityPortWakeUp::WakeUp() {
    // A window that is already gone has nobody left to drain: nothing to do.
    if (m_link)
        (void)m_link->Post(IQSTUtilityWindowMessages::kMsgEventsWaiting, 0);
}
