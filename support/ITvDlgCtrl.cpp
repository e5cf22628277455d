/*
 * Reads a control's text in two calls, one to measure and one to fetch, and supplies the copy
 * routine that cuts a long text at a whole character.
 */
#include "support/ITvDlgCtrl.h"

#include <cstring>
#include <vector>

#include "support/TvDialogStatus.h"
#include "support/TvUtf8.h"

TvStringEx TvDlgGetText(ITvDlgCtrl& control) {
    std::uint32_t size = 0;
    if (TvFailed(control.GetText(nullptr, size)) || size <= 1)
        return TvStringEx();
    std::vector<char> buffer(size);
    if (TvFailed(control.GetText(buffer.data(), size)))
        return TvStringEx();
    return TvStringEx(buffer.data());
}

TvStatus TvDlgCopyText(const TvStringEx& text, char* buffer, std::uint32_t& size) {
    const std::uint32_t room = size;
    const std::uint32_t length = text.GetByteLength();
    size = length + 1;
    if (buffer == nullptr || room == 0)
        return kTvOK;
    const char* bytes = text.CStr();
    // The longest run of whole characters that fits before the terminator.
    std::uint32_t copied = 0;
    while (copied < length) {
        std::uint32_t step = Utf8CharSize(bytes + copied);
        // A byte that gives no size counts as one, so the loop moves on.
        if (step == 0)
            step = 1;
        // One byte is kept for the terminator: with room 5, three ASCII letters and a three-byte
        // character copy 3 bytes, since 3 + 3 exceeds 4, and size still reports 7.
        if (copied + step > room - 1)
            break;
        copied += step;
    }
    std::memcpy(buffer, bytes, copied);
    buffer[copied] = '\0';
    return kTvOK;
}
