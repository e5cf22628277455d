// view-shot: draws the editor view itself (not a mock-up of it) into PNG files through the Cairo
// drawing context, for both models at scale 1 and 2, with a few sample settings and the
// no-device notice, so its layout can be looked at without a display.
//
//   view-shot <resource folder> <output folder>
//
// Writes view-dravik@1x.png, view-dravik@2x.png, view-pellor@1x.png and view-pellor@2x.png.
// Exits 1 when the image bundle cannot be read or a file cannot be written.
#include <cairo.h>

#include <cstdio>
#include <string>

#include "app/QSTUtilityAppShell.h"
#include "app/editor/QSTUtilityControlTable.h"
#include "app/editor/QSTUtilityGUI.h"
#include "device/QSTUtilityNoControllerLink.h"
#include "xg/XGImageDB.h"
#include "xg/cairo/XGDrawContextCairo.h"

// Fontconfig and Pango keep their font caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n";
}

namespace {

// control, type, step, switch mode, selector, channel, data
constexpr ControlRecord kSamples[] = {
    {11, 1, 0, 2, 1, 0, {64, 127, 64, 0}},         // Function 1: sustain, toggle
    {12, 2, 3, 1, 0, 1, {12, 0, 0, 0}},            // Function 2: program 12, fixed
    {1, 5, 1, 1, 2, 0, {0, 1, 0, 0}},              // Bank Up: bank increment
    {0, 5, 2, 1, 2, 0, {0, 1, 0, 0}},              // Bank Down: bank decrement
    {2, 3, 0, 1, 0, 0, {2, 0, 0, 0}},              // A: MMC play
    {3, 1, 0, 2, 4, 15, {20, 100, 21, 0}},         // B: custom CC, toggle
    {13, 1, 0, 4, 0, 0, {11, 127, 0, 0}},          // Pedal Wah: expression
    {14, 1, 0, 4, 0, 0, {7, 127, 0, 0}},           // Pedal Vol: volume
    {16, 4, 0, 2, 0, 0, {0x5E, 0x7F, 0x5D, 0x7F}}, // Toe: Mackie play/stop
};

bool Shoot(std::uint8_t model, const char* name, int scale, const std::string& folder) {
    // No controller: the view shows the chosen model with its notice.
    QSTUtilityNoControllerLink connection(model);
    QSTUtilityAppShell shell;
    shell.SetControllerLink(&connection);
    for (const ControlRecord& record : kSamples)
        shell.Settings().Store(record);
    QSTUtilityGUI view(&shell);
    // The third row selected, as after a click on its switch.
    view.GetTable()->SetValueNotify(2, false, false);
    const XGRect bounds = view.GetLocalBounds();
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, XGRectWidth(bounds) * scale, XGRectHeight(bounds) * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    {
        XGDrawContextCairo context(surface);
        context.FillRect({0, 0, bounds.right - 1, bounds.bottom - 1}, {0, 0, 0, 255});
        view.DrawTree(context, false);
    }
    const std::string path = folder + "/view-" + name + "@" + std::to_string(scale) + "x.png";
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    std::printf(ok ? "view-shot: wrote %s (%dx%d)\n" : "view-shot: cannot write %s\n", path.c_str(),
                XGRectWidth(bounds), XGRectHeight(bounds));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: view-shot <resource folder> <output folder>\n");
        return 2;
    }
    const std::string bundle = std::string(argv[1]) + "/App.imb";
    if (XGImageDB::Get().Load(bundle) != kTvOK) {
        std::fprintf(stderr, "view-shot: cannot read %s\n", bundle.c_str());
        return 1;
    }
    bool ok = true;
    for (int scale : {1, 2}) {
        ok &= Shoot(kModelDravik, "dravik", scale, argv[2]);
        ok &= Shoot(kModelPellor, "pellor", scale, argv[2]);
    }
    XGImageDB::ReleaseInstance();
    return ok ? 0 : 1;
}
