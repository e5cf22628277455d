/*
 * Shows a picture with a line of text in a window that has its own thread and its own X
 * connection, so it needs nothing from the caller's event loop. Start fills a State that both
 * threads share and launches RunSplash, which decodes the picture, builds a SplashWindow and then
 * sits in RunLoop. Commands travel the other way as single bytes through a pipe: MakeTopMost sends
 * a raise, Close sends a quit and waits for the thread. The thread reports back through two events
 * and two atomics in State.
 */
#include "app/x11/QSTUtilitySplashWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <pango/pangocairo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "support/TvEvent.h"
#include "support/TvThreadManager.h"
#include "support/TvTrace.h"

namespace {

// Both waits block the calling thread, so these limits bound how long a stuck splash thread can
// hold it up.
constexpr std::uint32_t kReadyWaitMs = 5000;
constexpr std::uint32_t kCloseWaitMs = 10000;
constexpr const char* kPictureResource = "/tavrin/qst/splash/119.png";
// The splash's "System" face; fontconfig falls back to the generic sans-serif one.
constexpr const char* kFont = "System, Sans 10";
constexpr char kRaise = 'r';
constexpr char kQuit = 'q';

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    // Right and Bottom are exclusive: left 100 and width 50 give 150, the first column outside.
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
};

// A monitor {1920, 0, 1920, 1080} and a work area {0, 27, 3840, 1053} give {1920, 27, 1920, 1053}.
// Rectangles that do not overlap give back a unchanged, so the caller never gets an empty area.
Rect Intersect(const Rect& a, const Rect& b) {
    const int left = std::max(a.left, b.left), top = std::max(a.top, b.top);
    const int right = std::min(a.Right(), b.Right()), bottom = std::min(a.Bottom(), b.Bottom());
    if (right <= left || bottom <= top)
        return a;
    return {left, top, right - left, bottom - top};
}

// The primary monitor (the one holding the screen's top-left corner when none is marked
// primary), less what the desktop's panels take (_NET_WORKAREA).
Rect WorkArea(Display* display, Window root) {
    Rect area{0, 0, DisplayWidth(display, DefaultScreen(display)),
              DisplayHeight(display, DefaultScreen(display))};
    int eventBase = 0, errorBase = 0, count = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase)) {
        XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
        int chosen = -1;
        // A monitor holding the origin is only a provisional choice: the search goes on and a
        // later primary replaces it, while finding a primary ends the loop.
        for (int i = 0; i < count && (chosen < 0 || !monitors[chosen].primary); ++i) {
            const XRRMonitorInfo& m = monitors[i];
            const bool holdsOrigin =
                m.x <= 0 && m.y <= 0 && m.x + m.width > 0 && m.y + m.height > 0;
            if (m.primary || (chosen < 0 && holdsOrigin))
                chosen = i;
        }
        if (chosen < 0 && count > 0)
            chosen = 0;
        if (chosen >= 0)
            area = {monitors[chosen].x, monitors[chosen].y, monitors[chosen].width,
                    monitors[chosen].height};
        if (monitors != nullptr)
            XRRFreeMonitors(monitors);
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // With True the atom is looked up but not created, so None means that no client has ever named
    // it on this server.
    const Atom workArea = XInternAtom(display, "_NET_WORKAREA", True);
    // The property holds four values per desktop; reading four from offset 0 takes the first
    // desktop's.
    if (workArea != None &&
        XGetWindowProperty(display, root, workArea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && items >= 4) {
        // Xlib hands out format 32 data as an array of long, even where a long has 64 bits.
        const auto* v = reinterpret_cast<const long*>(data);
        area = Intersect(area, {static_cast<int>(v[0]), static_cast<int>(v[1]),
                                static_cast<int>(v[2]), static_cast<int>(v[3])});
    }
    if (data != nullptr)
        XFree(data);
    return area;
}

// Centred in the work area, then moved back inside it: right and bottom first, so that the
// left and top edges win for a splash larger than the area.
void Centre(const Rect& area, Rect& window) {
    // With area {0, 30, 1000, 700} and a 1200 by 400 window, left starts at -100 and top at 180.
    // The right edge, 1100, is 100 too far, so left becomes -200, and the left check then sets it
    // to 0.
    window.left = area.left + (area.width - window.width) / 2;
    window.top = area.top + (area.height - window.height) / 2;
    if (window.Right() > area.Right())
        window.left -= window.Right() - area.Right();
    if (window.Bottom() > area.Bottom())
        window.top -= window.Bottom() - area.Bottom();
    if (window.left < area.left)
        window.left = area.left;
    if (window.top < area.top)
        window.top = area.top;
}

struct PngReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    // at never passes the size, so this subtraction cannot wrap. Cairo expects the full length or
    // an error, hence no short reads.
    if (reader->bytes->size() - reader->at < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes->data() + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// Null when there are no bytes or they are no PNG.
cairo_surface_t* DecodePicture(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty())
        return nullptr;
    PngReader reader{&bytes};
    cairo_surface_t* picture = cairo_image_surface_create_from_png_stream(&ReadPng, &reader);
    // On failure cairo returns an error surface rather than null, and that one has to be destroyed
    // too.
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(picture);
        return nullptr;
    }
    return picture;
}

} // namespace

