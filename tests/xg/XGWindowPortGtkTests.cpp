// The GTK window port on a real X server of the test's own (Xvfb); events are synthesised as
// GDK events and delivered to the drawing area. Skips when Xvfb is not installed.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/GtkMainLoop.h"
#include "common/WaitUntil.h"
#include "xg/XGImage.h"
#include "xg/XGImageRef.h"
#include "xg/XGPanelWidget.h"
#include "xg/XGPostLink.h"
#include "xg/XGRootWidget.h"
#include "xg/XGTextEditWidget.h"
#include "xg/XGToolkit.h"
#include "xg/gtk/XGKeyTranslatorGtk.h"
#include "xg/gtk/XGWindowPortGtk.h"

#include "XGFontLeakSuppressions.h"
#include "common/PrivateXServer.h"

// GTK, GLib and fontconfig keep process-lifetime allocations that LeakSanitizer cannot tell from
// leaks; this program only checks for memory errors.
extern "C" const char* __asan_default_options() {
    // AddressSanitizer's runtime calls this hook while it starts up, before main, so the option
    // holds without an environment variable.
    return "detect_leaks=0";
}

namespace {

// Shared by the whole suite: SetUpTestSuite starts it and TearDownTestSuite stops it, so the tests
// run one after another on the same display.
PrivateXServer g_server;
// Stays false when the server does not start or GTK cannot open the display. SetUp then skips the
// test, and TearDown leaves out XGTerminate because XGInitialize never ran.
bool g_gtkReady = false;

// A panel that logs the events it receives.
class ProbeWidget : public XGPanelWidget {
public:
    // The log is held by reference and must outlive the widget. The fixture's own log does, as
    // TearDown destroys the window before the fixture's members go. The opaque colour (200, 0, 0)
    // is what the pixel checks look for as 0xFFC80000.
    ProbeWidget(std::uint32_t id, const XGRect& frame, std::vector<std::string>& log)
        : XGPanelWidget(id, frame, XGColor{200, 0, 0, 255}, nullptr), m_log(log) {}

    // Of the mouse handlers this one alone logs the modifiers; the others pass 0 or leave them
    // out, so their expected strings carry no "mod" part.
    void OnMouseDown(const XGPoint& p, std::int32_t button, std::uint8_t modifiers) override {
        Log("down", p, button, modifiers);
    }
    void OnMouseUp(bool inside, const XGPoint& p, std::int32_t button, std::uint8_t) override {
        Log(inside ? "up in" : "up out", p, button, 0);
    }
    void OnDoubleClick(const XGPoint& p, std::int32_t button, std::uint8_t) override {
        Log("double", p, button, 0);
    }
    void OnMouseWheel(const XGPoint&, std::int32_t steps, std::uint8_t) override {
        m_log.push_back("wheel " + std::to_string(steps));
    }
    void OnKeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat) override {
        m_log.push_back("key " + std::to_string(key) + (repeat ? " repeat" : "") + " mod " +
                        std::to_string(modifiers));
    }
    void OnKeyUp(std::uint32_t key, std::uint8_t) override {
        m_log.push_back("keyup " + std::to_string(key));
    }
    // The text comes with its length, and the string is built from that length rather than from a
    // terminator.
    void OnText(const char* text, std::int32_t length) override {
        m_log.push_back("text " + std::string(text, static_cast<std::size_t>(length)));
    }
    void OnTick(std::uint32_t) override { ++ticks; }

    int ticks = 0;

private:
    // Builds strings such as "down 10,5 b0 mod 1". The point is relative to the widget: a press at
    // (20,15) in the drawing area, less the probe's corner (10,10), logs as 10,5. A modifier value
    // of 0 adds nothing to the string.
    void Log(const char* what, const XGPoint& p, std::int32_t button, std::uint8_t modifiers) {
        m_log.push_back(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y) +
                        " b" + std::to_string(button) +
                        (modifiers ? " mod " + std::to_string(modifiers) : ""));
    }
    std::vector<std::string>& m_log;
};

// A text-edit widget that logs what the port's edit control tells it.
class LoggingEdit : public XGTextEditWidget {
public:
    // The defaults matter to the geometry and selection checks: the frame is 100 by 22, and the
    // text "initial" has 7 characters. Right alignment is set so that the test can see it arrive
    // in the GTK entry as 1.0.
    LoggingEdit(std::vector<std::string>& log, bool commitsOnFocusLoss,
                const XGRect& frame = {20, 30, 120, 52})
        : XGTextEditWidget(7, frame, "initial", XGMakeFontDesc("Verdana", kXGFontFamilySans, 0), 13,
                           {0, 0, 0, 255}, {255, 255, 255, 255}, nullptr, commitsOnFocusLoss),
          m_log(log) {
        SetAlignment(kXGAlignRight, false);
    }
    // Logs without calling the base class, so a commit shows up in the log and does nothing else
    // here.
    void CommitText(const char* text) override { m_log.push_back(std::string("commit ") + text); }
    void OnEditTextChanged(const char* text) override {
        m_log.push_back(std::string("changed ") + text);
    }
    void OnEditEnded() override { m_log.push_back("ended"); }

private:
    std::vector<std::string>& m_log;
};

