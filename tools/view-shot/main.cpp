// view-shot: draws the editor view itself (not a mock-up of it) into PNG files through the Cairo
// drawing context, for both models at scale 1 and 2, with a few sample settings and the
// no-device notice, so its layout can be looked at without a display.
//
//   view-shot <resource folder> <output folder>
//   view-shot --manual <resource folder> <output folder>
//
// Writes view-dravik@1x.png, view-dravik@2x.png, view-pellor@1x.png and view-pellor@2x.png;
// with --manual controller-dravik.png and controller-pellor.png instead: the controller's part
// of the view at 2x (the enclosure with its switches, lamps, treadle and jack, the first control
// selected as at the start), the manual's pictures. Exits 1 when the image bundle cannot be read
// or a file cannot be written.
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

// The controller's part of the view, in its coordinates: the picture's frame, for the Pellor
// only its enclosure (the picture is as wide as the Dravik's).
constexpr XGRect kDravikPart{22, 25, 717, 273};
constexpr XGRect kPellorPart{206, 25, 546, 273};

bool Write(cairo_surface_t* surface, const std::string& path, const XGRect& bounds) {
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    std::printf(ok ? "view-shot: wrote %s (%dx%d)\n" : "view-shot: cannot write %s\n", path.c_str(),
                XGRectWidth(bounds), XGRectHeight(bounds));
    return ok;
}

// The view drawn at scale, part of it (the whole view when part is empty) in a surface.
cairo_surface_t* Draw(std::uint8_t model, int scale, XGRect part) {
    // No controller: the view shows the chosen model with its notice.
    QSTUtilityNoControllerLink connection(model);
    QSTUtilityAppShell shell;
    shell.SetControllerLink(&connection);
    for (const ControlRecord& record : kSamples)
        shell.Settings().Store(record);
    QSTUtilityGUI view(&shell);
    const XGRect bounds = view.GetLocalBounds();
    // The whole view with the third row selected, as after a click on its switch; the
    // controller alone with the first, as at the start.
    const bool whole = XGRectWidth(part) <= 0;
    view.GetTable()->SetValueNotify(whole ? 2 : 0, false, false);
    if (whole)
        part = bounds;
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, XGRectWidth(part) * scale, XGRectHeight(part) * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_surface_set_device_offset(surface, -part.left * scale, -part.top * scale);
    {
        XGDrawContextCairo context(surface);
        context.FillRect({0, 0, bounds.right - 1, bounds.bottom - 1}, {0, 0, 0, 255});
        view.DrawTree(context, false);
    }
    cairo_surface_set_device_offset(surface, 0, 0);
    return surface;
}

bool ShootController(std::uint8_t model, const char* name, const std::string& folder) {
    const XGRect part = model == kModelPellor ? kPellorPart : kDravikPart;
    cairo_surface_t* surface = Draw(model, 2, part);
    const bool ok = Write(surface, folder + "/controller-" + name + ".png", part);
    cairo_surface_destroy(surface);
    return ok;
}

bool Shoot(std::uint8_t model, const char* name, int scale, const std::string& folder) {
    cairo_surface_t* surface = Draw(model, scale, {});
    const XGRect whole{0, 0, cairo_image_surface_get_width(surface) / scale,
                       cairo_image_surface_get_height(surface) / scale};
    const std::string path = folder + "/view-" + name + "@" + std::to_string(scale) + "x.png";
    const bool ok = Write(surface, path, whole);
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const bool manual = argc == 4 && std::string(argv[1]) == "--manual";
    if (argc != 3 && !manual) {
        std::fprintf(stderr, "usage: view-shot [--manual] <resource folder> <output folder>\n");
        return 2;
    }
    const std::string resources = argv[argc - 2], folder = argv[argc - 1];
    const std::string bundle = resources + "/App.imb";
    if (XGImageDB::Get().Load(bundle) != kTvOK) {
        std::fprintf(stderr, "view-shot: cannot read %s\n", bundle.c_str());
        return 1;
    }
    bool ok = true;
    if (manual) {
        ok &= ShootController(kModelDravik, "dravik", folder);
        ok &= ShootController(kModelPellor, "pellor", folder);
    } else {
        for (int scale : {1, 2}) {
            ok &= Shoot(kModelDravik, "dravik", scale, folder);
            ok &= Shoot(kModelPellor, "pellor", scale, folder);
        }
    }
    XGImageDB::ReleaseInstance();
    return ok ? 0 : 1;
}
