#pragma once
// Which MIDI system the program talks through. The command line wins (--simulate, then
// --midi=alsa|jack), then the setting kQSTSettingMIDISystem ("JACK" selects JACK); otherwise
// ALSA. A simulated controller always lives on the in-process loopback system.
#include <string_view>

class TvPrefStorage;

// midiOption: the value of --midi ("" when not given); setting: the value of
// "Device"/"MIDISystem" ("" when unset); simulate: whether --simulate was given.
int ChooseMIDISystemKind(std::string_view midiOption, std::string_view setting, bool simulate);

// ChooseMIDISystemKind with the setting read from the store.
int ChooseMIDISystemKind(std::string_view midiOption, TvPrefStorage& settings, bool simulate);