// Gives each test a fresh window with a menu bar, an attached port and root, and one red probe
// widget. Input helpers hand events straight to a GTK widget instead of sending them through the X
// server, then run the main loop until it is idle, so a test can check the log right after a call.
class XGWindowPortGtkTest : public testing::Test {
protected:
    // The order counts: the server must be up before gtk_init_check, which opens the display. When
    // the server does not start, the early return leaves g_gtkReady false and the tests skip.
    static void SetUpTestSuite() {
        if (!g_server.Start())
            return;
        // The memory backend keeps GSettings from reading or writing the user's stored settings;
        // it has to be chosen before GTK first uses them.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        XGWindowPortGtk::PrepareGtk();
        // Unlike gtk_init, this returns false instead of ending the process when the display
        // cannot be opened.
        g_gtkReady = gtk_init_check(nullptr, nullptr);
    }
    static void TearDownTestSuite() { g_server.Stop(); }

    void SetUp() override {
        // GoogleTest still calls TearDown after a skip here, which is why TearDown copes with a
        // null window and an uninitialised toolkit.
        if (!g_gtkReady)
            GTEST_SKIP() << "no Xvfb (install the xvfb package) or GTK could not open its display";
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(m_window), 400, 300);
        // The window gets a vertical box as its child before the port attaches. A window whose
        // child is a plain label is refused, as RefusesWindowsItCannotHost checks.
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        m_menuBar = gtk_menu_bar_new();
        gtk_menu_shell_append(GTK_MENU_SHELL(m_menuBar), gtk_menu_item_new_with_label("File"));
        gtk_box_pack_start(GTK_BOX(box), m_menuBar, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(m_window), box);
        XGInitialize(nullptr, 0);
        XGWindowPortGtk::Install();
        m_root = XGAttachWindow(m_window);
        ASSERT_NE(m_root, nullptr);
        // The cast is unchecked. It relies on the GTK port having been installed before
        // XGAttachWindow made this root.
        m_port = static_cast<XGWindowPortGtk*>(m_root->GetWindowPort());
        gtk_widget_show_all(m_window);
        // GTK hands out sizes from the main loop, not within show_all. Without the wait the root
        // and the buffer would not yet have the size that the tests' coordinates need.
        ASSERT_TRUE(RunGtkUntil(
            [&] { return gtk_widget_get_allocated_height(m_port->GetDrawingArea()) > 100; }));
        // The frame is left, top, right, bottom: 100 by 50 pixels with its corner at (10,10).
        // Expected positions in the logs are drawing area positions less 10 in each direction.
        m_probe = new ProbeWidget(1, {10, 10, 110, 60}, m_log);
        m_root->AddChild(m_probe, false);
        m_root->SetVisible(true, true);
    }
    // Tests that destroy the window themselves set m_window to null, so it is not destroyed twice.
    // The window goes, and the main loop drains, before XGTerminate, because the port and its
    // widgets still need the toolkit while they are torn down.
    void TearDown() override {
        if (m_window)
            gtk_widget_destroy(m_window);
        RunGtkPending();
        if (g_gtkReady)
            XGTerminate();
    }

    // Tells the toplevel that it gained or lost the keyboard focus, without a window manager. GTK
    // updates the window's active state from this event.
    void SendWindowFocus(bool in) {
        GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
        // gdk_event_free drops a reference on the event's window, so the event must be given one
        // of its own; otherwise the window would lose a reference it still needs.
        focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(m_window)));
        focus->focus_change.in = in;
        gtk_widget_send_focus_change(m_window, focus);
        gdk_event_free(focus);
        RunGtkPending();
    }
    // Makes an event aimed at the drawing area's window, with its own reference to that window and
    // the device that fits its type: the keyboard for key events, the pointer for the rest. The
    // caller owns the result and normally passes it to Send, which frees it.
    GdkEvent* NewEvent(GdkEventType type) {
        GdkEvent* event = gdk_event_new(type);
        GdkWindow* window = gtk_widget_get_window(m_port->GetDrawingArea());
        event->any.window = GDK_WINDOW(g_object_ref(window));
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
        gdk_event_set_device(event, type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE
                                        ? gdk_seat_get_keyboard(seat)
                                        : gdk_seat_get_pointer(seat));
        return event;
    }
    // Takes over the event and frees it, so callers must not touch it afterwards. A null target
    // means the drawing area; edit tests pass the entry instead. Work the handlers leave to the
    // main loop is done by the time this returns.
    void Send(GdkEvent* event, GtkWidget* target = nullptr) {
        gtk_widget_event(target ? target : m_port->GetDrawingArea(), event);
        gdk_event_free(event);
        RunGtkPending();
    }
    // Coordinates are relative to the drawing area. The time is given in milliseconds by the test,
    // so the spacing of clicks does not depend on how fast the test runs.
    void Button(GdkEventType type, double x, double y, guint button, guint32 time,
                guint state = 0) {
        GdkEvent* event = NewEvent(type);
        event->button.x = x;
        event->button.y = y;
        event->button.button = button;
        event->button.time = time;
        event->button.state = state;
        Send(event);
    }
    // Fills in what a real key event carries: the keyval, the hardware key behind it and the text
    // it types. State does not alter the keyval, so a shifted character has to be passed as its
    // own keyval, as with GDK_KEY_exclam.
    void Key(GdkEventType type, guint keyval, guint state = 0, GtkWidget* target = nullptr) {
        GdkEvent* event = NewEvent(type);
        event->key.keyval = keyval;
        event->key.state = state;
        event->key.time = GDK_CURRENT_TIME;
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        // Takes the first key of the current keymap that yields the keyval. For "!" that is the
        // key of the digit 1 on the test's layout, which lets the port report key 28 although the
        // keyval "!" has no entry in the key table. If none is found, the keycode stays 0.
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                              keyval, &keys, &count) &&
            count > 0) {
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            event->key.group = static_cast<guint8>(keys[0].group);
        }
        g_free(keys);
        // Printable characters without Ctrl carry text. Control characters, and keys with no
        // character, for which the conversion returns 0, fall below 0x20 and get an empty string.
        if (gunichar c = gdk_keyval_to_unicode(keyval); c >= 0x20 && !(state & GDK_CONTROL_MASK)) {
            // g_unichar_to_utf8 writes no terminator and needs up to 6 bytes, so the zeroed 8-byte
            // buffer is what ends the string.
            char utf8[8] = {};
            g_unichar_to_utf8(c, utf8);
            // Must be allocated with GLib, because gdk_event_free frees the string along with the
            // event.
            event->key.string = g_strdup(utf8);
            event->key.length = static_cast<gint>(strlen(utf8));
        } else {
            event->key.string = g_strdup("");
        }
        Send(event, target);
    }
    // The position (50,30) lies inside the probe. The delta counts for smooth scrolling; for the
    // up and down directions the tests pass 0.
    void Scroll(GdkScrollDirection direction, double deltaY) {
        GdkEvent* event = NewEvent(GDK_SCROLL);
        event->scroll.x = 50;
        event->scroll.y = 30;
        event->scroll.direction = direction;
        event->scroll.delta_y = deltaY;
        Send(event);
    }
    // Reads the top left device pixel of the window pixel (x, y). At scale 2, for example, (10,10)
    // is read at column 20 of row 20. ARGB32 pixels are native-endian words of the form
    // 0xAARRGGBB, and the flush makes cairo finish its drawing before the memory is read directly.
    std::uint32_t BufferPixel(int x, int y) {
        cairo_surface_t* buffer = m_port->GetBuffer();
        cairo_surface_flush(buffer);
        const int scale = gtk_widget_get_scale_factor(m_port->GetDrawingArea());
        const unsigned char* data = cairo_image_surface_get_data(buffer);
        return reinterpret_cast<const std::uint32_t*>(
            data + y * scale * cairo_image_surface_get_stride(buffer))[x * scale];
    }

    // Null once a test has destroyed the window. The root and the port die with it, so m_root,
    // m_port and m_probe must not be used after that.
    GtkWidget* m_window = nullptr;
    GtkWidget* m_menuBar = nullptr;
    XGRootWidget* m_root = nullptr;
    XGWindowPortGtk* m_port = nullptr;
    ProbeWidget* m_probe = nullptr;
    std::vector<std::string> m_log;
};

} // namespace

