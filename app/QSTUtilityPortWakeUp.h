#pragma once
// Wakes the user-interface thread through a window port: its user message 1 comes back to the
// port's message handler (the application shell) on the window's thread.
#include "app/IQSTUtilityWakeUp.h"

class XGWindowPort;

class QSTUtilityPortWakeUp : public IQSTUtilityWakeUp {
public:
    explicit QSTUtilityPortWakeUp(XGWindowPort* port) : m_port(port) {}
    void WakeUp() override;

private:
    XGWindowPort* m_port;
};