// Owned jointly by the splash object and its thread. The strings, sizes and source are written
// before the thread starts and only read afterwards, so they need no lock; what changes later is
// atomic, an event or the pipe.
struct QSTUtilitySplashWindow::State {
    std::string className;
    std::string windowTitle;
    std::string drawnText;
    std::int32_t textTop = kDefaultTextTop;
    std::int32_t targetWidth = kDefaultTargetWidth;
    PictureSource source;
    int wake[2] = {-1, -1}; // the user-interface thread's commands to the splash thread
    TvEvent ready;          // the thread runs
    TvEvent settled;        // the splash is up, or the thread gave up
    std::atomic<unsigned long> window{0};
    std::atomic<bool> shown{false};

    State() {
        ready.Create(false, false);
        settled.Create(false, false);
        // Non-blocking, so that Send never holds up its caller on a full pipe. After a failure
        // both ends are -1, which Send and the destructor skip.
        if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
            wake[0] = wake[1] = -1;
    }
    ~State() {
        // Runs when the last owner lets go, so a descriptor number cannot be reused while the
        // thread still polls it.
        for (int fd : wake)
            if (fd >= 0)
                close(fd);
    }
    void Send(char command) const {
        if (wake[1] >= 0)
            (void)!write(wake[1], &command, 1);
    }
};

namespace {

using State = QSTUtilitySplashWindow::State;

// The splash's window on its own connection, with what it took.
class SplashWindow {
public:
    // Display, state and picture are borrowed and must outlive this object; RunSplash sees to
    // that.
    SplashWindow(Display* display, const State& state, cairo_surface_t* picture)
        : m_display(display), m_state(state), m_picture(picture) {}
    ~SplashWindow() {
        if (m_window != 0)
            XDestroyWindow(m_display, m_window);
        if (m_pixmap != 0)
            XFreePixmap(m_display, m_pixmap);
        if (m_colormap != 0)
            XFreeColormap(m_display, m_colormap);
        if (m_cursor != 0)
            XFreeCursor(m_display, m_cursor);
    }
    SplashWindow(const SplashWindow&) = delete;
    SplashWindow& operator=(const SplashWindow&) = delete;

