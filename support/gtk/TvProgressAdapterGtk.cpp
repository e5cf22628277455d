/*
 * Shows a position within a range on a GtkProgressBar, drawn by GTK or, once asked for, by Paint
 * in given colours. SetValue and Command change the stored state and ask for a redraw; DrawThunk
 * then decides for each draw who paints. A negative value starts a timer that pulses the bar, and
 * the next value of 0 or more stops it. The timer and the draw handler both hold a plain pointer
 * to the adapter, so the destructor has to remove them.
 */
#include "support/gtk/TvProgressAdapterGtk.h"

#include <algorithm>
#include <string>

namespace {

// Splits 0xRRGGBB into cairo's channels from 0 to 1: 0xFF8000 gives 1.0, about 0.5 and 0. A scale
// below 1 darkens the colour.
void SetColour(cairo_t* cr, std::uint32_t rgb, double scale = 1.0) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) * scale / 255.0,
                         ((rgb >> 8) & 0xFF) * scale / 255.0, (rgb & 0xFF) * scale / 255.0);
}

// The system's button-shadow colour of the classic look.
constexpr std::uint32_t kFrameColour = 0xA0A0A0;

} // namespace

TvProgressAdapterGtk::TvProgressAdapterGtk(TvDlgImplGtk& dialog, GtkWidget* widget, std::int32_t id)
    : TvCtrlAdapterGtk(dialog, widget, id) {
    g_signal_connect(widget, "draw", G_CALLBACK(DrawThunk), this);
}

TvProgressAdapterGtk::~TvProgressAdapterGtk() {
    StopMarquee();
    if (m_widget)
        g_signal_handlers_disconnect_by_data(m_widget, this);
}

double TvProgressAdapterGtk::Fraction() const {
    // An empty range has no width to divide by and shows an empty bar.
    if (m_maximum <= m_minimum)
        return 0.0;
    // In a range of 50 to 150, position 75 gives 25 / 100 = 0.25.
    const double f = double(m_position - m_minimum) / double(m_maximum - m_minimum);
    return std::clamp(f, 0.0, 1.0);
}

void TvProgressAdapterGtk::StopMarquee() {
    if (m_marquee != 0) {
        g_source_remove(m_marquee);
        m_marquee = 0;
    }
}

TvStatus TvProgressAdapterGtk::SetValue(std::int32_t value) {
    if (m_widget == nullptr)
        return kTvDlgErrNoWindow;
    // A second negative value leaves the running timer alone, so there is never more than one.
    // m_position is not touched, and GetValue goes on giving the last real position.
    if (value < 0) {
        if (m_marquee == 0)
            m_marquee = g_timeout_add(kMarqueeIntervalMs, &PulseThunk, this);
        return kTvOK;
    }
    StopMarquee();
    // std::clamp needs its upper bound not to be below the lower one; the std::max ensures that.
    m_position = std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_widget), Fraction());
    gtk_widget_queue_draw(m_widget);
    return kTvOK;
}

std::int32_t TvProgressAdapterGtk::GetValue() {
    if (m_widget == nullptr)
        return Unreadable();
    return static_cast<std::int32_t>(Answer(m_position));
}

std::intptr_t TvProgressAdapterGtk::Command(std::int32_t operation, std::intptr_t a1,
                                            std::intptr_t a2, std::intptr_t a3, std::intptr_t,
                                            std::intptr_t, std::intptr_t) {
    if (m_widget == nullptr)
        return Unsupported();
    if (operation == kCmdRange) {
        if (a2 < a1)
            return Answer(-1, kTvDlgErrOperationFailed);
        m_minimum = static_cast<std::int32_t>(a1);
        m_maximum = static_cast<std::int32_t>(a2);
        // The old position is pulled into the new range: 80 becomes 50 when the range changes to 0
        // to 50.
        m_position = std::clamp(m_position, m_minimum, m_maximum);
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_widget), Fraction());
        return Answer(0);
    }
    if (operation == kCmdOwnPainting) {
        // Stays on for the adapter's life, as no command clears it; a further call just replaces
        // colours and options.
        m_ownPainting = true;
        m_barColour = static_cast<std::uint32_t>(a1);
        m_backColour = static_cast<std::uint32_t>(a2);
        m_options = static_cast<std::uint32_t>(a3);
        gtk_widget_queue_draw(m_widget);
        return Answer(0);
    }
    return Unsupported();
}

