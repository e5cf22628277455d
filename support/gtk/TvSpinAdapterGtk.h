#pragma once
// A spin button: the value is its number, the text that of its own entry (the "buddy" of the
// classic spin controls, which GTK builds in).
#include "support/gtk/TvCtrlAdapterGtk.h"

class TvSpinAdapterGtk : public TvCtrlAdapterGtk {
public:
    using TvCtrlAdapterGtk::TvCtrlAdapterGtk;

    [[nodiscard]] TvStatus SetValue(std::int32_t value) override;
    std::int32_t GetValue() override;
};
