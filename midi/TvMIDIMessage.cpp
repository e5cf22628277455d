/*
 * Derives short-message lengths from the status byte, pads short messages to four bytes, and wakes
 * the device behind an output port with a burst of identity requests. The burst is limited to
 * ports whose name holds the mark and is not one of the program's own. With a watch, the pause
 * afterwards ends at the first new reply; without one it runs in full.
 */
#include "midi/TvMIDIMessage.h"

#include <chrono>
#include <string_view>
#include <thread>

#include "midi/ITvMIDIOutPort.h"
#include "midi/TvMIDIIdentityWatch.h"
#include "support/TvTrace.h"

namespace {

// The burst goes to an output port whose name holds this.
constexpr const char* kWakeUpPortMark = "QST";
constexpr int kWakeUpRequests = 100;
constexpr std::chrono::milliseconds kWakeUpPause{567};

} // namespace

std::uint32_t TvMIDIShortMessageLength(std::uint8_t status) {
    if (status < 0x80)
        return 0;
    if (status < 0xF0) {
        // The low four bits are the channel, so 0xC5 masks to 0xC0 and gives 2, while 0x95 gives
        // 3.
        const std::uint8_t kind = status & 0xF0;
        return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    }
    switch (status) {
    case 0xF2:
        return 3;
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
        return 1;
    default:
        return 0;
    }
}

void TvMIDIPackShort(const std::uint8_t* bytes, std::uint32_t available, std::uint8_t out[4]) {
    const std::uint32_t length = available ? TvMIDIShortMessageLength(bytes[0]) : 0;
    // With 90 3C and available 2, the length is 3 but the result is 90 3C 00 00.
    for (std::uint32_t i = 0; i < 4; ++i)
        out[i] = (i < length && i < available) ? bytes[i] : 0;
}

std::uint32_t TvMIDIPortFlagsForName(const char* name) {
    // The maker's other devices are not known to this program.
    (void)name;
    return 0;
}

bool TvMIDIIsProgramPortName(const std::string& name) {
    const std::string_view program = kTvMIDIProgramClientName;
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos || name.compare(0, program.size(), program) != 0)
        return false;
    // The program name holds no colon, so after the prefix match the colon lies at or beyond its
    // end and the subtraction cannot wrap.
    const std::string_view suffix =
        std::string_view(name).substr(program.size(), colon - program.size());
    if (suffix.empty())
        return true;
    // "-01" passes; "-" alone and "-x" do not.
    return suffix.size() > 1 && suffix[0] == '-' &&
           suffix.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

void TvMIDISendWakeUpBurst(ITvMIDIOutPort& port, const std::string& name,
                           const TvMIDIIdentityWatch* watch) {
    // Another editor or qstctl never answers: a burst would only cost it and us the pause.
    if (name.find(kWakeUpPortMark) == std::string::npos || TvMIDIIsProgramPortName(name))
        return;
    TraceFormat(kTvTraceNormal, "MIDI out \"%s\": wake-up burst of %d identity requests\n",
                name.c_str(), kWakeUpRequests);
    // Read before the first request, so a reply that arrives during the burst also ends the pause.
    const std::uint64_t before = watch ? watch->Count() : 0;
    static const std::uint8_t kIdentityRequest[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    for (int i = 0; i < kWakeUpRequests; ++i)
        (void)port.SendLong(kIdentityRequest, sizeof kIdentityRequest);
    if (!watch) {
        std::this_thread::sleep_for(kWakeUpPause);
        return;
    }
    const auto pauseStart = std::chrono::steady_clock::now();
    if (watch->WaitForMoreThan(before, kWakeUpPause)) {
        const auto paused = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - pauseStart);
        TraceFormat(kTvTraceNormal,
                    "MIDI out \"%s\": awake, an identity reply came %lld ms "
                    "into the pause\n",
                    name.c_str(), static_cast<long long>(paused.count()));
    }
}
