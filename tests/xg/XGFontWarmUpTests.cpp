// Fonts loaded ahead for a thread: they are loaded on a thread of their own, and the thread they
// were loaded for measures its texts with them as it would with fonts of its own (the font map
// passes whole from one thread to the other); a warm-up whose preparation fails leaves the thread
// its own fonts, and so does one that waited too long for them. Not thread-checked: Pango starts
// fontconfig on a thread of its own and waits for it through GLib's locks, which the thread checker
// does not see.
#include <gtest/gtest.h>

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "common/WaitUntil.h"
#include "xg/cairo/XGDrawContextCairo.h"

#include "XGFontLeakSuppressions.h"

namespace {

const XGFontDesc kFont = XGMakeFontDesc("Verdana", kXGFontFamilySans, 0);
const XGFontDesc kBold = XGMakeFontDesc("Verdana", kXGFontFamilySans, kXGFontStyleBold);
constexpr const char* kText = "Function 1 Bank Up";

std::atomic<bool> g_prepared{false};
std::atomic<std::thread::id> g_preparedOn{};

bool Prepare() {
    g_preparedOn = std::this_thread::get_id();
    g_prepared = true;
    return true;
}

bool FailToPrepare() {
    return false;
}

std::atomic<bool> g_released{false};
std::atomic<bool> g_noted{false};

bool WaitForRelease() {
    while (!g_released)
        std::this_thread::yield();
    return true;
}

bool NoteAndFail() {
    g_noted = true;
    return false;
}

// The widths a drawing context of the calling thread gives the text in both fonts.
std::pair<std::int32_t, std::int32_t> Widths() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    std::pair<std::int32_t, std::int32_t> widths;
    {
        XGDrawContextCairo context(surface);
        const auto length = static_cast<std::uint32_t>(std::strlen(kText));
        context.SetFont(kFont, 12);
        widths.first = context.MeasureText(kText, length);
        context.SetFont(kBold, 11);
        widths.second = context.MeasureText(kText, length);
    }
    cairo_surface_destroy(surface);
    return widths;
}

// Runs on a new thread, whose texts have no font map yet.
template <class F> void OnNewThread(F&& f) {
    std::thread thread(std::forward<F>(f));
    thread.join();
}

TEST(XGFontWarmUp, TheThreadItWasLoadedForMeasuresWithItAsWithFontsOfItsOwn) {
    std::pair<std::int32_t, std::int32_t> own, failed, warmed;
    OnNewThread([&] { own = Widths(); });
    ASSERT_GT(own.first, 0);
    ASSERT_GT(own.second, 0);

    OnNewThread([&] {
        XGDrawContextCairo::WarmUpFontsAhead({{kFont, 12}}, kText, FailToPrepare);
        failed = Widths();
    });
    EXPECT_EQ(failed, own);

    std::thread::id receiver;
    OnNewThread([&] {
        receiver = std::this_thread::get_id();
        XGDrawContextCairo::WarmUpFontsAhead({{kFont, 12}, {kBold, 11}}, kText, Prepare);
        warmed = Widths(); // waits a little for the loading to end
    });
    ASSERT_TRUE(WaitUntil([] { return g_prepared.load(); }));
    EXPECT_NE(g_preparedOn.load(), receiver) << "loaded on a thread of its own";
    EXPECT_EQ(warmed, own);
}

// A loading thread that is slow (descheduled on a busy machine) is not waited for: the thread
// goes on with fonts of its own, and the loaded ones are dropped when their loading ends.
TEST(XGFontWarmUp, AThreadDoesNotWaitForALoadingThatTakesLong) {
    std::pair<std::int32_t, std::int32_t> own, slow;
    OnNewThread([&] { own = Widths(); });
    OnNewThread([&] {
        XGDrawContextCairo::WarmUpFontsAhead({{kFont, 12}}, kText, WaitForRelease);
        slow = Widths(); // the loading has not even begun
    });
    EXPECT_EQ(slow, own);
    g_released = true;
    // Another warm-up is taken up only once that loading has ended.
    EXPECT_TRUE(WaitUntil([] {
        XGDrawContextCairo::WarmUpFontsAhead({}, {}, NoteAndFail);
        return g_noted.load();
    }));
}

} // namespace
