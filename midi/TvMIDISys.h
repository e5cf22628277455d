#pragma once
// The process-wide registry of MIDI systems, one slot per kind, each reference-counted.
// Called from the user-interface thread only (not locked); a system prepared ahead is made on a
// thread of its own, which touches nothing of the registry.
//
// The registry lives below the back ends, so the application installs the factories of the
// back ends it links (TvMIDISysInstallALSA, TvMIDISysInstallJACK) before acquiring; the
// loopback system is always available.
#include <functional>

#include "support/TvStatus.h"

class ITvMIDISys;

enum TvMIDISysKind : int {
    kTvMIDISysALSA = 0, // the default for users
    kTvMIDISysJACK = 1,
    kTvMIDISysLoopback = 2, // in-process virtual ports: tests and the demo mode
    kTvMIDISysKindCount = 3,
};

// Makes a new system of one kind; kTvMIDIErrGeneral when there is no MIDI system to talk to.
using TvMIDISysFactory = std::function<TvStatus(ITvMIDISys** system)>;

// Counts a user; returns 0.
TvStatus TvMIDISysStartup();
// Uncounts a user; at zero destroys every system of the registry.
void TvMIDISysShutdown();
// The shared system of a kind, made on first use; null when the kind has no factory or the
// factory failed (TvMIDISysAcquireStatus then tells why).
ITvMIDISys* TvMIDISysAcquire(int kind);
TvStatus TvMIDISysAcquireStatus(int kind, ITvMIDISys** system);
// Uncounts a reference to a system of the registry; destroys it at zero.
void TvMIDISysRelease(ITvMIDISys* system);

// Starts making the system of a kind with its factory now, on a thread of its own, so that the
// program's start does its other work meanwhile (joining a JACK server takes tens of ms): the
// next TvMIDISysAcquire of that kind takes what it made, waiting for it when it is not done.
// Nothing happens when the kind has no factory or its system exists or is being made.
void TvMIDISysPrepare(int kind);
// Waits for and destroys every system prepared and never acquired (a start that ends early).
void TvMIDISysDiscardPrepared();

// Installs (or, with an empty function, removes) the factory of a kind.
void TvMIDISysSetFactory(int kind, TvMIDISysFactory factory);
// A new system of a kind outside the registry, owned by the caller (delete it).
TvStatus TvMIDISysCreate(int kind, ITvMIDISys** system);

// The kind the program talks to (settings, --midi=, --simulate=); ALSA unless set. The device
// layer acquires this kind.
void TvMIDISysSetPreferredKind(int kind);
int TvMIDISysGetPreferredKind();
