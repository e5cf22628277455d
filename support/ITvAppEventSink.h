#pragma once
// Where other threads hand application events to the user-interface thread. The application
// shell implements it; lower layers (the device connection, the program registry) post through
// it without knowing the shell.
#include "support/TvAppEvent.h"

class ITvAppEventSink {
public:
    virtual ~ITvAppEventSink() = default;
    // Queues a copy and wakes the user-interface thread; false when the queue is full (the event
    // is dropped). Callable from any thread.
    virtual bool PostEvent(const TvAppEvent& event) = 0;
};
