/*
 * Keeps one shared MIDI system per kind and counts the references to it. Acquiring fills an empty
 * slot, from a system made ahead on another thread if one is pending, otherwise by running the
 * kind's factory on the spot; releasing the last reference empties the slot again. Start-up and
 * shutdown keep a separate count of users, and the shutdown that brings it to zero deletes what
 * the slots still hold.
 */
#include "midi/TvMIDISys.h"

#include <future>

#include "midi/ITvMIDISys.h"
#include "midi/TvMIDIStatus.h"
#include "midi/loopback/TvMIDISys_Loopback.h"

namespace {

struct Slot {
    ITvMIDISys* system = nullptr;
    int references = 0;
};

// What a factory run gives back through the future, so that its thread need not write to a slot.
struct Made {
    TvStatus status = kTvMIDIErrGeneral;
    ITvMIDISys* system = nullptr;
};

struct Registry {
    int users = 0;
    int preferred = kTvMIDISysALSA;
    Slot slots[kTvMIDISysKindCount];
    TvMIDISysFactory factories[kTvMIDISysKindCount];
    std::future<Made> prepared[kTvMIDISysKindCount];

    Registry() {
        factories[kTvMIDISysLoopback] = [](ITvMIDISys** system) {
            auto* loopback = new TvMIDISys_Loopback();
            loopback->SetWakeUpBurst(true);
            *system = loopback;
            return kTvOK;
        };
    }
};

Registry& TheRegistry() {
    // Built on the first call, so the loopback factory is in place before any slot is used.
    static Registry registry;
    return registry;
}

bool ValidKind(int kind) {
    return kind >= 0 && kind < kTvMIDISysKindCount;
}

// Works on its arguments alone, because TvMIDISysPrepare runs it on another thread. A success that
// left no system becomes kTvMIDIErrGeneral, so callers can rely on a non-null system whenever the
// status is not a failure.
TvStatus CreateWith(const TvMIDISysFactory& factory, ITvMIDISys** system) {
    *system = nullptr;
    if (!factory)
        return kTvMIDIErrGeneral;
    const TvStatus status = factory(system);
    if (TvFailed(status)) {
        // The factory may have stored a system before it failed; deleting null is harmless if it
        // did not.
        delete *system;
        *system = nullptr;
        return status;
    }
    return *system ? status : kTvMIDIErrGeneral;
}

} // namespace

TvStatus TvMIDISysStartup() {
    // Slots start empty; a system acquired before the first start-up stays in its slot rather
    // than being forgotten (and leaked).
    ++TheRegistry().users;
    return kTvOK;
}

void TvMIDISysShutdown() {
    Registry& registry = TheRegistry();
    // A shutdown without a matching start-up leaves the count at 0 and still runs the teardown
    // below.
    if (registry.users > 0)
        --registry.users;
    if (registry.users > 0)
        return;
    TvMIDISysDiscardPrepared();
    for (Slot& slot : registry.slots) {
        // The reference count is not consulted: pointers handed out by an acquire are invalid from
        // here on.
        delete slot.system;
        slot = Slot{};
    }
}

// What the factory made: a failure is the answer of this one acquire, the next one tries anew.
TvStatus TakePrepared(std::future<Made>& prepared, ITvMIDISys** system) {
    // Blocks until the factory's thread has finished.
    const Made made = prepared.get();
    prepared = {};
    *system = made.system;
    return made.status;
}

TvStatus TvMIDISysAcquireStatus(int kind, ITvMIDISys** system) {
    if (!system)
        return kTvErrBadArgument;
    *system = nullptr;
    if (!ValidKind(kind))
        return kTvMIDIErrGeneral;
    Slot& slot = TheRegistry().slots[kind];
    std::future<Made>& prepared = TheRegistry().prepared[kind];
    // With an empty slot, the first acquire makes the system and sets references to 1; a second
    // returns the same pointer with references at 2, and it then takes two releases to delete it.
    if (!slot.system) {
        const TvStatus status = prepared.valid() ? TakePrepared(prepared, &slot.system)
                                                 : TvMIDISysCreate(kind, &slot.system);
        if (TvFailed(status))
            return status;
    }
    ++slot.references;
    *system = slot.system;
    return kTvOK;
}

ITvMIDISys* TvMIDISysAcquire(int kind) {
    ITvMIDISys* system = nullptr;
    (void)TvMIDISysAcquireStatus(kind, &system);
    return system;
}

void TvMIDISysRelease(ITvMIDISys* system) {
    if (!system)
        return;
    // A system that is in no slot, such as one from TvMIDISysCreate, matches nothing and is left
    // alone.
    for (Slot& slot : TheRegistry().slots) {
        if (slot.system != system)
            continue;
        if (--slot.references <= 0) {
            delete slot.system;
            slot = Slot{};
        }
        return;
    }
}

void TvMIDISysPrepare(int kind) {
    if (!ValidKind(kind))
        return;
    Registry& registry = TheRegistry();
    if (registry.slots[kind].system || registry.prepared[kind].valid() || !registry.factories[kind])
        return;
    // The factory is copied: the registry may install another meanwhile.
    registry.prepared[kind] = std::async(std::launch::async, [factory = registry.factories[kind]] {
        Made made;
        made.status = CreateWith(factory, &made.system);
        return made;
    });
}

void TvMIDISysDiscardPrepared() {
    for (std::future<Made>& prepared : TheRegistry().prepared) {
        if (!prepared.valid())
            continue;
        ITvMIDISys* system = nullptr;
        (void)TakePrepared(prepared, &system);
        delete system;
    }
}

// A new factory affects later creations; a system already in its slot or being prepared stays as
// it is.
void TvMIDISysSetFactory(int kind, TvMIDISysFactory factory) {
    if (ValidKind(kind))
        TheRegistry().factories[kind] = std::move(factory);
}

TvStatus TvMIDISysCreate(int kind, ITvMIDISys** system) {
    if (!system)
        return kTvErrBadArgument;
    *system = nullptr;
    if (!ValidKind(kind))
        return kTvMIDIErrGeneral;
    return CreateWith(TheRegistry().factories[kind], system);
}

void TvMIDISysSetPreferredKind(int kind) {
    if (ValidKind(kind))
        TheRegistry().preferred = kind;
}

int TvMIDISysGetPreferredKind() {
    return TheRegistry().preferred;
}
