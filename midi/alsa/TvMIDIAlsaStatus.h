#pragma once
// Negative errno values of the ALSA sequencer as MIDI status codes, treating each condition
// as the multimedia translation treats the same condition (input and output ports differ).
#include "support/TvStatus.h"

enum class TvMIDIAlsaDirection { kInput, kOutput };

TvStatus TvMIDIAlsaTranslate(int result, TvMIDIAlsaDirection direction);
