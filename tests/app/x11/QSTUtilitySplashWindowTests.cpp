// qst:gui
// qst:wm
// The splash on an X server of the test's own, looked at from a connection of the test's: its
// window (size, place, override-redirect, 32-bit), what it shows (a screenshot is written to
// <build>/tests/app/x11/splash.png), and its life: raised, closed, started twice, and nothing
// at all without a picture or a display.
#include "app/x11/QSTUtilitySplashWindow.h"

// GoogleTest before Xlib, whose macros (None, Status, ...) would clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/PrivateXServer.h"
#include "common/WaitUntil.h"

namespace {

// Nothing in the suite stops this server: its destructor does so at the end of the program, after
// TearDownTestSuite has closed the connection to it.
PrivateXServer g_server;
// The code of the latest X error. Attributes clears it before its request and reads it afterwards,
// so a value left by an earlier request does not count.
int g_lastError = 0;
// The splash says when it is shown or has failed: this is only the deadline.
constexpr auto kShownPatienceMs = static_cast<std::uint32_t>(kTestPatience.count());

// Xlib's default handler ends the program on the first protocol error; this one notes the code and
// lets the test go on. Xlib ignores the returned value.
int RecordError(Display*, XErrorEvent* event) {
    g_lastError = event->error_code;
    return 0;
}

struct Pixel {
    int r, g, b;
};

class SplashTest : public testing::Test {
protected:
    // Start has to come first: it sets DISPLAY, which XOpenDisplay(nullptr) reads to find the
    // server.
    static void SetUpTestSuite() {
        s_ready = g_server.Start();
        if (s_ready)
            s_display = XOpenDisplay(nullptr);
        // Needed because a window can vanish between being listed and being asked about. The
        // handler applies to the whole process, not to one connection.
        XSetErrorHandler(&RecordError);
    }
    static void TearDownTestSuite() {
        if (s_display != nullptr)
            XCloseDisplay(s_display);
    }
    // A skip here keeps the test body from running, so the tests may use s_display without
    // checking it.
    void SetUp() override {
        if (!s_ready || s_display == nullptr)
            GTEST_SKIP() << "no X server for the test";
    }

    // False when the window no longer exists. The first XSync brings in errors of earlier requests
    // before the code is cleared; otherwise they would be blamed on this window.
    static bool Attributes(unsigned long window, XWindowAttributes* attributes) {
        XSync(s_display, False);
        g_lastError = 0;
        const Status ok = XGetWindowAttributes(s_display, window, attributes);
        XSync(s_display, False);
        return ok != 0 && g_lastError == 0;
    }
    // The screen as it is now, with the server's own drawing done.
    static XImage* Screen() {
        XSync(s_display, False);
        const Window root = DefaultRootWindow(s_display);
        XWindowAttributes a;
        XGetWindowAttributes(s_display, root, &a);
        // The image covers the whole root window, so its coordinates are screen coordinates and
        // the tests add the splash's a.x and a.y to them. The caller frees it with XDestroyImage.
        return XGetImage(s_display, root, 0, 0, static_cast<unsigned>(a.width),
                         static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    }
    // Takes the pixel as 0xRRGGBB, the layout of the 24-bit screen: 0x1A2B3C gives 26, 43 and 60.
    static Pixel At(XImage* image, int x, int y) {
        const unsigned long p = XGetPixel(image, x, y);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                static_cast<int>(p & 0xFF)};
    }
    // Pixels of the rectangle that are nearly white.
    static int WhitePixels(XImage* image, int left, int top, int width, int height) {
        int count = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) {
                const Pixel p = At(image, x, y);
                // The comparison adds 1 or 0. All three channels must be above 200, so the dimmer
                // edge pixels of smoothed text are left out. The rectangle is not clipped to the
                // image, so callers have to stay inside it.
                count += p.r > 200 && p.g > 200 && p.b > 200;
            }
        return count;
    }
    // RGB24 in cairo still takes 32 bits a pixel, with the top byte unused. The stride counts
    // bytes, so the row offset is added before the cast to 32-bit pixels.
    static void Save(XImage* image, const char* name) {
        cairo_surface_t* out =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
        auto* data = cairo_image_surface_get_data(out);
        const int stride = cairo_image_surface_get_stride(out);
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
                    static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
        // Cairo has to be told that its pixels were changed behind its back, before it reads them
        // for the PNG.
        cairo_surface_mark_dirty(out);
        const std::string folder = std::string(QST_BINARY_DIR) + "/tests/app/x11";
        std::filesystem::create_directories(folder);
        cairo_surface_write_to_png(out, (folder + "/" + name).c_str());
        cairo_surface_destroy(out);
    }

