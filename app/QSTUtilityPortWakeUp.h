#pragma once
// Wakes the user-interface thread through a window port: its user message 1 comes back to the
// port's message handler (the application shell) on the window's thread. It keeps the port's
// post link, not the port, so a thread that wakes up after the window has gone touches nothing
// that went with it.
#include <memory>

#include "app/IQSTUtilityWakeUp.h"

class XGPostLink;
class XGWindowPort;

class QSTUtilityPortWakeUp : public IQSTUtilityWakeUp {
public:
    explicit QSTUtilityPortWakeUp(const XGWindowPort& port);
    void WakeUp() override;

protected:
    // What a delayed wake-up posts through, once its time has come.
    const std::shared_ptr<XGPostLink>& GetLink() const { return m_link; }

private:
    std::shared_ptr<XGPostLink> m_link;
};
