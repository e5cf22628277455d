#pragma once
// Facts about MIDI bytes shared by every back end.
#include <chrono>
#include <cstdint>
#include <string>

class ITvMIDIOutPort;
class TvMIDIIdentityWatch;

// The bytes that open and close a System Exclusive message.
constexpr std::uint8_t kTvMIDISysExStart = 0xF0;
constexpr std::uint8_t kTvMIDISysExEnd = 0xF7;

// Bytes of a short message with this status byte: 3 for 8n 9n An Bn En F2, 2 for Cn Dn F1 F3,
// 1 for F8 FA FB FC FE FF, 0 for anything that is no short message (data bytes, F0, F4 to
// F7, F9, FD).
std::uint32_t TvMIDIShortMessageLength(std::uint8_t status);

// Packs a short message into the 4 bytes listeners receive: status, data bytes, zero padding.
// Missing data bytes (a truncated message) are zero.
void TvMIDIPackShort(const std::uint8_t* bytes, std::uint32_t available, std::uint8_t out[4]);

// How long a long message of `length` bytes is on its way to the device: (length + 2) / 3 * 2
// ms. Senders wait this long so the controller is never flooded.
constexpr std::chrono::milliseconds TvMIDILongMessageWireTime(std::uint32_t length) {
    return std::chrono::milliseconds((length + 2) / 3 * 2);
}

// Flag bit 1 of GetFlags: the port belongs to one of the maker's other devices.
constexpr std::uint32_t kTvMIDIPortFlagOtherDevice = 0x2;
// The flags of a port with this name. The maker's list is empty here, so this is 0; the two
// foot controllers never have bit 1.
std::uint32_t TvMIDIPortFlagsForName(const char* name);

// The MIDI client name of the editor and of qstctl. JACK makes a second client of the same name
// unique with a suffix ("-01").
inline constexpr const char* kTvMIDIProgramClientName = "Tavrin QST Control";

// Whether a "client:port" name is a port of one of our own programs (the client name above,
// with or without JACK's suffix): another editor or qstctl, never a controller.
bool TvMIDIIsProgramPortName(const std::string& name);

// After every successful Open of an output port whose name contains "QST": 100 universal
// identity requests through SendLong (busy or failed sends are skipped), then a pause of up to
// 567 ms, to wake the device's driver. The pause ends early once an identity reply has reached
// an input port of the system (watch, may be null) since the burst began: the device is awake.
// Other ports, and the ports of our own programs (whose client name holds "QST"), get nothing.
void TvMIDISendWakeUpBurst(ITvMIDIOutPort& port, const std::string& name,
                           const TvMIDIIdentityWatch* watch);
