/*
 * Works out dialog behaviour from plain values, keeping no state between calls and touching no
 * window. The button table is the single source for message boxes: the default and Escape answers
 * are both derived from it, so a changed set changes them as well. The filter, path and access-key
 * functions scan their input once or twice and build new text, leaving the argument as it was.
 * Rectangles are centred first and pushed back into the work area afterwards.
 */
#include "support/TvDialogRules.h"

#include <string>
#include <string_view>

#include "support/TvDialogBackend.h"
#include "support/TvFourCC.h"

namespace {

constexpr TvMessageBoxButton kOK{kTvMsgResultOK, "OK", TvFourCC("OK__")};
constexpr TvMessageBoxButton kCancel{kTvMsgResultCancel, "Cancel", TvFourCC("CNCL")};
constexpr TvMessageBoxButton kYes{kTvMsgResultYes, "&Yes", TvFourCC("YES_")};
constexpr TvMessageBoxButton kNo{kTvMsgResultNo, "&No", TvFourCC("NO__")};
constexpr TvMessageBoxButton kRetry{kTvMsgResultRetry, "&Retry", TvFourCC("RTRY")};
// Gives the same answer as kRetry and differs only in text and entry; no set holds both.
constexpr TvMessageBoxButton kTryAgain{kTvMsgResultRetry, "&Try Again", TvFourCC("TRYA")};
constexpr TvMessageBoxButton kContinue{kTvMsgResultContinue, "&Continue", TvFourCC("CONT")};

// Trims spaces and drops empty pieces: "*.qst; *.qsu;" gives "*.qst" and "*.qsu".
std::vector<TvStringEx> SplitPatterns(std::string_view text) {
    std::vector<TvStringEx> patterns;
    std::size_t start = 0;
    // start may equal the size after a final ';'. substr allows that and yields an empty piece,
    // which is dropped; the next step goes past the size and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view pattern = text.substr(start, end - start);
        while (!pattern.empty() && pattern.front() == ' ')
            pattern.remove_prefix(1);
        while (!pattern.empty() && pattern.back() == ' ')
            pattern.remove_suffix(1);
        if (!pattern.empty())
            patterns.emplace_back(pattern);
        start = end + 1;
    }
    return patterns;
}

// Moves [low, high) by the least amount that puts its high edge at or before limitHigh, then
// its low edge at or after limitLow.
void FitSpan(std::int32_t& low, std::int32_t& high, std::int32_t limitLow, std::int32_t limitHigh) {
    if (high > limitHigh) {
        low -= high - limitHigh;
        high = limitHigh;
    }
    // Done second so that the low edge wins when both cannot fit: [-10, 130) within 0 to 100 first
    // becomes [-40, 100), then [0, 140).
    if (low < limitLow) {
        high += limitLow - low;
        low = limitLow;
    }
}

} // namespace

std::vector<TvMessageBoxButton> TvMessageBoxButtons(std::int32_t buttonSet) {
    switch (buttonSet) {
    case kTvMsgButtonsOKCancel:
        return {kOK, kCancel};
    case kTvMsgButtonsYesNo:
        return {kYes, kNo};
    case kTvMsgButtonsYesNoCancel:
        return {kYes, kNo, kCancel};
    case kTvMsgButtonsRetryCancel:
        return {kRetry, kCancel};
    case kTvMsgButtonsCancelTryContinue:
        return {kCancel, kTryAgain, kContinue};
    // Also serves kTvMsgButtonsOK. No set is empty, and the callers that use front() depend on
    // that.
    default:
        return {kOK};
    }
}

std::int32_t TvMessageBoxDefaultResult(std::int32_t buttonSet) {
    return TvMessageBoxButtons(buttonSet).front().result;
}

// For Yes/No, a requested No is kept, while a requested Cancel is not in the set and falls back to
// Yes.
std::int32_t TvMessageBoxDefaultResult(std::int32_t buttonSet, std::int32_t requested) {
    for (const TvMessageBoxButton& button : TvMessageBoxButtons(buttonSet)) {
        if (button.result == requested)
            return requested;
    }
    return TvMessageBoxDefaultResult(buttonSet);
}

std::int32_t TvMessageBoxEscapeResult(std::int32_t buttonSet) {
    const auto buttons = TvMessageBoxButtons(buttonSet);
    // The answers form the outer loop so that Cancel beats No whatever the button order:
    // Yes/No/Cancel lists No first but still answers Cancel.
    for (std::int32_t answer : {kTvMsgResultCancel, kTvMsgResultNo}) {
        for (const TvMessageBoxButton& button : buttons) {
            if (button.result == answer)
                return answer;
        }
    }
    return buttons.front().result;
}

