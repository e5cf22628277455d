/*
 * Answers for a control that is not there; no call changes the object, so a single instance can be
 * shared.
 */
#include "support/TvNullCtrl.h"

#include "support/TvDialogStatus.h"

TvNullCtrl& TvNullCtrl::Get() {
    static TvNullCtrl instance;
    return instance;
}

TvStatus TvNullCtrl::SetValue(std::int32_t) {
    return kTvDlgErrNotSupported;
}

TvStatus TvNullCtrl::SetText(const TvStringEx&) {
    return kTvDlgErrNotSupported;
}

TvStatus TvNullCtrl::GetText(char* buffer, std::uint32_t& size) {
    // Tested before size is cleared, since size says whether the buffer has room for the
    // terminator.
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    size = 0;
    return kTvDlgErrNotSupported;
}

std::intptr_t TvNullCtrl::Command(std::int32_t, std::intptr_t, std::intptr_t, std::intptr_t,
                                  std::intptr_t, std::intptr_t, std::intptr_t) {
    return -1;
}