// Checks the ends of each run of codes, such as a and Z for 1 to 26 and F1 and F24 for 80 to 103,
// plus the single keys. Several keyvals may share a code: X reports Shift+Tab as ISO_Left_Tab, so
// it must give 49 like Tab. Code 0 means that the keyval has no key of its own.
TEST(XGKeyTranslatorGtk, KeyTable) {
    struct Case {
        guint keyval;
        std::uint32_t key;
    };
    const Case cases[] = {
        {GDK_KEY_a, 1},
        {GDK_KEY_Z, 26},
        {GDK_KEY_0, 27},
        {GDK_KEY_9, 36},
        {GDK_KEY_space, 37},
        {GDK_KEY_grave, 38},
        {GDK_KEY_minus, 39},
        {GDK_KEY_equal, 40},
        {GDK_KEY_bracketleft, 41},
        {GDK_KEY_bracketright, 42},
        {GDK_KEY_backslash, 43},
        {GDK_KEY_semicolon, 44},
        {GDK_KEY_apostrophe, 45},
        {GDK_KEY_comma, 46},
        {GDK_KEY_period, 47},
        {GDK_KEY_slash, 48},
        {GDK_KEY_Tab, 49},
        {GDK_KEY_ISO_Left_Tab, 49},
        {GDK_KEY_Escape, 50},
        {GDK_KEY_BackSpace, 51},
        {GDK_KEY_Return, 52},
        {GDK_KEY_KP_Enter, 52},
        {GDK_KEY_Insert, 53},
        {GDK_KEY_Delete, 54},
        {GDK_KEY_Home, 55},
        {GDK_KEY_End, 56},
        {GDK_KEY_Page_Up, 57},
        {GDK_KEY_Page_Down, 58},
        {GDK_KEY_Up, 59},
        {GDK_KEY_Down, 60},
        {GDK_KEY_Left, 61},
        {GDK_KEY_Right, 62},
        {GDK_KEY_Help, 63},
        {GDK_KEY_Clear, 64},
        {GDK_KEY_KP_0, 65},
        {GDK_KEY_KP_9, 74},
        {GDK_KEY_KP_Divide, 75},
        {GDK_KEY_KP_Multiply, 76},
        {GDK_KEY_KP_Subtract, 77},
        {GDK_KEY_KP_Add, 78},
        {GDK_KEY_KP_Decimal, 79},
        {GDK_KEY_F1, 80},
        {GDK_KEY_F24, 103},
        {GDK_KEY_KP_Home, 55},
        {GDK_KEY_exclam, 0},
        {GDK_KEY_Shift_L, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(gdk_keyval_name(c.keyval));
        EXPECT_EQ(XGKeyTranslatorGtk::TranslateKeyval(c.keyval), c.key);
    }
    // Shift is 1, Ctrl 2 and Alt 4, as the "mod" values in the key logs show, which leaves 8 for
    // Super: together 15, or 0x0F.
    EXPECT_EQ(XGKeyTranslatorGtk::TranslateModifiers(GDK_SHIFT_MASK | GDK_CONTROL_MASK |
                                                     GDK_MOD1_MASK | GDK_SUPER_MASK),
              0x0F);
    // Caps Lock and held mouse buttons share GDK's state word but must not show up as modifiers.
    EXPECT_EQ(XGKeyTranslatorGtk::TranslateModifiers(GDK_LOCK_MASK | GDK_BUTTON1_MASK), 0);
}

// A result of 0 means no control character. Shift and Caps Lock do not suppress one, Ctrl and Alt
// do, also when Shift is held with them. An ordinary letter gives 0 because its text comes from
// elsewhere.
TEST(XGKeyTranslatorGtk, ControlCharactersOnlyWithoutCtrlOrAlt) {
    struct Case {
        guint keyval;
        guint state;
        char text;
    };
    const Case cases[] = {
        {GDK_KEY_Return, 0, '\r'},
        {GDK_KEY_KP_Enter, GDK_SHIFT_MASK, '\r'},
        {GDK_KEY_Tab, 0, '\t'},
        {GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK, '\t'},
        {GDK_KEY_BackSpace, GDK_LOCK_MASK, '\b'},
        {GDK_KEY_Escape, 0, '\x1b'},
        {GDK_KEY_Return, GDK_CONTROL_MASK, 0},
        {GDK_KEY_Tab, GDK_MOD1_MASK, 0},
        {GDK_KEY_BackSpace, GDK_CONTROL_MASK | GDK_SHIFT_MASK, 0},
        {GDK_KEY_Escape, GDK_MOD1_MASK, 0},
        {GDK_KEY_a, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(gdk_keyval_name(c.keyval)) + " state " + std::to_string(c.state));
        EXPECT_EQ(XGKeyTranslatorGtk::ControlCharacter(c.keyval, c.state), c.text);
    }
}

TEST_F(XGWindowPortGtkTest, AttachesBelowTheMenuBarAndSizesRootAndBuffer) {
    EXPECT_EQ(XGFindWindowPort(m_window), m_port);
    GtkAllocation bar, area;
    gtk_widget_get_allocation(m_menuBar, &bar);
    gtk_widget_get_allocation(m_port->GetDrawingArea(), &area);
    // In the window's coordinates (the area's allocation is its scrolled viewport's).
    int areaX = 0, areaTop = -1;
    gtk_widget_translate_coordinates(m_port->GetDrawingArea(), m_window, 0, 0, &areaX, &areaTop);
    EXPECT_GE(areaTop, bar.y + bar.height);
    EXPECT_EQ(m_root->GetFrame(), (XGRect{0, 0, area.width, area.height}));
    EXPECT_EQ(cairo_image_surface_get_width(m_port->GetBuffer()),
              area.width * gtk_widget_get_scale_factor(m_port->GetDrawingArea()));
    // The root draws black, the probe red, into the buffer.
    EXPECT_EQ(BufferPixel(5, 5), 0xFF000000u);
    EXPECT_EQ(BufferPixel(10, 10), 0xFFC80000u);

    // A resize is carried out by the main loop, so the new allocation has to be awaited before the
    // frame and the buffer are checked.
    m_port->SetClientSize(300, 200);
    ASSERT_TRUE(RunGtkUntil([&] {
        return gtk_widget_get_allocated_width(m_port->GetDrawingArea()) == 300 &&
               gtk_widget_get_allocated_height(m_port->GetDrawingArea()) == 200;
    }));
    EXPECT_EQ(m_root->GetFrame(), (XGRect{0, 0, 300, 200}));
    // The last pixel of the new 300 by 200 area: right and bottom edges are exclusive, so it is
    // (299,199).
    EXPECT_EQ(BufferPixel(299, 199), 0xFF000000u);

    // The rectangle straddles the probe's corner at (10,10). It covers 8 to 11 in both directions,
    // so the image is 4 by 4, with the black root at its start and the probe at its end.
    XGImageRef shot = XGImageRef::Adopt(m_port->CaptureImage({8, 8, 12, 12}));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->GetWidth(), 4);
    EXPECT_TRUE(shot->IsOpaque());
    const std::uint8_t* p = shot->GetPixels();
    EXPECT_EQ((std::vector<std::uint8_t>{p[0], p[1], p[2], p[3]}),
              (std::vector<std::uint8_t>{0, 0, 0, 255}));
    // Row 3, column 3 of a 4-pixel row at 4 bytes per pixel is offset 60. The bytes run blue,
    // green, red, alpha, so the probe's red of 200 stands third.
    const std::uint8_t* q = p + (3 * 4 + 3) * 4; // (11, 11) inside the probe
    EXPECT_EQ((std::vector<std::uint8_t>{q[0], q[1], q[2], q[3]}),
              (std::vector<std::uint8_t>{0, 0, 200, 255}));
}

