/*
 * Adapts a GtkScale to integer values and adds a detent, a value where dragging sticks. Command
 * stores the detent; three signal handlers then act on it. OnChangeValue stops a move that would
 * jump over the detent, OnMotion holds the slider there until the pointer has travelled far
 * enough, and OnPress returns to it on Ctrl+click. A handler that returns true keeps GTK's own
 * handling from running.
 */
#include "support/gtk/TvSliderAdapterGtk.h"

#include <cmath>

TvSliderAdapterGtk::TvSliderAdapterGtk(TvDlgImplGtk& dialog, GtkWidget* widget, std::int32_t id)
    : TvCtrlAdapterGtk(dialog, widget, id) {
    // A widget receives only the events in its mask, so both kinds are requested before the
    // handlers are connected.
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(PressThunk), this);
    g_signal_connect(widget, "motion-notify-event", G_CALLBACK(MotionThunk), this);
    g_signal_connect(widget, "change-value", G_CALLBACK(ChangeValueThunk), this);
}

// The handlers hold a bare pointer to this object, so they must go before it does if the widget
// lives on.
TvSliderAdapterGtk::~TvSliderAdapterGtk() {
    if (m_widget)
        g_signal_handlers_disconnect_by_data(m_widget, this);
}

std::int32_t TvSliderAdapterGtk::Position() const {
    // Rounds to the nearest integer, so 49.6 reads as 50 and counts as being on a detent of 50.
    return static_cast<std::int32_t>(std::lround(gtk_range_get_value(GTK_RANGE(m_widget))));
}

TvStatus TvSliderAdapterGtk::SetValue(std::int32_t value) {
    if (m_widget == nullptr)
        return kTvDlgErrNoWindow;
    gtk_range_set_value(GTK_RANGE(m_widget), value);
    return kTvOK;
}

std::int32_t TvSliderAdapterGtk::GetValue() {
    if (m_widget == nullptr)
        return Unreadable();
    return static_cast<std::int32_t>(Answer(Position()));
}

std::intptr_t TvSliderAdapterGtk::Command(std::int32_t operation, std::intptr_t a1,
                                          std::intptr_t a2, std::intptr_t, std::intptr_t,
                                          std::intptr_t, std::intptr_t) {
    if (m_widget == nullptr)
        return Unsupported();
    if (operation == kCmdDetent) {
        m_hasDetent = true;
        m_detent = static_cast<std::int32_t>(a1);
        m_distance = static_cast<std::int32_t>(a2 < 0 ? 0 : a2);
        // A new detent drops the old anchor, so the next motion on it measures afresh.
        m_anchored = false;
        return Answer(0);
    }
    if (operation == kCmdRange) {
        // A reversed range is refused here, before GTK sees it; equal bounds pass.
        if (a2 < a1)
            return Answer(-1, kTvDlgErrOperationFailed);
        gtk_range_set_range(GTK_RANGE(m_widget), static_cast<double>(a1), static_cast<double>(a2));
        return Answer(0);
    }
    return Unsupported();
}

bool TvSliderAdapterGtk::OnPress(const GdkEventButton& event) {
    m_anchored = false;
    if (!m_hasDetent || event.button != 1 || (event.state & GDK_CONTROL_MASK) == 0)
        return false;
    gtk_range_set_value(GTK_RANGE(m_widget), m_detent);
    return true;
}

bool TvSliderAdapterGtk::OnMotion(const GdkEventMotion& event) {
    // Off the detent or with the button up, the anchor is dropped and GTK moves the slider as
    // usual.
    if (!m_hasDetent || (event.state & GDK_BUTTON1_MASK) == 0 || Position() != m_detent) {
        m_anchored = false;
        return false;
    }
    if (!m_anchored) {
        m_anchored = true;
        m_anchorX = event.x;
    }
    // With a distance of 4 and an anchor at x 120, motion to 124 is swallowed and motion to 125
    // reaches GTK, which can then move the slider off the detent.
    return std::fabs(event.x - m_anchorX) <= m_distance;
}

bool TvSliderAdapterGtk::OnChangeValue(double value) {
    if (!m_hasDetent)
        return false;
    const double now = gtk_range_get_value(GTK_RANGE(m_widget));
    // With the detent at 50, a move from 48 to 53 crosses and lands on 50. From 50 itself neither
    // test holds, so the slider can leave again.
    const bool crosses =
        (now < m_detent && value > m_detent) || (now > m_detent && value < m_detent);
    if (!crosses)
        return false;
    // A drag passing over the detent stops on it first.
    gtk_range_set_value(GTK_RANGE(m_widget), m_detent);
    return true;
}

gboolean TvSliderAdapterGtk::PressThunk(GtkWidget*, GdkEventButton* event, gpointer self) {
    return static_cast<TvSliderAdapterGtk*>(self)->OnPress(*event);
}

gboolean TvSliderAdapterGtk::MotionThunk(GtkWidget*, GdkEventMotion* event, gpointer self) {
    return static_cast<TvSliderAdapterGtk*>(self)->OnMotion(*event);
}

gboolean TvSliderAdapterGtk::ChangeValueThunk(GtkRange*, GtkScrollType, gdouble value,
                                              gpointer self) {
    return static_cast<TvSliderAdapterGtk*>(self)->OnChangeValue(value);
}
