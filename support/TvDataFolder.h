#pragma once
// The installation's data folder (<prefix>/share) of a program in the given folder.
//
// An installed program lives in <prefix>/bin and its data in <prefix>/share/Tavrin/QST; that
// layout wins wherever it is found, even below a build tree (a DESTDIR or a prefix inside the
// build folder), so that an installed copy never reads a build's data. Otherwise a program of a
// build tree uses the build's staged <build>/share (the first folder above it that holds a
// CMakeCache.txt). Otherwise <prefix>/share, whether it exists or not.
#include <string>
#include <string_view>

std::string TvDataFolderOfProgram(std::string_view programFolder);