// Three refusals, each returning null: no window, a widget that is not a window, and a window
// whose child is a label.
TEST_F(XGWindowPortGtkTest, RefusesWindowsItCannotHost) {
    EXPECT_EQ(XGWindowPortGtk::Attach(nullptr, 0), nullptr);
    GtkWidget* label = gtk_label_new("x");
    EXPECT_EQ(XGWindowPortGtk::Attach(label, 0), nullptr);
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The window takes over the label's floating reference, so destroying the window below also
    // disposes of the label.
    gtk_container_add(GTK_CONTAINER(other), label);
    EXPECT_EQ(XGWindowPortGtk::Attach(other, 0), nullptr);
    gtk_widget_destroy(other);
}

TEST_F(XGWindowPortGtkTest, DestroyingTheWindowDeletesThePort) {
    // The port owns the root: the root's end is the port's.
    const XGWidget::Watch root(m_root);
    // Kept as a bare address, used purely as a lookup key after the window is gone and never
    // dereferenced.
    void* window = m_window;
    gtk_widget_destroy(m_window);
    m_window = nullptr;
    RunGtkPending();
    EXPECT_EQ(XGFindWindowPort(window), nullptr);
    EXPECT_FALSE(root.IsAlive());
}

TEST_F(XGWindowPortGtkTest, MouseButtonsAndDoubleClicks) {
    // The press and its release far outside the probe show that the pressed widget keeps the mouse
    // until the button goes up: (300,200) arrives as "up out 290,190". GDK's button 1 becomes 0
    // and button 3 becomes 1.
    Button(GDK_BUTTON_PRESS, 20, 15, 1, 1000, GDK_SHIFT_MASK);
    Button(GDK_BUTTON_RELEASE, 300, 200, 1, 1050);
    Button(GDK_BUTTON_PRESS, 21, 16, 3, 5000);
    Button(GDK_BUTTON_RELEASE, 21, 16, 3, 5010);
    // A quick second click: GDK reports press, double press, release.
    Button(GDK_BUTTON_PRESS, 40, 20, 1, 9000);
    Button(GDK_BUTTON_RELEASE, 40, 20, 1, 9050);
    Button(GDK_BUTTON_PRESS, 41, 20, 1, 9150);
    // The press and the double press at 9150 must together log one "double" and no second "down";
    // the release after them still logs its "up".
    Button(GDK_2BUTTON_PRESS, 41, 20, 1, 9150);
    Button(GDK_BUTTON_RELEASE, 41, 20, 1, 9200);
    Button(GDK_BUTTON_PRESS, 41, 20, 2, 12000); // middle button: ignored
    const std::vector<std::string> expected = {
        "down 10,5 b0 mod 1", "up out 290,190 b0", "down 11,6 b1",    "up in 11,6 b1",
        "down 30,10 b0",      "up in 30,10 b0",    "double 31,10 b0", "up in 31,10 b0",
    };
    EXPECT_EQ(m_log, expected);
    EXPECT_TRUE(gtk_widget_is_focus(m_port->GetDrawingArea()));
}

