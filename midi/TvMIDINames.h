#pragma once
// Port names cross the interfaces as TvStringEx; the back ends keep them as std::string.
#include <string>
#include <vector>

class TvStringEx;
template <class T> class TvArray;

std::string TvMIDINameText(const TvStringEx& name);
void TvMIDINameAssign(TvStringEx& name, const std::string& text);
void TvMIDINameListAssign(TvArray<TvStringEx>& list, const std::vector<std::string>& names);
