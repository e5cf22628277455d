#pragma once
// The editor view as the application shell sees it.
#include <cstdint>
#include <optional>
#include <vector>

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
    // The control of the selected row; none without a selected row.
    virtual std::optional<std::uint8_t> GetSelectedControl() const { return std::nullopt; }
    // The controls of its rows, in row order.
    virtual std::vector<std::uint8_t> GetControls() const { return {}; }
    // A text field is being edited (its own copy and paste keys are its own then).
    virtual bool IsEditingText() const { return false; }
    // Shows or hides the MIDI monitor pane (the window takes the view's new size).
    virtual void ShowMIDIMonitor(bool shown) { (void)shown; }
};
