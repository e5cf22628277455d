/*
 * Picks the MIDI system by a fixed precedence. The overload taking the store reads the setting
 * only when neither simulation nor the command line has decided.
 */
#include "app/QSTUtilityMIDIChoice.h"

#include "app/QSTUtilitySettingKeys.h"
#include "app/TvPrefStorage.h"
#include "midi/TvMIDISys.h"
#include "support/TvStringEx.h"

int ChooseMIDISystemKind(std::string_view midiOption, std::string_view setting, bool simulate) {
    if (simulate)
        return kTvMIDISysLoopback;
    if (!midiOption.empty())
        return midiOption == "jack" ? kTvMIDISysJACK : kTvMIDISysALSA;
    return TvStringEx(setting).CompareNoCase(TvStringEx("JACK")) == 0 ? kTvMIDISysJACK
                                                                      : kTvMIDISysALSA;
}

int ChooseMIDISystemKind(std::string_view midiOption, TvPrefStorage& settings, bool simulate) {
    if (simulate || !midiOption.empty())
        return ChooseMIDISystemKind(midiOption, std::string_view{}, simulate);
    return ChooseMIDISystemKind(midiOption, QSTReadSetting(settings, kQSTSettingMIDISystem).View(),
                                simulate);
}