void TvProgressAdapterGtk::Paint(cairo_t* cr) {
    const double width = gtk_widget_get_allocated_width(m_widget);
    const double height = gtk_widget_get_allocated_height(m_widget);
    const double filled = width * Fraction();
    SetColour(cr, m_backColour);
    cairo_paint(cr);
    if ((m_options & kOptionGradient) != 0) {
        // Runs from the bar colour at the top to 60 percent of it at the bottom, so a channel of
        // 200 ends at 120.
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
        const std::uint32_t c = m_barColour;
        cairo_pattern_add_color_stop_rgb(gradient, 0, ((c >> 16) & 0xFF) / 255.0,
                                         ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
        cairo_pattern_add_color_stop_rgb(gradient, 1, ((c >> 16) & 0xFF) * 0.6 / 255.0,
                                         ((c >> 8) & 0xFF) * 0.6 / 255.0, (c & 0xFF) * 0.6 / 255.0);
        cairo_set_source(cr, gradient);
        // cairo_set_source took its own reference, so the pattern lives until the source is
        // replaced.
        cairo_pattern_destroy(gradient);
    } else {
        SetColour(cr, m_barColour);
    }
    cairo_rectangle(cr, 0, 0, filled, height);
    cairo_fill(cr);
    if ((m_options & kOptionNoText) == 0) {
        const std::string text = std::to_string(m_position) + "%";
        PangoLayout* layout = gtk_widget_create_pango_layout(m_widget, text.c_str());
        int tw = 0;
        int th = 0;
        pango_layout_get_pixel_size(layout, &tw, &th);
        // The text is drawn twice at the same place, each time clipped to one side of the bar's
        // edge, so a character on the edge changes colour within itself. At width 200 and fraction
        // 0.3 the edge is at 60.
        const double x = (width - tw) / 2;
        const double y = (height - th) / 2;
        // Background colour over the bar, bar colour over the rest.
        for (int part = 0; part < 2; ++part) {
            // A clip can only shrink, so the first one must be undone before the second part is
            // drawn.
            cairo_save(cr);
            if (part == 0)
                cairo_rectangle(cr, 0, 0, filled, height);
            else
                cairo_rectangle(cr, filled, 0, width - filled, height);
            cairo_clip(cr);
            SetColour(cr, part == 0 ? m_backColour : m_barColour);
            cairo_move_to(cr, x, y);
            pango_cairo_show_layout(cr, layout);
            cairo_restore(cr);
        }
        g_object_unref(layout);
    }
    SetColour(cr, kFrameColour);
    cairo_set_line_width(cr, 1);
    // Half a pixel inwards, a line of width 1 covers whole pixels and stays sharp.
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_stroke(cr);
}

gboolean TvProgressAdapterGtk::PulseThunk(gpointer self) {
    auto* adapter = static_cast<TvProgressAdapterGtk*>(self);
    if (adapter->m_widget == nullptr) {
        // GLib removes the source itself on G_SOURCE_REMOVE. The id is cleared so that StopMarquee
        // does not try to remove it again.
        adapter->m_marquee = 0;
        return G_SOURCE_REMOVE;
    }
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(adapter->m_widget));
    return G_SOURCE_CONTINUE;
}

gboolean TvProgressAdapterGtk::DrawThunk(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* adapter = static_cast<TvProgressAdapterGtk*>(self);
    // FALSE lets GTK draw the bar. That also holds during a marquee, since Paint shows a fixed
    // position and knows nothing of the pulse.
    if (!adapter->m_ownPainting || adapter->m_marquee != 0)
        return FALSE;
    adapter->Paint(cr);
    return TRUE;
}
