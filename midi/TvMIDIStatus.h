#pragma once
// Status codes of the MIDI layer. Busy is positive: it is not a failure, the caller retries.
#include "support/TvStatus.h"

constexpr TvStatus kTvMIDIOutputBusy = 0x00009000;
constexpr TvStatus kTvMIDIErrGeneral = TvCode(0x80009000u);  // also: no MIDI system
constexpr TvStatus kTvMIDIErrNoDevice = TvCode(0x80009001u); // no such port, or it was removed
constexpr TvStatus kTvMIDIErrCloseFailed = TvCode(0x80009003u);
constexpr TvStatus kTvMIDIErrNotReady = TvCode(0x80009004u); // busy or not ready
constexpr TvStatus kTvMIDIErrBadArgument = TvCode(0x80009006u);
constexpr TvStatus kTvMIDIErrNoMemory = TvCode(0x80009007u);
constexpr TvStatus kTvMIDIErrNotOpen = TvCode(0x80009008u);
constexpr TvStatus kTvMIDIErrRingFull = TvCode(0x80009009u);
constexpr TvStatus kTvMIDIErrTimeout = TvCode(0x8000900Cu); // also: no device answered
// A MIDI server of our own kind (JACK) went away or dropped us, or stopped answering.
constexpr TvStatus kTvMIDIErrServerGone = TvCode(0x8000900Du);
constexpr TvStatus kTvMIDIErrServerNotResponding = TvCode(0x8000900Eu);