TEST_F(XGWindowPortGtkTest, WheelNotchesAndSmoothScrolling) {
    Button(GDK_BUTTON_PRESS, 20, 15, 1, 1000); // a wheel goes to the focus or wheel widget
    m_probe->SetFlags(kXGFlagAcceptsWheel, true);
    // Drops the "down" of the press above, so that the log holds wheel entries alone.
    m_log.clear();
    Scroll(GDK_SCROLL_UP, 0);
    Scroll(GDK_SCROLL_DOWN, 0);
    Scroll(GDK_SCROLL_SMOOTH, 0.4);
    Scroll(GDK_SCROLL_SMOOTH, 0.4);
    Scroll(GDK_SCROLL_SMOOTH, 0.4); // 1.2 towards the user: one notch down
    // The 0.2 left over from the three small steps still counts: 0.2 - 2.0 = -1.8 holds one whole
    // notch up, so a single "wheel 1" is expected and not 2.
    Scroll(GDK_SCROLL_SMOOTH, -2.0);
    EXPECT_EQ(m_log, (std::vector<std::string>{"wheel 1", "wheel -1", "wheel -1", "wheel 1"}));
}

TEST_F(XGWindowPortGtkTest, KeysRepeatsAndText) {
    // The probe must be focusable before the click, since the click is what gives it the keyboard
    // focus.
    m_probe->SetFlags(kXGFlagFocusable, true);
    Button(GDK_BUTTON_PRESS, 20, 15, 1, 1000);
    Button(GDK_BUTTON_RELEASE, 20, 15, 1, 1010);
    m_log.clear();
    Key(GDK_KEY_PRESS, GDK_KEY_a);
    // A second press with no release between is what auto-repeat looks like. It must be flagged as
    // a repeat and type its text again.
    Key(GDK_KEY_PRESS, GDK_KEY_a);
    Key(GDK_KEY_RELEASE, GDK_KEY_a);
    Key(GDK_KEY_PRESS, GDK_KEY_Return);
    Key(GDK_KEY_RELEASE, GDK_KEY_Return);
    Key(GDK_KEY_PRESS, GDK_KEY_exclam, GDK_SHIFT_MASK); // Shift+1 is still the key 1
    // Within each press the key comes before its text. Return types "\r", and releases produce no
    // text.
    const std::vector<std::string> expected = {
        "key 1 mod 0",  "text a",  "key 1 repeat mod 0", "text a",       "keyup 1",
        "key 52 mod 0", "text \r", "keyup 52",           "key 28 mod 1", "text !",
    };
    EXPECT_EQ(m_log, expected);
}

