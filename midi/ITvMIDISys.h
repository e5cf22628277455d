#pragma once
// A MIDI system: the list of the computer's ports and the factory of port objects.
#include <cstdint>

#include "support/TvStatus.h"

class TvStringEx;
template <class T> class TvArray;
class ITvMIDIInPort;
class ITvMIDIOutPort;

class ITvMIDISys {
public:
    virtual ~ITvMIDISys() = default;
    // Empties the list, then fills it in the system's order. On failure the list stays empty
    // and the status says why.
    [[nodiscard]] virtual TvStatus EnumOutputNames(TvArray<TvStringEx>& names) = 0;
    // The port of exactly that name, closed; null when no port has it.
    virtual ITvMIDIOutPort* CreateOutputPort(const TvStringEx& name) = 0;
    // Destroys the port (closing it) and clears the pointer; a null port is ignored.
    virtual void ReleaseOutputPort(ITvMIDIOutPort** port) = 0;
    [[nodiscard]] virtual TvStatus EnumInputNames(TvArray<TvStringEx>& names) = 0;
    virtual ITvMIDIInPort* CreateInputPort(const TvStringEx& name) = 0;
    virtual void ReleaseInputPort(ITvMIDIInPort** port) = 0;
    // kTvOK while the system can be used; otherwise why not: its server went away
    // (kTvMIDIErrServerGone) or stopped answering (kTvMIDIErrServerNotResponding).
    virtual TvStatus Health() { return kTvOK; }
};
