#include "midi/TvMIDISys.h"

#include "midi/ITvMIDISys.h"
#include "midi/TvMIDIStatus.h"
#include "midi/loopback/TvMIDISys_Loopback.h"

namespace {

struct Slot {
    ITvMIDISys* system = nullptr;
    int references = 0;
};

struct Registry {
    int users = 0;
    int preferred = kTvMIDISysALSA;
    Slot slots[kTvMIDISysKindCount];
    TvMIDISysFactory factories[kTvMIDISysKindCount];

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
    static Registry registry;
    return registry;
}

bool ValidKind(int kind) {
    return kind >= 0 && kind < kTvMIDISysKindCount;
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
    if (registry.users > 0)
        --registry.users;
    if (registry.users > 0)
        return;
    for (Slot& slot : registry.slots) {
        delete slot.system;
        slot = Slot{};
    }
}

TvStatus TvMIDISysAcquireStatus(int kind, ITvMIDISys** system) {
    if (!system)
        return kTvErrBadArgument;
    *system = nullptr;
    if (!ValidKind(kind))
        return kTvMIDIErrGeneral;
    Slot& slot = TheRegistry().slots[kind];
    if (!slot.system) {
        const TvStatus status = TvMIDISysCreate(kind, &slot.system);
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

void TvMIDISysSetFactory(int kind, TvMIDISysFactory factory) {
    if (ValidKind(kind))
        TheRegistry().factories[kind] = std::move(factory);
}

TvStatus TvMIDISysCreate(int kind, ITvMIDISys** system) {
    if (!system)
        return kTvErrBadArgument;
    *system = nullptr;
    if (!ValidKind(kind) || !TheRegistry().factories[kind])
        return kTvMIDIErrGeneral;
    const TvStatus status = TheRegistry().factories[kind](system);
    if (TvFailed(status)) {
        delete *system;
        *system = nullptr;
        return status;
    }
    return *system ? status : kTvMIDIErrGeneral;
}

void TvMIDISysSetPreferredKind(int kind) {
    if (ValidKind(kind))
        TheRegistry().preferred = kind;
}

int TvMIDISysGetPreferredKind() {
    return TheRegistry().preferred;
}
