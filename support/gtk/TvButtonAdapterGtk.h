#pragma once
// A push button. Command 1 (on): makes it the dialog's default button (Return presses it), or
// with false gives the default back to OK.
#include "support/gtk/TvCtrlAdapterGtk.h"

class TvButtonAdapterGtk : public TvCtrlAdapterGtk {
public:
    static constexpr std::int32_t kCmdSetDefault = 1;

    using TvCtrlAdapterGtk::TvCtrlAdapterGtk;

    std::intptr_t Command(std::int32_t operation, std::intptr_t a1, std::intptr_t a2,
                          std::intptr_t a3, std::intptr_t a4, std::intptr_t a5,
                          std::intptr_t a6) override;
};
