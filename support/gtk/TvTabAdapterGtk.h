#pragma once
// Tab pages (GtkNotebook): the value is the selected page; the pages' controls belong to the
// dialog like any other. Show shows the selected page (with the tabs) or hides every page.
// Command 1 (index, label as const char*): with a label, inserts an empty page there (negative
// appends) and answers its index; without one, selects the page.
#include "support/gtk/TvCtrlAdapterGtk.h"

class TvTabAdapterGtk : public TvCtrlAdapterGtk {
public:
    static constexpr std::int32_t kCmdPage = 1;

    using TvCtrlAdapterGtk::TvCtrlAdapterGtk;

    void Show(bool on) override;
    [[nodiscard]] TvStatus SetValue(std::int32_t value) override;
    std::int32_t GetValue() override;
    std::intptr_t Command(std::int32_t operation, std::intptr_t a1, std::intptr_t a2,
                          std::intptr_t a3, std::intptr_t a4, std::intptr_t a5,
                          std::intptr_t a6) override;
};
