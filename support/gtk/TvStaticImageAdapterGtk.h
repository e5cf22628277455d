#pragma once
// A picture (GtkImage). The value is an image index the dialog keeps with it; setting it
// redraws. Commands: 1 (resource path as const char*) shows a PNG of the program's resources;
// 2 (icon name as const char*, pixel size) shows an icon of the theme.
#include "support/gtk/TvCtrlAdapterGtk.h"

class TvStaticImageAdapterGtk : public TvCtrlAdapterGtk {
public:
    static constexpr std::int32_t kCmdLoadResource = 1;
    static constexpr std::int32_t kCmdLoadIcon = 2;

    using TvCtrlAdapterGtk::TvCtrlAdapterGtk;

    [[nodiscard]] TvStatus SetValue(std::int32_t value) override;
    std::int32_t GetValue() override;
    std::intptr_t Command(std::int32_t operation, std::intptr_t a1, std::intptr_t a2,
                          std::intptr_t a3, std::intptr_t a4, std::intptr_t a5,
                          std::intptr_t a6) override;

private:
    std::int32_t m_index = 0;
};
