#pragma once
// What the editor view and its table use of the application: the settings model the rows show,
// the link to the controller (its model and firmware), the event queue (a dropped patch) and,
// as the receiver of the rows' notifications, the edit path. The shell implements it.
#include "support/TvAppEvent.h"
#include "xg/XGWidget.h"

class ControllerSettingsModel;
class IQSTUtilityControllerLink;
class QSTUtilityMIDIMonitor;

class IQSTUtilityEditorHost : public XGWidget::INotifyReceiver {
public:
    virtual ControllerSettingsModel& Settings() = 0;
    // Null without a controller link.
    virtual IQSTUtilityControllerLink* GetControllerLink() const = 0;
    // Any thread: queues a copy; false when the queue is full.
    virtual bool PostEvent(const TvAppEvent& event) = 0;
    // What the controller sent, for the MIDI monitor pane; null: the view shows no pane.
    virtual QSTUtilityMIDIMonitor* GetMIDIMonitor() { return nullptr; }
    virtual bool IsMIDIMonitorShown() const { return false; }
};