TEST_F(XGWindowPortGtkTest, TicksRunOnlyWhileAWidgetWantsThem) {
    EXPECT_FALSE(m_port->IsTickTimerRunning());
    m_probe->SetFlags(kXGFlagWantsTicks, true);
    // The timer's state follows the flag at once, within SetFlags, with no turn of the main loop
    // in between.
    EXPECT_TRUE(m_port->IsTickTimerRunning());
    EXPECT_TRUE(RunGtkUntil([&] { return m_probe->ticks >= 3; }));
    m_probe->SetFlags(kXGFlagWantsTicks, false);
    EXPECT_FALSE(m_port->IsTickTimerRunning());
    const int ticks = m_probe->ticks;
    // Time for a few more ticks (one each 10 ms) to come, were the timer still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    RunGtkPending();
    EXPECT_EQ(m_probe->ticks, ticks);
}

namespace {

// One recorded call. The thread is kept so that the test can prove where the delivery ran, not
// just that it happened.
struct Delivery {
    std::string what;
    std::uint32_t wParam, lParam, userValue;
    std::thread::id thread;
};
// Global because the message callback is a plain function with no object to write to. It outlives
// a single test, so the test clears it first.
std::vector<Delivery> g_deliveries;

void RecordCallback(std::uint32_t w, std::uint32_t l, std::uint32_t user) {
    g_deliveries.push_back({"callback", w, l, user, std::this_thread::get_id()});
}

class RecordingHandler : public XGWindowPort::IMsgHandler {
public:
    void OnMessage(std::uint32_t w, std::uint32_t l, std::uint32_t user) override {
        g_deliveries.push_back({"handler", w, l, user, std::this_thread::get_id()});
    }
};

} // namespace

TEST_F(XGWindowPortGtkTest, PostedMessagesRunCallbackThenHandlerOnTheWindowThread) {
    RecordingHandler handler;
    g_deliveries.clear();
    // The user values 11 and 22 differ so that each receiver can be checked to get its own.
    m_port->SetMessageCallback(RecordCallback, 11);
    m_port->SetMessageHandler(&handler, 22);
    std::atomic<bool> posted{false};
    std::thread poster([&] { posted = m_port->PostMessageToHandler(5, 6); });
    // Joined before the main loop runs: posting must succeed without the window thread's help, and
    // the join fixes the order of the messages, 5,6 before 7,8.
    poster.join();
    EXPECT_TRUE(posted);
    // Posting from the window's thread is queued too, never run inline.
    EXPECT_TRUE(m_port->PostMessageToHandler(7, 8));
    EXPECT_EQ(g_deliveries.size(), 0u);
    ASSERT_TRUE(RunGtkUntil([] { return g_deliveries.size() == 4; }));
    const auto main = std::this_thread::get_id();
    // Two messages times two receivers make four deliveries. Entries 0 and 1 belong to the first
    // message, 2 and 3 to the second; both receivers get one message before the next begins.
    const std::vector<std::pair<std::string, std::uint32_t>> order = {
        {"callback", 11}, {"handler", 22}, {"callback", 11}, {"handler", 22}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g_deliveries[i].what, order[i].first);
        EXPECT_EQ(g_deliveries[i].userValue, order[i].second);
        EXPECT_EQ(g_deliveries[i].wParam, i < 2 ? 5u : 7u);
        EXPECT_EQ(g_deliveries[i].lParam, i < 2 ? 6u : 8u);
        EXPECT_EQ(g_deliveries[i].thread, main);
    }
    // A message still queued when the window goes is dropped, not delivered to a dead port;
    // threads holding the post link are refused from then on.
    std::shared_ptr<XGPostLink> link = m_port->GetPostLink();
    EXPECT_TRUE(link->Post(9, 9));
    gtk_widget_destroy(m_window);
    m_window = nullptr;
    RunGtkPending();
    EXPECT_EQ(g_deliveries.size(), 4u);
    // Posted still holds true from the first thread, so finding it false proves that this late
    // post was refused.
    std::thread late([&] { posted = link->Post(10, 10); });
    late.join();
    EXPECT_FALSE(posted);
}

TEST_F(XGWindowPortGtkTest, CursorFollowsTheRootsCursorKind) {
    // The flag picks the state: false sets the cursor for hovering, true the one while the button
    // is held. The press must switch the cursor by itself, without another mouse move.
    m_probe->SetCursor(false, kXGCursorHand);
    m_probe->SetCursor(true, kXGCursorVerticalResize);
    GdkEvent* move = NewEvent(GDK_MOTION_NOTIFY);
    move->motion.x = 30;
    move->motion.y = 30;
    Send(move);
    EXPECT_STREQ(m_port->GetShownCursorName(), "pointer");
    Button(GDK_BUTTON_PRESS, 30, 30, 1, 1000);
    EXPECT_STREQ(m_port->GetShownCursorName(), "ns-resize");
    Button(GDK_BUTTON_RELEASE, 30, 30, 1, 1010);
    GdkEvent* away = NewEvent(GDK_MOTION_NOTIFY);
    away->motion.x = 300;
    away->motion.y = 200;
    Send(away);
    EXPECT_STREQ(m_port->GetShownCursorName(), "default");
}

