#include "midi/alsa/TvMIDIAlsaStatus.h"

#include <cerrno>

#include "midi/TvMIDIStatus.h"

TvStatus TvMIDIAlsaTranslate(int result, TvMIDIAlsaDirection direction) {
    const bool input = direction == TvMIDIAlsaDirection::kInput;
    if (result >= 0)
        return kTvOK;
    switch (-result) {
    case ENOENT: // no such port or client: a bad device id, or no device
    case ENODEV:
    case ENXIO:
    case EBADF: // invalid handle
    case EBADFD:
        return kTvMIDIErrNoDevice;
    case EBUSY:  // allocated
    case EAGAIN: // not ready
        return kTvMIDIErrNotReady;
    case ENOMEM:
    case ENOSPC:
    case ENOBUFS:
        return kTvMIDIErrNoMemory;
    case EINVAL: // invalid parameter
        return kTvMIDIErrBadArgument;
    case ENOSYS: // no driver
        return input ? kTvMIDIErrNoDevice : kTvMIDIErrGeneral;
    case EOPNOTSUPP: // invalid flag
        return input ? kTvMIDIErrBadArgument : kTvMIDIErrGeneral;
    case EINPROGRESS: // still playing
        return input ? kTvMIDIErrNotReady : kTvMIDIErrGeneral;
    default:
        return kTvMIDIErrGeneral;
    }
}
