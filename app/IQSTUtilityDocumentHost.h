#pragma once
// What the document commands use of the application: the patch document, the link to the
// controller (whether it is busy), the event queue (a patch opened later) and looking for the
// controller again. The shell implements it.
#include "support/TvAppEvent.h"

class IQSTUtilityControllerLink;
class QSTUtilityPatchDocument;

class IQSTUtilityDocumentHost {
public:
    virtual ~IQSTUtilityDocumentHost() = default;

    virtual QSTUtilityPatchDocument& Document() = 0;
    // Null without a controller link.
    virtual IQSTUtilityControllerLink* GetControllerLink() const = 0;
    virtual bool PostEvent(const TvAppEvent& event) = 0;
    // The saved ports, then every port.
    virtual void LookForController() = 0;
    // The MIDI monitor pane of the editor view.
    virtual void ShowMIDIMonitor(bool shown) { (void)shown; }
    virtual bool IsMIDIMonitorShown() const { return false; }
};