TEST_F(XGWindowPortGtkTest, TextEditReturnCommitsEvenWithoutFocusLossCommit) {
    std::vector<std::string> editLog;
    auto* edit = new LoggingEdit(editLog, false);
    m_root->AddChild(edit, false);
    m_port->BeginTextEdit(edit);
    GtkWidget* entry = m_port->GetEditEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(m_port->GetTextEditWidget(), edit);
    RunGtkPending();
    EXPECT_TRUE(gtk_widget_is_focus(entry));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "initial");
    int start = 0, end = 0;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
    // The whole text is selected, so typing replaces it: "initial" has 7 characters.
    EXPECT_EQ(end - start, 7);
    EXPECT_FLOAT_EQ(gtk_entry_get_alignment(GTK_ENTRY(entry)), 1.0f);
    // Over the widget's frame {20,30,120,52}, one pixel inside.
    int x = 0, y = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(entry, m_port->GetDrawingArea(), 0, 0, &x, &y));
    // One pixel in from the frame on each side: 20 + 1 and 30 + 1 for the corner, then 100 - 2 =
    // 98 wide and 22 - 2 = 20 high.
    EXPECT_EQ(x, 21);
    EXPECT_EQ(y, 31);
    EXPECT_EQ(gtk_widget_get_allocated_width(entry), 98);
    EXPECT_EQ(gtk_widget_get_allocated_height(entry), 20);

    std::vector<std::string> secondLog;
    auto* second = new LoggingEdit(secondLog, false, {20, 60, 120, 82});
    m_root->AddChild(second, false);
    m_port->BeginTextEdit(second); // ignored while one is open
    EXPECT_EQ(m_port->GetEditEntry(), entry);

    gtk_entry_set_text(GTK_ENTRY(entry), "typed");
    // Sent to the entry, which holds the focus. The commit must come although this widget does not
    // commit on focus loss, and the end is reported after it.
    Key(GDK_KEY_PRESS, GDK_KEY_Return, 0, entry);
    EXPECT_EQ(editLog, (std::vector<std::string>{"changed typed", "commit typed", "ended"}));
    EXPECT_EQ(m_port->GetEditEntry(), nullptr);
    EXPECT_EQ(m_port->GetTextEditWidget(), nullptr);
    EXPECT_TRUE(gtk_widget_is_focus(m_port->GetDrawingArea()));
    EXPECT_TRUE(secondLog.empty());
}

// For each way of leaving the edit other than Return, the widget's commitsOnFocusLoss decides
// whether the text is committed. The end is reported either way, and after the commit.
TEST_F(XGWindowPortGtkTest, TextEditEscapeTabAndClicksCommitOnlyWhenAsked) {
    struct Case {
        const char* name;
        bool commitsOnFocusLoss;
        guint key; // 0: a click on the drawing area
        bool commits;
    };
    const Case cases[] = {
        {"escape discards", false, GDK_KEY_Escape, false},
        {"tab discards", false, GDK_KEY_Tab, false},
        {"click discards", false, 0, false},
        {"escape commits", true, GDK_KEY_Escape, true},
        {"tab commits", true, GDK_KEY_Tab, true},
        {"click commits", true, 0, true},
    };
    // Advances by 1000 ms for each click, so that the clicks of two cases cannot pair up as a
    // double click.
    guint32 time = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> editLog;
        auto* edit = new LoggingEdit(editLog, c.commitsOnFocusLoss);
        m_root->AddChild(edit, false);
        m_port->BeginTextEdit(edit);
        GtkWidget* entry = m_port->GetEditEntry();
        ASSERT_NE(entry, nullptr);
        RunGtkPending();
        gtk_entry_set_text(GTK_ENTRY(entry), "x");
        // Drops the "changed x" that setting the text caused, leaving what the key or the click
        // brings about.
        editLog.clear();
        if (c.key)
            Key(GDK_KEY_PRESS, c.key, 0, entry);
        else
            Button(GDK_BUTTON_PRESS, 300, 200, 1, time += 1000);
        std::vector<std::string> expected;
        if (c.commits)
            expected.push_back("commit x");
        expected.push_back("ended");
        EXPECT_EQ(editLog, expected);
        EXPECT_EQ(m_port->GetEditEntry(), nullptr);
        RunGtkPending();
        // The widget must be gone before the loop body ends, because it refers to the editLog
        // declared there.
        m_root->RemoveChild(edit, false);
        delete edit;
    }
}