std::vector<TvFileFilterEntry> TvParseFileFilter(const TvStringEx& filter) {
    std::vector<TvFileFilterEntry> entries;
    const std::string_view text = filter.View();
    std::size_t pos = 0;
    auto next = [&](std::string_view& field) {
        // pos equal to the size still yields one last empty field, the one after a closing '|';
        // beyond the size there are no more fields.
        if (pos > text.size())
            return false;
        std::size_t end = text.find('|', pos);
        if (end == std::string_view::npos)
            end = text.size();
        field = text.substr(pos, end - pos);
        pos = end + 1;
        return true;
    };
    std::string_view description;
    std::string_view patterns;
    // "A|*.a||" gives the pair A and *.a, then an empty description that ends the list. "A|*.a"
    // ends because next has no field left.
    while (next(description) && !description.empty()) {
        // A failed next leaves its argument alone, so without this the last description would take
        // over the patterns of the pair before it.
        if (!next(patterns))
            patterns = {};
        TvFileFilterEntry entry{TvStringEx(description), SplitPatterns(patterns)};
        if (!entry.patterns.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

TvStringEx TvApplyDefaultExtension(const TvStringEx& path, const TvStringEx& extension) {
    if (extension.IsEmpty())
        return path;
    std::string text(path.View());
    const std::size_t slash = text.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (nameStart >= text.size())
        return path; // a folder, not a file name
    const std::size_t dot = text.rfind('.');
    // A dot inside a folder name lies before nameStart, and the dot of ".qst" lies on it; neither
    // starts an extension. So "/a.b/name" becomes "/a.b/name.qst".
    const bool hasDot = dot != std::string::npos && dot > nameStart;
    if (hasDot && dot + 1 < text.size())
        return path;
    if (hasDot)
        text.pop_back(); // "name." means the name without an extension
    text += '.';
    text += extension.View();
    return TvStringEx(std::string_view(text));
}

TvStringEx TvParentFolder(const TvStringEx& path) {
    const std::string_view text = path.View();
    const std::size_t slash = text.rfind('/');
    if (slash == std::string_view::npos)
        return TvStringEx();
    // For "/name" the slash is at 0, and one character is kept so that the root does not turn into
    // an empty path.
    return TvStringEx(text.substr(0, slash == 0 ? 1 : slash));
}

TvDlgRect TvCenterRect(const TvDlgRect& window, const TvDlgRect& reference,
                       const TvDlgRect& workArea) {
    // Added in 64 bits, since the sum of two 32-bit edges can overflow 32 bits.
    const std::int64_t centreX = (std::int64_t{reference.left} + reference.right) / 2;
    const std::int64_t centreY = (std::int64_t{reference.top} + reference.bottom) / 2;
    TvDlgRect placed;
    placed.left = static_cast<std::int32_t>(centreX - window.Width() / 2);
    placed.top = static_cast<std::int32_t>(centreY - window.Height() / 2);
    // Taken from the placed left edge, so an odd width survives the halving: width 5 around 100
    // runs from 98 to 103.
    placed.right = placed.left + window.Width();
    placed.bottom = placed.top + window.Height();
    FitSpan(placed.left, placed.right, workArea.left, workArea.right);
    FitSpan(placed.top, placed.bottom, workArea.top, workArea.bottom);
    return placed;
}

TvStringEx TvAccessKeyToUnderline(const TvStringEx& text) {
    const std::string_view in = text.View();
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A '&' at the very end marks no letter and is copied as it stands. "Save &As" becomes
        // "Save _As", and "R&&D" becomes "R&D".
        if (in[i] == '&' && i + 1 < in.size()) {
            ++i;
            out += in[i] == '&' ? "&" : "_";
            if (in[i] != '&')
                out += in[i];
        } else if (in[i] == '_') {
            out += "__";
        } else {
            out += in[i];
        }
    }
    return TvStringEx(std::string_view(out));
}

TvStringEx TvUnderlineToAccessKey(const TvStringEx& text) {
    const std::string_view in = text.View();
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The pair is consumed together, so the second '_' of "__" cannot start a mark of its own:
        // "a__b" becomes "a_b". A single '_' at the end is kept.
        if (in[i] == '_' && i + 1 < in.size()) {
            ++i;
            out += in[i] == '_' ? "_" : "&";
            if (in[i] != '_')
                out += in[i];
        } else if (in[i] == '&') {
            out += "&&";
        } else {
            out += in[i];
        }
    }
    return TvStringEx(std::string_view(out));
}

TvStringEx TvStripAccessKey(const TvStringEx& text) {
    const std::string_view in = text.View();
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Skips the mark and copies the next character unseen, so "&Yes" gives "Yes" and "R&&D"
        // gives "R&D"; a final '&' stays.
        if (in[i] == '&' && i + 1 < in.size())
            ++i;
        out += in[i];
    }
    return TvStringEx(std::string_view(out));
}