    // The steps depend on each other: the visual decides how the window is created, the size comes
    // before placing, and the pixmap is made for the finished window. Mapping comes last, so the
    // splash appears fully drawn.
    Window Show() {
        ChooseVisual();
        SizeAndPlace();
        Create();
        Compose();
        XSetWindowBackgroundPixmap(m_display, m_window, m_pixmap);
        XMapRaised(m_display, m_window);
        // A round trip: once Show returns, the server has put the splash on the screen.
        XSync(m_display, False);
        return m_window;
    }
    void Raise() {
        XRaiseWindow(m_display, m_window);
        XFlush(m_display);
    }

private:
    // Per-pixel alpha needs a 32-bit visual; without one the picture shows on black.
    void ChooseVisual() {
        const int screen = DefaultScreen(m_display);
        XVisualInfo info{};
        // Window, colormap and pixmap must all use the visual and depth chosen here, or the server
        // rejects them with BadMatch.
        if (XMatchVisualInfo(m_display, screen, 32, TrueColor, &info)) {
            m_visual = info.visual;
            m_depth = info.depth;
        } else {
            m_visual = DefaultVisual(m_display, screen);
            m_depth = DefaultDepth(m_display, screen);
        }
    }
    void SizeAndPlace() {
        const int pw = cairo_image_surface_get_width(m_picture);
        const int ph = cairo_image_surface_get_height(m_picture);
        // A target width of 0 keeps the picture's own size. Otherwise the height follows the
        // proportions: a 600 by 400 picture at target width 450 becomes 450 / 600 * 400 = 300
        // high.
        m_rect.width = m_state.targetWidth != 0 ? m_state.targetWidth : pw;
        m_rect.height = ph;
        if (m_state.targetWidth != 0 && pw != 0)
            m_rect.height = static_cast<int>(static_cast<double>(m_state.targetWidth) / pw * ph);
        // X refuses a window or pixmap with a side of 0.
        m_rect.width = std::max(m_rect.width, 1);
        m_rect.height = std::max(m_rect.height, 1);
        Centre(WorkArea(m_display, DefaultRootWindow(m_display)), m_rect);
    }
    void Create() {
        const Window root = DefaultRootWindow(m_display);
        // A window whose visual differs from its parent's needs its own colormap and an explicit
        // border pixel; the inherited defaults would fail with BadMatch.
        m_colormap = XCreateColormap(m_display, root, m_visual, AllocNone);
        m_cursor = XCreateFontCursor(m_display, XC_watch);
        XSetWindowAttributes attributes{};
        // The window manager leaves such a window alone, so the position worked out by Centre
        // stands.
        attributes.override_redirect = True;
        attributes.colormap = m_colormap;
        attributes.border_pixel = 0;
        attributes.background_pixel = 0;
        attributes.cursor = m_cursor;
        m_window = XCreateWindow(
            m_display, root, m_rect.left, m_rect.top, static_cast<unsigned>(m_rect.width),
            static_cast<unsigned>(m_rect.height), 0, m_depth, InputOutput, m_visual,
            CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWCursor, &attributes);
        XStoreName(m_display, m_window, m_state.windowTitle.c_str());
        XClassHint hint{const_cast<char*>("qst-control"),
                        const_cast<char*>(m_state.className.c_str())};
        XSetClassHint(m_display, m_window, &hint);
        const Atom type = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False);
        const Atom splash = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_SPLASH", False);
        // Format 32 data is passed as longs, which is what an Atom is, so its address can be
        // handed over directly.
        XChangeProperty(m_display, m_window, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&splash), 1);
    }
    // Drawn once into the window's background, which the server repaints by itself.
    void Compose() {
        m_pixmap =
            XCreatePixmap(m_display, m_window, static_cast<unsigned>(m_rect.width),
                          static_cast<unsigned>(m_rect.height), static_cast<unsigned>(m_depth));
        cairo_surface_t* surface =
            cairo_xlib_surface_create(m_display, m_pixmap, m_visual, m_rect.width, m_rect.height);
        cairo_t* cr = cairo_create(surface);
        // A new pixmap has undefined contents. SOURCE replaces them with transparent pixels; OVER
        // with an alpha of 0 would leave them as they are.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        DrawPicture(cr);
        DrawText(cr);
        cairo_destroy(cr);
        // Drawing that cairo still holds back must reach the pixmap before Xlib uses it as the
        // background.
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
    }
    void DrawPicture(cairo_t* cr) {
        cairo_save(cr);
        // Maps picture pixels to window pixels, for example 450 / 600 = 0.75. The save and restore
        // around it keep the scale away from DrawText.
        cairo_scale(cr,
                    static_cast<double>(m_rect.width) / cairo_image_surface_get_width(m_picture),
                    static_cast<double>(m_rect.height) / cairo_image_surface_get_height(m_picture));
        cairo_set_source_surface(cr, m_picture, 0, 0);
        // The filter belongs to the current source pattern, so it can only be set once the picture
        // is the source.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // One line in white, measured in a box as wide as the window and centred in it.
    void DrawText(cairo_t* cr) {
        if (m_state.drawnText.empty())
            return;
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string(kFont);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_width(layout, m_rect.width * PANGO_SCALE);
        pango_layout_set_text(layout, m_state.drawnText.c_str(), -1);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
        pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
        cairo_font_options_destroy(options);
        // The layout was already computed for the measurement; this makes it drop that result and
        // take up the new font options.
        pango_layout_context_changed(layout);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        // A text 150 wide in a 450 wide window starts at (450 - 150) * 0.5 = 150. The vertical
        // value is the top of the text, not its baseline.
        cairo_move_to(cr, (m_rect.width - width) * 0.5, m_state.textTop);
        // Lifts the wrap width, so the text is drawn as one line even if the measurement broke it.
        pango_layout_set_width(layout, -1);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }

    Display* m_display;
    const State& m_state;
    cairo_surface_t* m_picture;
    Visual* m_visual = nullptr;
    int m_depth = 0;
    Rect m_rect;
    Colormap m_colormap = 0;
    Cursor m_cursor = 0;
    Window m_window = 0;
    Pixmap m_pixmap = 0;
};

// Until told to quit (or the user-interface thread's end of the pipe is gone).
void RunLoop(Display* display, const State& state, SplashWindow& window) {
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {state.wake[0], POLLIN, 0}};
    for (;;) {
        // Xlib may already have read events into its own queue, where poll cannot see them, so the
        // queue is emptied before each wait. The events themselves need no answer, as the server
        // repaints the background.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0) {
            // Anything but a readable byte counts as a quit, so a broken pipe ends the loop
            // instead of spinning it.
            char command = kQuit;
            if (read(state.wake[0], &command, 1) != 1 || command == kQuit)
                return;
            if (command == kRaise)
                window.Raise();
        }
        if ((fds[0].revents & (POLLHUP | POLLERR)) != 0)
            return;
    }
}

