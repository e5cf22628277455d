// System Exclusive input of any shape, cut into buffers of any size, through the device I/O's
// reassembly ring and routing: nothing may read or write outside the ring or the callbacks'
// copies. The first byte picks the ring size (a small ring wraps and overflows often).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi/TvMIDIDeviceIO.h"

namespace {

bool CopyOut(TvMIDIDeviceIO* io, void*, std::uint32_t, std::uint32_t, std::uint32_t start,
             std::uint32_t length) {
    std::vector<std::uint8_t> copy(length);
    return io->ReadSysEx(start, copy.data(), length) <= length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint32_t ringSize = 1 + data[0] % 64 * 8;
    TvMIDIDeviceIO io(ringSize);
    (void)io.Start(); // no ports: the ring only
    io.AddSysExCallback(kTvMIDIAny, kTvMIDIAny, &CopyOut, nullptr);
    io.AddSysExCallback(0x0011007F, 0x01, &CopyOut, nullptr);
    // Each piece's length comes from the byte before it.
    std::size_t at = 1;
    while (at < size) {
        const std::size_t piece = std::min<std::size_t>(1 + data[at] % 200, size - at - 1);
        ++at;
        (void)io.OnSysExData(nullptr, data + at, static_cast<std::uint32_t>(piece));
        at += piece;
    }
    if (size >= 16)
        (void)TvMIDIDeviceIO::DecodeIdentityReply(data);
    return 0;
}
