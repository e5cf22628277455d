// HiDPI pictures through the real GTK window port: a window at scale factor 2 (GDK_SCALE under
// an Xvfb of the test's own) draws each picture from the HiDPI bundle at its 1x place, and
// magnifies the 1x picture where the HiDPI bundle has none. Skips when Xvfb is not installed.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/GtkMainLoop.h"
#include "common/TempFolder.h"
#include "common/WaitUntil.h"
#include "xg/XGImageBundleWriter.h"
#include "xg/XGImageDB.h"
#include "xg/XGImageWidget.h"
#include "xg/XGPngEncoder.h"
#include "xg/XGRootWidget.h"
#include "xg/XGToolkit.h"
#include "xg/gtk/XGWindowPortGtk.h"

#include "XGFontLeakSuppressions.h"
#include "common/PrivateXServer.h"

extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace {

// A PNG whose pixel (x, y) is blue = base + x, green = y, red = 7 (opaque).
std::vector<std::uint8_t> CoordinatePng(int width, int height, int base) {
    std::vector<std::uint8_t> bgra;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bgra.push_back(static_cast<std::uint8_t>(base + x));
            bgra.push_back(static_cast<std::uint8_t>(y));
            bgra.push_back(7);
            bgra.push_back(255);
        }
    std::vector<std::uint8_t> png;
    EXPECT_EQ(XGPngEncoder::Encode(bgra.data(), width, height, png), kTvOK);
    return png;
}

std::uint32_t DevicePixel(cairo_surface_t* buffer, int x, int y) {
    cairo_surface_flush(buffer);
    const unsigned char* data = cairo_image_surface_get_data(buffer);
    return reinterpret_cast<const std::uint32_t*>(data +
                                                  y * cairo_image_surface_get_stride(buffer))[x];
}

} // namespace

TEST(XGImageHiDPIGtk, ScaleTwoWindowDrawsTheHiDPIBundleAtThe1xPlace) {
    PrivateXServer xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb (install the xvfb package)";
    setenv("GDK_SCALE", "2", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    XGWindowPortGtk::PrepareGtk();
    if (!gtk_init_check(nullptr, nullptr)) {
        GTEST_SKIP() << "GTK could not open the display";
    }

    const TempFolder temp("xghidpi");
    const std::string& dir = temp.Path();
    XGImageBundleWriter small, sharp;
    small.Add(1, CoordinatePng(4, 4, 0), 1, 1);
    small.Add(2, CoordinatePng(4, 4, 0), 1, 1);
    sharp.Add(1, CoordinatePng(8, 8, 100), 1, 1);
    ASSERT_EQ(small.WriteFile(dir + "/App.imb"), kTvOK);
    ASSERT_EQ(sharp.WriteFile(dir + "/App@2x.imb"), kTvOK);

    XGInitialize(nullptr, 0);
    XGWindowPortGtk::Install();
    ASSERT_EQ(XGImageDB::Get().Load(dir + "/App.imb"), kTvOK);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 100, 60);
    XGRootWidget* root = XGAttachWindow(window);
    ASSERT_NE(root, nullptr);
    auto* port = static_cast<XGWindowPortGtk*>(root->GetWindowPort());
    gtk_widget_show_all(window);
    ASSERT_TRUE(RunGtkUntil([&] { return gtk_widget_get_mapped(port->GetDrawingArea()) != 0; }));
    ASSERT_EQ(gtk_widget_get_scale_factor(port->GetDrawingArea()), 2);

    root->AddChild(new XGImageWidget(1, {10, 10}, XGImageDB::Get().GetImage(1)), false);
    root->AddChild(new XGImageWidget(2, {30, 10}, XGImageDB::Get().GetImage(2)), false);
    root->SetVisible(true, true);
    // Drawn once the first picture's first pixel is in the buffer.
    ASSERT_TRUE(RunGtkUntil([&] {
        return port->GetBuffer() != nullptr &&
               DevicePixel(port->GetBuffer(), 20, 20) == 0xFF070064u;
    }));
    cairo_surface_t* buffer = port->GetBuffer();
    // Window pixels (10, 10)..(13, 13) are device pixels 20..27: the 8 x 8 HiDPI picture, pixel
    // for pixel.
    EXPECT_EQ(DevicePixel(buffer, 20, 20), 0xFF070064u);
    EXPECT_EQ(DevicePixel(buffer, 27, 27), 0xFF07076Bu);
    EXPECT_EQ(DevicePixel(buffer, 23, 26), 0xFF070667u);
    // Picture 2 has no HiDPI version: its 1x pixels, magnified (and filtered), at window pixels
    // (30, 10)..(33, 13).
    const std::uint32_t magnified = DevicePixel(buffer, 60, 20);
    EXPECT_EQ(magnified & 0xFFFF0000u, 0xFF070000u);
    EXPECT_LE(magnified >> 8 & 0xFF, 1u);
    EXPECT_LE(magnified & 0xFF, 1u);
    EXPECT_EQ(DevicePixel(buffer, 67, 27) & 0xFFFF0000u, 0xFF070000u);
    EXPECT_GE(DevicePixel(buffer, 67, 27) & 0xFF, 2u) << "the far corner shows 1x pixel (3, 3)";

    gtk_widget_destroy(window);
    RunGtkPending();
    XGTerminate();
}
