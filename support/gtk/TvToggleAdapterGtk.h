#pragma once
// A check box: 1 ticked, 0 clear. Setting a new value ticks or clears it and the dialog hears of
// the change (OnControlChanged); setting the value it has changes nothing and says nothing.
#include "support/gtk/TvCtrlAdapterGtk.h"

class TvToggleAdapterGtk : public TvCtrlAdapterGtk {
public:
    using TvCtrlAdapterGtk::TvCtrlAdapterGtk;

    [[nodiscard]] TvStatus SetValue(std::int32_t value) override;
    std::int32_t GetValue() override;
};
