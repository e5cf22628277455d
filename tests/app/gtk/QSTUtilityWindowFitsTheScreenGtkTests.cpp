// qst:gui
// qst:wm
// The main window on a screen smaller than its view, as a HiDPI user has it (GDK_SCALE=2 on a
// 1600 by 1200 screen leaves 800 by 600 of GDK's pixels): all of the window, frame included,
// lies on the screen and the view scrolls to its last row; a view that fits keeps its size, no
// scroll bar shows and the window stands a tenth in from the corner. Skips without Xvfb.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app/IQSTUtilityEditorView.h"
#include "app/QSTUtilityAppShell.h"
#include "app/gtk/QSTUtilityMainWindowGtk.h"
#include "app/gtk/QSTUtilityShowMainWindowGtk.h"
#include "app/x11/QSTUtilitySplashWindow.h"
#include "common/GtkMainLoop.h"
#include "common/PrivateXServer.h"
#include "xg/XGPanelWidget.h"
#include "xg/XGToolkit.h"
#include "xg/gtk/XGWindowPortGtk.h"

extern "C" const char* __asan_default_options() {
    return "detect_leaks=0"; // GTK keeps process-lifetime allocations
}

namespace {

constexpr int kScreenWidth = 800, kScreenHeight = 600; // GDK's pixels at scale 2
constexpr int kDravikWidth = 739, kDravikHeight = 653; // the Dravik's view

class PlainView : public XGPanelWidget, public IQSTUtilityEditorView {
public:
    PlainView(int width, int height)
        : XGPanelWidget(0, XGRect{0, 0, width, height}, XGColor{30, 30, 30, 255}, nullptr) {}
    void RefreshRow(const ControlRecord&) override {}
    void OnAppEvent(const TvAppEvent&) override {}
};

GdkRectangle OnScreen(GtkWindow* window) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window)), &frame);
    return frame;
}

class WindowFitsTheScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GDK_SCALE", "2", 1);
        s_display = s_x.Start(1600, 1200) && gtk_init_check(nullptr, nullptr);
        XGWindowPortGtk::Install();
        XGInitialize(nullptr, 0);
    }
    void SetUp() override {
        if (!s_display)
            GTEST_SKIP() << "no X server (Xvfb, or the window manager, not installed?)";
    }
    void TearDown() override {
        m_window.reset();
        RunGtkUntil([] { return !g_main_context_pending(nullptr); });
    }

    // Shows the main window as start-up does, and waits until it stays where it is.
    GtkWindow* Show(int viewWidth, int viewHeight) {
        m_window = std::make_unique<QSTUtilityMainWindowGtk>(m_shell, [=] {
            auto* view = new PlainView(viewWidth, viewHeight);
            return QSTUtilityEditorFrame::View{view, view};
        });
        EXPECT_TRUE(m_window->AttachEditor());
        QSTUtilitySplashWindow noSplash(TvStringEx(""), TvStringEx(""), TvStringEx("Splash"));
        QSTUtilityShowMainWindow(*m_window, noSplash);
        GtkWindow* window = m_window->GetWindow();
        GdkRectangle last{};
        int still = 0;
        RunGtkUntil([&] {
            const GdkRectangle now = OnScreen(window);
            still = gdk_rectangle_equal(&now, &last) && now.width > 1 ? still + 1 : 0;
            last = now;
            return still >= 100;
        });
        return window;
    }
    GtkScrolledWindow* Scroller() const {
        auto* port = dynamic_cast<XGWindowPortGtk*>(XGFindWindowPort(m_window->GetWindow()));
        return port ? GTK_SCROLLED_WINDOW(port->GetScroller()) : nullptr;
    }

    static inline PrivateXServer s_x;
    static inline bool s_display = false;
    QSTUtilityAppShell m_shell;
    std::unique_ptr<QSTUtilityMainWindowGtk> m_window;
};

TEST_F(WindowFitsTheScreenTest, AViewLargerThanTheScreenScrollsAndAllOfTheWindowIsOnIt) {
    GtkWindow* window = Show(kDravikWidth, kDravikHeight);
    const GdkRectangle frame = OnScreen(window);
    EXPECT_GE(frame.x, 0);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.x + frame.width, kScreenWidth) << "its right edge is off the screen";
    EXPECT_LE(frame.y + frame.height, kScreenHeight) << "its last rows are off the screen";
    ASSERT_NE(Scroller(), nullptr);
    // The view scrolls over all of its height: its last row can be brought into sight.
    GtkAdjustment* down = gtk_scrolled_window_get_vadjustment(Scroller());
    EXPECT_GE(gtk_adjustment_get_upper(down), kDravikHeight);
    EXPECT_LT(gtk_adjustment_get_page_size(down), gtk_adjustment_get_upper(down));
    EXPECT_TRUE(gtk_widget_get_visible(gtk_scrolled_window_get_vscrollbar(Scroller())));

    // The wheel over the view (no widget of it takes the wheel) scrolls it.
    auto* port = dynamic_cast<XGWindowPortGtk*>(XGFindWindowPort(window));
    GdkWindow* area = gtk_widget_get_window(port->GetDrawingArea());
    GdkEvent* wheel = gdk_event_new(GDK_SCROLL);
    wheel->scroll.window = GDK_WINDOW(g_object_ref(area));
    wheel->scroll.direction = GDK_SCROLL_DOWN;
    wheel->scroll.x = 100;
    wheel->scroll.y = 100;
    gdk_event_set_device(
        wheel, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(area))));
    gtk_main_do_event(wheel);
    gdk_event_free(wheel);
    EXPECT_TRUE(RunGtkUntil([&] { return gtk_adjustment_get_value(down) > 0; }))
        << "the wheel did not scroll the view";
}

TEST_F(WindowFitsTheScreenTest, AViewThatFitsKeepsItsSizeAndTheWindowStandsATenthIn) {
    GtkWindow* window = Show(400, 300);
    ASSERT_NE(Scroller(), nullptr);
    GtkAllocation client{};
    gtk_widget_get_allocation(GTK_WIDGET(Scroller()), &client);
    EXPECT_EQ(client.width, 400);
    EXPECT_EQ(client.height, 300);
    GtkAdjustment* down = gtk_scrolled_window_get_vadjustment(Scroller());
    EXPECT_EQ(gtk_adjustment_get_page_size(down), gtk_adjustment_get_upper(down))
        << "nothing to scroll";
    const GdkRectangle frame = OnScreen(window);
    EXPECT_EQ(frame.x, 80);
    EXPECT_EQ(frame.y, 60);
}

} // namespace
