#pragma once
// The rules of the dialog layer that do not depend on the window system, shared by every back
// end: which buttons a message box shows and what each answers, the file dialog's filter and
// extension rules, where a centred window goes, and access keys in texts.
#include <cstdint>
#include <vector>

#include "support/TvStringEx.h"

struct TvMessageBoxButton {
    std::int32_t result; // kTvMsgResult...
    // Its text: the built-in one, and its entry in the string group 'BASE' ("&" marks the
    // access key).
    const char* defaultText;
    std::uint32_t entry;
};

// The buttons of a button set in the order they show; the first is the default (Return).
// An unknown set shows OK.
std::vector<TvMessageBoxButton> TvMessageBoxButtons(std::int32_t buttonSet);
std::int32_t TvMessageBoxDefaultResult(std::int32_t buttonSet);
// requested when it is one of the set's buttons, else the set's default.
std::int32_t TvMessageBoxDefaultResult(std::int32_t buttonSet, std::int32_t requested);
// What Escape, the close box and a box that went with its owner answer: the answer that
// changes nothing. Cancel when the set has it, No for Yes/No, OK for the OK box.
std::int32_t TvMessageBoxEscapeResult(std::int32_t buttonSet);

struct TvFileFilterEntry {
    TvStringEx description;
    std::vector<TvStringEx> patterns;
};

// "description|pattern|description|pattern||": the list ends at the first empty description
// or at the end; a description without patterns is dropped; patterns split at ';'.
std::vector<TvFileFilterEntry> TvParseFileFilter(const TvStringEx& filter);

// path with "." and extension added when its file name has none (a name whose only dot is its
// first character, such as ".qst", has none; a trailing dot is replaced). Unchanged when
// extension is empty.
TvStringEx TvApplyDefaultExtension(const TvStringEx& path, const TvStringEx& extension);

// The folder part of path (up to its last '/', "/" for a file in the root; empty without one).
TvStringEx TvParentFolder(const TvStringEx& path);

struct TvDlgRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool operator==(const TvDlgRect&) const = default;
};

// window moved, not resized, so its centre lies on reference's centre, then back inside
// workArea: an edge past the right or bottom moves it left or up, and then an edge past the
// left or top moves it right or down, so a window larger than the work area keeps its top-left
// corner (and its title) on the screen.
TvDlgRect TvCenterRect(const TvDlgRect& window, const TvDlgRect& reference,
                       const TvDlgRect& workArea);

// "&" access keys as GTK writes them: "&x" becomes "_x", "&&" a plain "&", "_" becomes "__".
TvStringEx TvAccessKeyToUnderline(const TvStringEx& text);
// The reverse, for reading a text back: "_x" becomes "&x", "__" a plain "_", "&" becomes "&&".
TvStringEx TvUnderlineToAccessKey(const TvStringEx& text);
// The text without its access-key marks.
TvStringEx TvStripAccessKey(const TvStringEx& text);
