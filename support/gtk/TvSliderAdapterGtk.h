#pragma once
// A slider (GtkScale): the value is its position. Commands: 1 detent (value, distance in
// pixels): a drag that reaches the detent value stops there until the pointer has moved more
// than the distance from where it met the detent, and Ctrl+click puts the slider back on it;
// 2 range (minimum, maximum).
#include "support/gtk/TvCtrlAdapterGtk.h"

class TvSliderAdapterGtk : public TvCtrlAdapterGtk {
public:
    static constexpr std::int32_t kCmdDetent = 1;
    static constexpr std::int32_t kCmdRange = 2;

    TvSliderAdapterGtk(TvDlgImplGtk& dialog, GtkWidget* widget, std::int32_t id);
    ~TvSliderAdapterGtk() override;

    [[nodiscard]] TvStatus SetValue(std::int32_t value) override;
    std::int32_t GetValue() override;
    std::intptr_t Command(std::int32_t operation, std::intptr_t a1, std::intptr_t a2,
                          std::intptr_t a3, std::intptr_t a4, std::intptr_t a5,
                          std::intptr_t a6) override;

private:
    std::int32_t Position() const;
    bool OnPress(const GdkEventButton& event);
    bool OnMotion(const GdkEventMotion& event);
    bool OnChangeValue(double value);

    static gboolean PressThunk(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean MotionThunk(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean ChangeValueThunk(GtkRange*, GtkScrollType, gdouble value, gpointer self);

    bool m_hasDetent = false;
    std::int32_t m_detent = 0;
    std::int32_t m_distance = 0;
    bool m_anchored = false;
    double m_anchorX = 0;
};