TvStatus RunSplash(const std::shared_ptr<State>& state) {
    // Set before the slow decoding, so Start waits for the thread to run and not for the picture.
    state->ready.Set();
    cairo_surface_t* picture =
        DecodePicture(state->source ? state->source() : std::vector<std::uint8_t>());
    Display* display = picture != nullptr ? XOpenDisplay(nullptr) : nullptr;
    if (display == nullptr) {
        if (picture != nullptr)
            cairo_surface_destroy(picture);
        // A failure settles as well, so that WaitUntilShown need not sit out its timeout; shown
        // stays false.
        state->settled.Set();
        return QSTUtilitySplashWindow::kErrNoThread;
    }
    {
        // The inner block makes the destructor run before XCloseDisplay, because it still frees
        // its resources over that connection.
        SplashWindow window(display, *state, picture);
        // The window id and shown are stored before settled is set, so a waiter that wakes up
        // finds both in place.
        state->window = window.Show();
        state->shown = true;
        state->settled.Set();
        RunLoop(display, *state, window);
        // Cleared while the window still exists, so GetWindow does not keep offering the id of a
        // destroyed one.
        state->window = 0;
    }
    XCloseDisplay(display);
    cairo_surface_destroy(picture);
    return kTvOK;
}

} // namespace

void QSTUtilitySplashWindow::PrepareThreads() {
    // Has to come before any other Xlib call in the process, GTK's included, since the splash
    // thread uses Xlib beside the main one.
    XInitThreads();
}

QSTUtilitySplashWindow::QSTUtilitySplashWindow(const TvStringEx& drawnText,
                                               const TvStringEx& windowTitle,
                                               const TvStringEx& className)
    : m_className(className), m_windowTitle(windowTitle), m_drawnText(drawnText),
      m_source(&QSTUtilitySplashPicture) {}

QSTUtilitySplashWindow::~QSTUtilitySplashWindow() {
    if (m_thread != 0 || m_state != nullptr)
        Close();
}

TvStatus QSTUtilitySplashWindow::Start() {
    if (m_thread != 0 || m_state != nullptr)
        Close();
    auto state = std::make_shared<State>();
    state->className = m_className.CStr();
    state->windowTitle = m_windowTitle.CStr();
    state->drawnText = m_drawnText.CStr();
    state->textTop = m_textTop;
    state->targetWidth = m_targetWidth;
    state->source = m_source;
    // The thread holds the state too: one left running after Close still finds it.
    if (TvFailed(
            TvThreadManager::Get().StartThread([state] { return RunSplash(state); }, &m_thread))) {
        // The members stay empty after a failed start, so the other methods treat the splash as
        // not running.
        m_thread = 0;
        return kErrNoThread;
    }
    m_state = state;
    (void)m_state->ready.Wait(kReadyWaitMs);
    // Success means that the thread was started, not that a splash is visible: a missing picture
    // or display shows up only in WaitUntilShown.
    return kTvOK;
}

// Only asks: the raise itself is done by the splash thread, which owns the connection. Before the
// window exists nothing is sent.
void QSTUtilitySplashWindow::MakeTopMost() {
    if (m_state != nullptr && m_state->window.load() != 0)
        m_state->Send(kRaise);
}

TvStatus QSTUtilitySplashWindow::Close() {
    // The byte waits in the pipe if the thread is still decoding, so a splash closed that early
    // comes up briefly and then ends.
    if (m_state != nullptr)
        m_state->Send(kQuit);
    if (m_thread != 0) {
        TvThreadManager& threads = TvThreadManager::Get();
        if (threads.WaitThread(m_thread, kCloseWaitMs) == kTvErrTimeout) {
            TraceFormat(kTvTraceError, "splash: its thread did not end; left behind\n");
            (void)threads.KillThread(m_thread);
        }
    }
    m_thread = 0;
    m_state.reset();
    return kTvOK;
}

unsigned long QSTUtilitySplashWindow::GetWindow() const {
    return m_state != nullptr ? m_state->window.load() : 0;
}

bool QSTUtilitySplashWindow::WaitUntilShown(std::uint32_t timeoutMs) {
    // settled alone does not tell success from failure, so shown decides. False also covers a
    // timeout and a splash that was not started.
    return m_state != nullptr && m_state->settled.Wait(timeoutMs) && m_state->shown.load();
}

std::vector<std::uint8_t> QSTUtilitySplashPicture() {
    GBytes* bytes =
        g_resources_lookup_data(kPictureResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (bytes == nullptr)
        return {};
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    // Copied, because the resource bytes are released before returning. An empty result, as for a
    // missing resource, makes RunSplash give up without a window.
    std::vector<std::uint8_t> out(data, data + size);
    g_bytes_unref(bytes);
    return out;
}
