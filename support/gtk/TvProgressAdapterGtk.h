#pragma once
// A progress bar: the value is its position within its range (0 to 100 at first); a negative
// value runs a marquee (a pulse every 50 ms) until a value of 0 or more stops it. Commands:
// 1 range (minimum, maximum); 2 own painting (bar colour, background colour as 0xRRGGBB,
// options: bit 0 the bar is a vertical gradient, bit 1 no percentage text).
#include "support/gtk/TvCtrlAdapterGtk.h"

class TvProgressAdapterGtk : public TvCtrlAdapterGtk {
public:
    static constexpr std::int32_t kCmdRange = 1;
    static constexpr std::int32_t kCmdOwnPainting = 2;
    static constexpr std::uint32_t kOptionGradient = 1u << 0;
    static constexpr std::uint32_t kOptionNoText = 1u << 1;
    static constexpr guint kMarqueeIntervalMs = 50;

    TvProgressAdapterGtk(TvDlgImplGtk& dialog, GtkWidget* widget, std::int32_t id);
    ~TvProgressAdapterGtk() override;

    [[nodiscard]] TvStatus SetValue(std::int32_t value) override;
    std::int32_t GetValue() override;
    std::intptr_t Command(std::int32_t operation, std::intptr_t a1, std::intptr_t a2,
                          std::intptr_t a3, std::intptr_t a4, std::intptr_t a5,
                          std::intptr_t a6) override;

    bool IsMarqueeRunning() const { return m_marquee != 0; }

private:
    double Fraction() const;
    void StopMarquee();
    void Paint(cairo_t* cr);

    static gboolean PulseThunk(gpointer self);
    static gboolean DrawThunk(GtkWidget*, cairo_t* cr, gpointer self);

    std::int32_t m_minimum = 0;
    std::int32_t m_maximum = 100;
    std::int32_t m_position = 0;
    guint m_marquee = 0;
    bool m_ownPainting = false;
    std::uint32_t m_barColour = 0;
    std::uint32_t m_backColour = 0;
    std::uint32_t m_options = 0;
};
