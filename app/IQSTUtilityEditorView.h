#pragma once
// The editor view as the application shell sees it.
#include "device/ControlRecord.h"
#include "support/TvAppEvent.h"

class IQSTUtilityEditorView {
public:
    virtual ~IQSTUtilityEditorView() = default;

    // Refreshes the row of record.control from the record; no row, nothing happens.
    virtual void RefreshRow(const ControlRecord& record) = 0;
    // Sees every dispatched event after the shell has handled it (the no-device text follows
    // the removal and attachment events).
    virtual void OnAppEvent(const TvAppEvent& event) = 0;
};
