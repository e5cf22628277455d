#pragma once
// The device connection as the application shell drives it: every wait on the controller (the
// scan, settings requests, writes) happens elsewhere, and the user-interface thread only hands
// requests over and hears how they ended. QSTUtilityControllerWorker implements it with a
// thread of its own. Every operation runs on the user-interface thread; callbacks run there too,
// from DeliverResults, in the order the work finished.
#include <cstdint>
#include <vector>

#include "device/IQSTUtilityDocumentDevice.h"
#include "midi/TvMIDIDeviceIO.h"
#include "support/TvStringEx.h"

class IQSTUtilityControllerLink : public IQSTUtilityDocumentDevice {
public:
    // What the connection holds, as of the last request that finished.
    struct State {
        bool present = false;
        _TvMIDI_DEVICE device; // identity kTvMIDIAny without a controller
        std::uint8_t model = 2;
        // The connected controller's ports, or the names last chosen when there is none.
        TvStringEx inPort;
        TvStringEx outPort;
        // Every port of the MIDI system, as the last search saw them.
        std::vector<TvStringEx> inputs;
        std::vector<TvStringEx> outputs;
    };
    // What the connection is busy with, for the window to show.
    enum class Activity : std::uint8_t {
        kIdle,
        kLooking,       // connecting to ports or scanning them
        kReading,       // a settings request
        kWriting,       // writes of single controls: writesDone of writesTotal
        kWritingAll,    // the write of all 17 controls
        kDisconnecting, // also before a system sleep
        kWaking,        // after a system sleep
    };
    struct Progress {
        Activity activity = Activity::kIdle;
        std::uint32_t writesDone = 0;
        std::uint32_t writesTotal = 0;
    };
    // A search: the two named ports when both are given (or, with lastPorts, the ports the
    // connection used last), then every port when that finds no controller.
    struct Search {
        TvStringEx inPort;
        TvStringEx outPort;
        bool lastPorts = false;
        std::uint32_t settleMs = 0; // a pause first (the ports of a controller just plugged in)
    };

    virtual State GetState() const = 0;
    bool IsDevicePresent() const { return GetState().present; }
    // The connected controller's model, else the one chosen for working without one.
    virtual std::uint8_t GetModel() const = 0;
    virtual void SetModel(std::uint8_t model) = 0;
    virtual Progress GetProgress() const = 0;
    // Anything queued or under way.
    virtual bool IsBusy() const = 0;

    // done(0) when the search left a controller connected; negative when none answered.
    virtual void Find(const Search& search, Done done) = 0;
    virtual void Disconnect(Done done = {}) = 0;
    // Before a system sleep: disconnects and gives the MIDI system back.
    virtual void Suspend(Done done = {}) = 0;
    // After it: waits settleMs, then takes the MIDI system again; negative when it cannot.
    virtual void Resume(std::uint32_t settleMs, Done done) = 0;

    // Runs the callbacks of the work that finished since the last call.
    virtual void DeliverResults() = 0;
};