    // Viewable top-level windows of the splash's class (the server may give a later
    // connection the ids of an earlier one, so ids alone tell nothing).
    static int SplashesOnScreen() {
        XSync(s_display, False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // The root's direct children are enough: the splash is override-redirect, so a window
        // manager does not put it inside a frame.
        XQueryTree(s_display, DefaultRootWindow(s_display), &root, &parent, &children, &count);
        int splashes = 0;
        for (unsigned i = 0; i < count; ++i) {
            XClassHint hint{};
            XWindowAttributes a;
            // The order matters: a window that is gone or unmapped is passed over before its class
            // is asked for, and the strings in hint exist only when XGetClassHint succeeded.
            if (!Attributes(children[i], &a) || a.map_state != IsViewable ||
                !XGetClassHint(s_display, children[i], &hint))
                continue;
            splashes += std::string(hint.res_class) == "Tavrin Splash";
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        XFree(children);
        return splashes;
    }

    static inline bool s_ready = false;
    static inline Display* s_display = nullptr;
};

TEST_F(SplashTest, TheProgramsPictureIsThereWithItsSize) {
    const std::vector<std::uint8_t> png = QSTUtilitySplashPicture();
    ASSERT_GT(png.size(), 8u);
    // A PNG starts with one non-text byte, then these three letters.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    // Width and height of the IHDR chunk, big-endian at 16 and 20.
    EXPECT_EQ((png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19], 349);
    // 330 is stored as the bytes 0, 0, 1, 74, and 1 * 256 + 74 = 330.
    EXPECT_EQ((png[20] << 24) | (png[21] << 16) | (png[22] << 8) | png[23], 330);
}

TEST_F(SplashTest, ItIsA350By330ArgbOverrideRedirectWindowCentredWithTheVersionLine) {
    QSTUtilitySplashWindow splash(TvStringEx("Version: 1.03"), TvStringEx("Loading..."),
                                  TvStringEx("Tavrin Splash"));
    // kTvOK does not yet mean a visible window: Start answers the same without a picture or
    // display. WaitUntilShown tells, and GetWindow is used after it.
    ASSERT_EQ(splash.Start(), kTvOK);
    ASSERT_TRUE(splash.WaitUntilShown(kShownPatienceMs));
    XWindowAttributes a;
    ASSERT_TRUE(Attributes(splash.GetWindow(), &a));
    EXPECT_EQ(a.width, 350);
    EXPECT_EQ(a.height, 330);
    EXPECT_EQ(a.depth, 32);
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(a.map_state, IsViewable);
    // Centred on the 1024 by 768 screen.
    EXPECT_EQ(a.x, (1024 - 350) / 2);
    // With the server's default size this expects the corner at 337, 219.
    EXPECT_EQ(a.y, (768 - 330) / 2);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(s_display, splash.GetWindow(), &name));
    EXPECT_STREQ(name, "Loading...");
    XFree(name);
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(s_display, splash.GetWindow(), &hint));
    EXPECT_STREQ(hint.res_class, "Tavrin Splash");
    XFree(hint.res_name);
    XFree(hint.res_class);

    XImage* shot = Screen();
    ASSERT_NE(shot, nullptr);
    // Saved ahead of the pixel checks, so the picture is there to look at when one of them fails.
    Save(shot, "splash.png");
    // The version line: white text on the dark band, from 230 pixels down, centred.
    EXPECT_GT(WhitePixels(shot, a.x + 125, a.y + 230, 100, 16), 40);
    // The strip near the left edge stays free of text, while the one checked before spans 125 to
    // 225, around the window's middle at 175. Together they show that the line is centred.
    EXPECT_EQ(WhitePixels(shot, a.x + 10, a.y + 230, 60, 16), 0);
    // The panel's dark face around it, and the picture above it.
    const Pixel band = At(shot, a.x + 20, a.y + 240);
    // The sum is over three channels, so the average has to be below 40 of 255.
    EXPECT_LT(band.r + band.g + band.b, 120);
    EXPECT_GT(WhitePixels(shot, a.x + 60, a.y + 160, 230, 30), 200) << "the title";
    XDestroyImage(shot);
    splash.Close();
    // Close resets the window id to 0, the same value a splash that was never shown reports.
    EXPECT_EQ(splash.GetWindow(), 0u);
}

TEST_F(SplashTest, AnEmptyLineShowsThePictureAlone) {
    QSTUtilitySplashWindow splash(TvStringEx(""), TvStringEx("Loading..."),
                                  TvStringEx("Tavrin Splash"));
    ASSERT_EQ(splash.Start(), kTvOK);
    ASSERT_TRUE(splash.WaitUntilShown(kShownPatienceMs));
    XWindowAttributes a;
    ASSERT_TRUE(Attributes(splash.GetWindow(), &a));
    XImage* shot = Screen();
    // This area, 20 to 330 across and 228 to 250 down, encloses the strip in which the version
    // line is looked for when there is one.
    EXPECT_EQ(WhitePixels(shot, a.x + 20, a.y + 228, 310, 22), 0);
    XDestroyImage(shot);
}