// The entry shows the widget's background; a transparent one edits on white, not black.
TEST_F(XGWindowPortGtkTest, TheEntryTakesTheWidgetsBackgroundOrWhite) {
    struct Case {
        XGColor background;
        double red, green, blue;
    };
    for (const Case& c :
         {Case{{250, 240, 230, 255}, 250, 240, 230}, Case{{0, 0, 0, 0}, 255, 255, 255}}) {
        std::vector<std::string> editLog;
        auto* edit = new LoggingEdit(editLog, false);
        edit->SetBackgroundColor(c.background, false);
        m_root->AddChild(edit, false);
        edit->BeginEdit();
        GtkWidget* entry = m_port->GetEditEntry();
        ASSERT_NE(entry, nullptr);
        GdkRGBA* rgba = nullptr;
        GtkStyleContext* style = gtk_widget_get_style_context(entry);
        // Asks for the colour GTK ends up with after all its styles, not the one the port asked
        // for. The call returns a copy that has to be freed.
        gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &rgba,
                              nullptr);
        ASSERT_NE(rgba, nullptr);
        // GDK's channels run from 0 to 1; scaled by 255, half a step of tolerance absorbs the
        // rounding.
        EXPECT_NEAR(rgba->red * 255, c.red, 0.5);
        EXPECT_NEAR(rgba->green * 255, c.green, 0.5);
        EXPECT_NEAR(rgba->blue * 255, c.blue, 0.5);
        gdk_rgba_free(rgba);
        m_root->RemoveChild(edit, false);
        delete edit;
        RunGtkPending();
    }
}

// A widget that leaves the tree while its edit is open takes the edit with it: a Return
// afterwards reaches nobody (it used to call the deleted widget).
TEST_F(XGWindowPortGtkTest, RemovingTheEditedWidgetCancelsTheEdit) {
    struct Case {
        const char* name;
        bool removeParent; // the widget's parent panel leaves, not the widget itself
    };
    for (const Case& c : {Case{"widget", false}, Case{"subtree", true}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> editLog;
        auto* panel = new XGPanelWidget(8, XGRect{0, 0, 200, 100}, {0, 0, 0, 0}, nullptr);
        m_root->AddChild(panel, false);
        // Commits on focus loss, so an empty log at the end proves that leaving the tree is not
        // treated as losing the focus.
        auto* edit = new LoggingEdit(editLog, true);
        panel->AddChild(edit, false);
        edit->BeginEdit();
        GtkWidget* entry = m_port->GetEditEntry();
        ASSERT_NE(entry, nullptr);
        // The port lets go of the entry when the edit is cancelled. This reference keeps the
        // object valid so that a Return can still be sent to it.
        g_object_ref(entry);
        RunGtkPending();
        XGWidget* leaving = c.removeParent ? static_cast<XGWidget*>(panel) : edit;
        leaving->GetParent()->RemoveChild(leaving, true);
        delete leaving;
        // In the subtree case the panel was already deleted as the leaving widget, and the edit
        // inside went with it.
        if (!c.removeParent)
            delete panel;
        EXPECT_EQ(m_port->GetEditEntry(), nullptr);
        EXPECT_EQ(m_port->GetTextEditWidget(), nullptr);
        EXPECT_TRUE(gtk_widget_is_focus(m_port->GetDrawingArea()));
        Key(GDK_KEY_PRESS, GDK_KEY_Return, 0, entry);
        RunGtkPending();
        EXPECT_TRUE(editLog.empty());
        g_object_unref(entry);
    }
}

// Ctrl and Alt make Return, Tab, Backspace and Escape commands, not text.
TEST_F(XGWindowPortGtkTest, ControlKeysAreTextOnlyWithoutCtrlOrAlt) {
    m_probe->SetFlags(kXGFlagFocusable, true);
    Button(GDK_BUTTON_PRESS, 20, 15, 1, 1000);
    Button(GDK_BUTTON_RELEASE, 20, 15, 1, 1010);
    m_log.clear();
    // Each combination still arrives as a key with its modifier, 2 for Ctrl and 4 for Alt, but
    // without text. Shift+Escape is the contrast: it gives both the key and its character.
    Key(GDK_KEY_PRESS, GDK_KEY_Return, GDK_CONTROL_MASK);
    Key(GDK_KEY_PRESS, GDK_KEY_BackSpace, GDK_MOD1_MASK);
    Key(GDK_KEY_PRESS, GDK_KEY_Escape, GDK_SHIFT_MASK);
    const std::vector<std::string> expected = {"key 52 mod 2", "key 51 mod 4", "key 50 mod 1",
                                               "text \x1b"};
    EXPECT_EQ(m_log, expected);
}

TEST_F(XGWindowPortGtkTest, DeactivationAndFrameClicksEndTheModalState) {
    m_root->BeginModal();
    ASSERT_TRUE(m_root->IsModalActive());
    GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
    // Built by hand because NewEvent always aims at the drawing area, while this click has to land
    // on the menu bar, outside the port's own widget.
    press->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(m_menuBar)));
    press->button.button = 1;
    gdk_event_set_device(
        press, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    // Delivered without running the main loop, so the modal state has to end within the click's
    // own handling.
    gtk_widget_event(m_menuBar, press);
    gdk_event_free(press);
    EXPECT_FALSE(m_root->IsModalActive());

    // Begins a second modal state, so that losing the window focus is tested apart from the click.
    m_root->BeginModal();
    SendWindowFocus(false);
    EXPECT_FALSE(gtk_window_is_active(GTK_WINDOW(m_window)));
    EXPECT_FALSE(m_root->IsModalActive());
}
