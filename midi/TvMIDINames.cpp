/*
 * Converts port names between TvStringEx and std::string, singly or as a whole list.
 */
#include "midi/TvMIDINames.h"

#include "support/TvArray.h"
#include "support/TvStringEx.h"

std::string TvMIDINameText(const TvStringEx& name) {
    return std::string(name.View());
}

void TvMIDINameAssign(TvStringEx& name, const std::string& text) {
    name.Assign(std::string_view(text));
}

void TvMIDINameListAssign(TvArray<TvStringEx>& list, const std::vector<std::string>& names) {
    // Cleared first, so an empty names vector leaves an empty list.
    list.RemoveAll();
    for (const std::string& text : names)
        list.Add(TvStringEx(std::string_view(text)));
}