TEST_F(SplashTest, TopMostRaisesItAboveLaterWindowsAndCloseTakesItDown) {
    QSTUtilitySplashWindow splash(TvStringEx("Version: 1.03"), TvStringEx("Loading..."),
                                  TvStringEx("Tavrin Splash"));
    ASSERT_EQ(splash.Start(), kTvOK);
    ASSERT_TRUE(splash.WaitUntilShown(kShownPatienceMs));
    const unsigned long shown = splash.GetWindow();
    // A window mapped later lies above the splash.
    XSetWindowAttributes attributes{};
    // Keeps a window manager from framing this window, so it is itself a child of the root and
    // topmost can find it by its id.
    attributes.override_redirect = True;
    const Window other =
        XCreateWindow(s_display, DefaultRootWindow(s_display), 0, 0, 50, 50, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(s_display, other);
    XSync(s_display, False);
    // XQueryTree lists children from bottom to top, so the last one is the topmost: index 2 of
    // three. 0 stands for no children.
    const auto topmost = [&] {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(s_display, DefaultRootWindow(s_display), &root, &parent, &children, &count);
        const Window top = count > 0 ? children[count - 1] : 0;
        XFree(children);
        return top;
    };
    // Without this check the next one could pass although MakeTopMost did nothing.
    ASSERT_EQ(topmost(), other);
    splash.MakeTopMost();
    // The raise may reach the server after MakeTopMost returns, so the order is polled instead of
    // read once.
    EXPECT_TRUE(WaitUntil([&] { return topmost() == shown; })) << "the splash comes back on top";

    splash.Close();
    // Checked without waiting: the window has to be gone by the time Close returns.
    EXPECT_EQ(SplashesOnScreen(), 0) << "the window is gone";
    // The server is shared by the whole suite, so a window left here would still be on the screen
    // in later tests.
    XDestroyWindow(s_display, other);
}

TEST_F(SplashTest, StartingTwiceClosesTheFirstSplash) {
    QSTUtilitySplashWindow splash(TvStringEx("Version: 1.03"), TvStringEx("Loading..."),
                                  TvStringEx("Tavrin Splash"));
    ASSERT_EQ(splash.Start(), kTvOK);
    ASSERT_TRUE(splash.WaitUntilShown(kShownPatienceMs));
    EXPECT_EQ(SplashesOnScreen(), 1);
    // No Close in between: a count of 2 afterwards would mean that the first window was left
    // behind.
    ASSERT_EQ(splash.Start(), kTvOK);
    ASSERT_TRUE(splash.WaitUntilShown(kShownPatienceMs));
    EXPECT_EQ(SplashesOnScreen(), 1);
    splash.Close();
    EXPECT_EQ(SplashesOnScreen(), 0);
}

TEST_F(SplashTest, WithoutPictureOrDisplayThereIsNoSplashAndNothingGoesWrong) {
    QSTUtilitySplashWindow noPicture(TvStringEx("Version: 1.03"), TvStringEx("Loading..."),
                                     TvStringEx("Tavrin Splash"));
    // Three bytes that are not a PNG stand in for the picture. The source is set before Start,
    // which needs the picture.
    noPicture.SetPictureSource([] { return std::vector<std::uint8_t>{'n', 'o', 't'}; });
    EXPECT_EQ(noPicture.Start(), kTvOK);
    // The missing picture shows up here, not in Start's result.
    EXPECT_FALSE(noPicture.WaitUntilShown(kShownPatienceMs));
    EXPECT_EQ(noPicture.GetWindow(), 0u);
    // Both calls have to cope with a splash that has no window.
    noPicture.MakeTopMost();
    EXPECT_EQ(noPicture.Close(), kTvOK);

    // Not null here: SetUp skips the test unless the server started, and starting it set DISPLAY.
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":4711", 1); // no server there
    QSTUtilitySplashWindow noDisplay(TvStringEx("Version: 1.03"), TvStringEx("Loading..."),
                                     TvStringEx("Tavrin Splash"));
    EXPECT_EQ(noDisplay.Start(), kTvOK);
    EXPECT_FALSE(noDisplay.WaitUntilShown(kShownPatienceMs));
    noDisplay.Close();
    // The environment belongs to the whole process, so a later test's splash would otherwise look
    // for the wrong server. The test's own connection is already open and does not depend on it.
    setenv("DISPLAY", display.c_str(), 1);
}

} // namespace
