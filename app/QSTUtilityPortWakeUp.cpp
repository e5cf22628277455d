#include "app/QSTUtilityPortWakeUp.h"

#include "app/QSTUtilityAppShell.h"
#include "xg/XGWindowPort.h"

void QSTUtilityPortWakeUp::WakeUp() {
    // A window that is already gone has nobody left to drain: nothing to do.
    (void)m_port->PostMessageToHandler(QSTUtilityAppShell::kMsgEventsWaiting, 0);
}
