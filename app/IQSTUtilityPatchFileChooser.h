#pragma once
// The open and save dialogs of the patch commands. QSTUtilityPatchFileChooserNone answers as
// a dismissed dialog does, for tools and tests and until the program's dialogs are plugged in.
// User-interface thread only.
#include "support/TvStringEx.h"

class IQSTUtilityPatchFileChooser {
public:
    virtual ~IQSTUtilityPatchFileChooser() = default;

    // Save As, proposing the file name of currentPath (nothing when it is empty): true with
    // the chosen path, an existing file's replacement confirmed.
    virtual bool ChoosePatchToSave(const TvStringEx& currentPath, TvStringEx& path) = 0;
    // Open: true with the path of the chosen file.
    virtual bool ChoosePatchToOpen(TvStringEx& path) = 0;
};

class QSTUtilityPatchFileChooserNone final : public IQSTUtilityPatchFileChooser {
public:
    bool ChoosePatchToSave(const TvStringEx&, TvStringEx&) override { return false; }
    bool ChoosePatchToOpen(TvStringEx&) override { return false; }
};
