// art-preview: composes the editor's pictures where the editor view puts them, with sample rows
// and the no-device notice, so the whole window's look can be judged before (and beside) the
// editor itself; and lays out every frame of every picture strip, enlarged, to check each state.
//
//   art-preview <resource folder> <output folder>
//
// Writes dravik@1x.png, dravik@2x.png, pellor@1x.png, pellor@2x.png (the view at scale 1 and at
// scale 2 through the HiDPI bundle) and frames@1x.png, frames@2x.png (each frame magnified to the
// same size). Exits 1 when a picture the editor uses, or its HiDPI picture, is missing.
#include <cairo.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "device/ControllerModel.h"
#include "xg/XGImage.h"
#include "xg/XGImageDB.h"
#include "xg/cairo/XGDrawContextCairo.h"

// Fontconfig and Pango keep their font caches for the life of the process; in a sanitizer build
// only their own allocations are exempt from the leak check.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n";
}

namespace {

constexpr std::uint32_t kTableDravik = 0x10002, kLowerDravik = 0x10003, kPictureDravik = 0x10004;
constexpr std::uint32_t kTopPanel = 0x10005, kSwitchDravik = 0x10006, kPedal2 = 0x10007;
constexpr std::uint32_t kToeSwitch = 0x10008, kWahDravik = 0x10009, kVolDravik = 0x1000A;
constexpr std::uint32_t kLowerPellor = 0x1000B, kTablePellor = 0x1000C, kPicturePellor = 0x1000D;
constexpr std::uint32_t kSwitchPellor = 0x1000E, kVolPellor = 0x1000F, kWahPellor = 0x10010;
constexpr std::uint32_t kNoDevice = 0x10011;

// Frames of a toggle strip.
enum Frame : std::int32_t { kOff = 0, kOn = 1, kPressed = 2, kFocusedOn = 5, kHover = 6 };

struct Button {
    std::uint32_t image;
    XGPoint topLeft; // in the picture, which the view draws at (22, 25)
};

constexpr Button kDravikButtons[] = {
    {kSwitchDravik, {129, 32}},  {kSwitchDravik, {219, 32}},  {kSwitchDravik, {37, 32}},
    {kSwitchDravik, {37, 98}},   {kSwitchDravik, {37, 165}},  {kSwitchDravik, {129, 165}},
    {kSwitchDravik, {219, 165}}, {kSwitchDravik, {309, 165}}, {kSwitchDravik, {400, 165}},
    {kSwitchDravik, {129, 98}},  {kSwitchDravik, {219, 98}},  {kSwitchDravik, {309, 98}},
    {kSwitchDravik, {400, 98}},  {kToeSwitch, {522, 35}},     {kWahDravik, {455, 33}},
    {kVolDravik, {455, 70}},     {kPedal2, {616, 70}},
};

constexpr Button kPellorButtons[] = {
    {kSwitchPellor, {214, 147}}, {kSwitchPellor, {278, 147}}, {kSwitchPellor, {214, 63}},
    {kSwitchPellor, {278, 63}},  {kWahPellor, {334, 28}},     {kVolPellor, {334, 57}},
    {kToeSwitch, {405, 35}},
};

struct ModelArt {
    const char* name;
    ControllerModel model;
    std::uint32_t lowerPanel, picture, table;
    std::span<const Button> buttons;
    std::int32_t hoverButton, pressedButton; // shown in those states; button 0 is selected
};

const ModelArt kModels[] = {
    {"dravik", kModelDravik, kLowerDravik, kPictureDravik, kTableDravik, kDravikButtons, 10, 11},
    {"pellor", kModelPellor, kLowerPellor, kPicturePellor, kTablePellor, kPellorButtons, 3, -1},
};

constexpr XGPoint kPictureAt{22, 25};
constexpr XGPoint kTableAt{22, 290};
constexpr XGColor kRowText{68, 50, 6, 255};
constexpr XGColor kSelectedBackground{94, 70, 7, 255};
constexpr XGColor kSelectedText{249, 217, 133, 255};
constexpr XGColor kNoticeText{199, 199, 201, 255};
constexpr XGColor kNoticeFrame{105, 105, 105, 255};

// Column headings: frame in the table and text.
struct Heading {
    XGRect frame;
    const char* text;
};
constexpr Heading kHeadings[] = {
    {{2, 20, 82, 36}, "Control"},    {{82, 20, 192, 36}, "MIDI Command"},
    {{192, 20, 367, 36}, "Command"}, {{367, 20, 402, 36}, "Port"},
    {{402, 20, 457, 36}, "Channel"}, {{457, 20, 557, 36}, "Mode"},
    {{557, 20, 590, 36}, "CC"},      {{590, 20, 623, 36}, "Value"},
    {{623, 20, 656, 36}, "CC"},      {{656, 20, 689, 36}, "Value"},
};

// The row's widget frames after the name, relative to the row, and whether each is centred.
struct Cell {
    XGRect frame;
    bool centred;
};
constexpr Cell kCells[] = {
    {{81, 1, 191, 16}, false}, {{191, 1, 366, 16}, false}, {{366, 1, 401, 16}, true},
    {{401, 1, 456, 16}, true}, {{456, 1, 556, 16}, false}, {{556, 1, 589, 16}, true},
    {{589, 1, 622, 16}, true}, {{622, 1, 655, 16}, true},  {{655, 1, 688, 16}, true},
};

// Sample settings for the first rows; the rest are unassigned.
const std::vector<std::vector<const char*>> kSampleRows = {
    {"MIDI CC", "064 - Sustain Pedal On/Off", "1", "1", "Toggle", "64", "127", "64", "0"},
    {"Program Change", "12", "All", "2", "Fixed", "0", "0", "0", "0"},
    {"Bank Change", "1", "1", "1", "Increment", "0", "0", "0", "0"},
    {"MMC", "Play", "1", "1", "Single", "0", "0", "0", "0"},
};
const std::vector<const char*> kUnassigned = {"Unassigned", "", "1", "1", "", "0", "0", "0", "0"};

XGFontDesc Font(std::uint32_t style) {
    return XGMakeFontDesc("Verdana", kXGFontFamilySans, style);
}

XGRect Offset(const XGRect& r, XGPoint by) {
    return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}

// Text vertically centred in frame; left-aligned with an inset of 6, or centred.
void DrawLabel(XGDrawContext& dc, const XGRect& frame, const std::string& text, bool centred,
               XGColor colour) {
    if (text.empty())
        return;
    const auto length = static_cast<std::uint32_t>(text.size());
    const std::int32_t width = dc.MeasureText(text.c_str(), length);
    const std::int32_t x = centred ? frame.left + (XGRectWidth(frame) - width) / 2 : frame.left + 6;
    const std::int32_t baseline =
        frame.top + (XGRectHeight(frame) + dc.GetAscent() - dc.GetDescent()) / 2;
    dc.DrawText({x, baseline}, text.c_str(), length, colour);
}

void DrawPicture(XGDrawContext& dc, std::uint32_t id, XGPoint at, std::int32_t frame = -1) {
    dc.DrawImage(XGImageDB::Get().GetImage(id), at, frame, 1.0f);
}

void DrawButtons(XGDrawContext& dc, const ModelArt& art) {
    for (std::size_t i = 0; i < art.buttons.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        const Frame frame = index == 0                   ? kFocusedOn
                            : index == art.hoverButton   ? kHover
                            : index == art.pressedButton ? kPressed
                                                         : kOff;
        const XGPoint at{kPictureAt.x + art.buttons[i].topLeft.x,
                         kPictureAt.y + art.buttons[i].topLeft.y};
        DrawPicture(dc, art.buttons[i].image, at, frame);
    }
}

void DrawRow(XGDrawContext& dc, XGPoint rowAt, const ControlDescriptor& control,
             const std::vector<const char*>& values, bool selected) {
    const XGColor text = selected ? kSelectedText : kRowText;
    if (selected)
        dc.FillRect(Offset({2, 1, 687, 15}, rowAt), kSelectedBackground);
    DrawLabel(dc, Offset({2, 1, 82, 16}, rowAt), std::string(control.defaultName), false, text);
    for (std::size_t c = 0; c < std::size(kCells); ++c)
        DrawLabel(dc, Offset(kCells[c].frame, rowAt), values[c], kCells[c].centred, text);
}

void DrawTable(XGDrawContext& dc, const ModelArt& art) {
    DrawPicture(dc, art.table, kTableAt);
    dc.SetFont(Font(kXGFontStyleBold), 10);
    for (const Heading& h : kHeadings)
        DrawLabel(dc, Offset(h.frame, kTableAt), h.text, true, kRowText);
    dc.SetFont(Font(0), 10);
    const auto controls = ControlsOfModel(art.model);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const XGPoint rowAt{kTableAt.x + 2, kTableAt.y + 38 + 16 * static_cast<std::int32_t>(i)};
        const auto& values = i < kSampleRows.size() ? kSampleRows[i] : kUnassigned;
        DrawRow(dc, rowAt, controls[i], values, i == 0);
    }
}

// The no-device notice as the editor lays it out at the view's bottom edge.
void DrawNotice(XGDrawContext& dc, std::int32_t viewWidth, std::int32_t viewHeight) {
    const XGRect frame{viewWidth / 2 - 81, viewHeight - 16, viewWidth / 2 + 81, viewHeight - 1};
    const std::string text = "No Tavrin device connected.";
    dc.SetFont(Font(0), 9);
    DrawLabel(dc, Offset(frame, {9, -2}), text, true, kNoticeText);
    const std::int32_t w =
        dc.MeasureText(text.c_str(), static_cast<std::uint32_t>(text.size())) + 42;
    const std::int32_t left = frame.left + XGRectWidth(frame) / 2 - w / 2;
    dc.FrameRect({left, frame.top, left + w - 2, frame.bottom - 1}, kNoticeFrame, 1);
    DrawPicture(dc, kNoDevice, {frame.left + 6, frame.top + 1});
}

XGImage* Image(std::uint32_t id) {
    return XGImageDB::Get().GetImage(id);
}

XGPoint ViewSize(const ModelArt& art) {
    XGImage* top = Image(kTopPanel);
    XGImage* lower = Image(art.lowerPanel);
    return {top ? top->GetWidth() : 739, 283 + (lower ? lower->GetHeight() : 200)};
}

bool WritePng(cairo_surface_t* surface, const std::string& path) {
    if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "art-preview: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("art-preview: wrote %s\n", path.c_str());
    return true;
}

// A surface of width x height window pixels at the given scale, filled with colour.
cairo_surface_t* NewSurface(std::int32_t width, std::int32_t height, int scale, XGColor colour) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    XGDrawContextCairo(surface).FillRect({0, 0, width - 1, height - 1}, colour);
    return surface;
}

bool ComposeView(const ModelArt& art, int scale, const std::string& folder) {
    const XGPoint size = ViewSize(art);
    cairo_surface_t* surface = NewSurface(size.x, size.y, scale, {24, 25, 28, 255});
    {
        XGDrawContextCairo dc(surface);
        DrawPicture(dc, kTopPanel, {0, 1});
        DrawPicture(dc, art.lowerPanel, {0, 283});
        DrawPicture(dc, art.picture, kPictureAt);
        DrawButtons(dc, art);
        DrawTable(dc, art);
        DrawNotice(dc, size.x, size.y);
    }
    const bool ok =
        WritePng(surface, folder + "/" + art.name + "@" + std::to_string(scale) + "x.png");
    cairo_surface_destroy(surface);
    return ok;
}

// Every frame of every strip side by side, with the frame numbers above.
constexpr std::uint32_t kStrips[] = {kSwitchDravik, kSwitchPellor, kToeSwitch, kPedal2,  kWahDravik,
                                     kVolDravik,    kWahPellor,    kVolPellor, kNoDevice};

XGPoint FramesSheetSize() {
    XGPoint size{8, 8};
    for (std::uint32_t id : kStrips) {
        if (XGImage* image = Image(id)) {
            size.x = std::max(size.x, 8 + image->GetFrameCount() * (image->GetFrameWidth() + 8));
            size.y += image->GetFrameHeight() + 22;
        }
    }
    return size;
}

void DrawFramesSheet(XGDrawContext& dc) {
    dc.SetFont(Font(0), 9);
    std::int32_t y = 8;
    for (std::uint32_t id : kStrips) {
        XGImage* image = Image(id);
        if (!image)
            continue;
        for (std::int32_t f = 0; f < image->GetFrameCount(); ++f) {
            const std::int32_t x = 8 + f * (image->GetFrameWidth() + 8);
            char label[32];
            std::snprintf(label, sizeof label, "%#x / %d", id, f);
            DrawLabel(dc, {x, y, x + image->GetFrameWidth(), y + 12}, label, false, kNoticeText);
            dc.DrawImage(image, {x, y + 14}, f, 1.0f);
        }
        y += image->GetFrameHeight() + 22;
    }
}

// The frames at the given scale, then magnified without filtering to 4 device pixels per
// window pixel, so that 1x and 2x sheets compare side by side.
bool ComposeFrames(int scale, const std::string& folder) {
    const XGPoint size = FramesSheetSize();
    cairo_surface_t* sheet = NewSurface(size.x, size.y, scale, {44, 46, 51, 255});
    {
        XGDrawContextCairo dc(sheet);
        DrawFramesSheet(dc);
    }
    const int zoom = 4 / scale;
    cairo_surface_t* big = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.x * 4, size.y * 4);
    cairo_t* cr = cairo_create(big);
    cairo_scale(cr, zoom, zoom);
    cairo_surface_set_device_scale(sheet, 1, 1);
    cairo_set_source_surface(cr, sheet, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    const bool ok = WritePng(big, folder + "/frames@" + std::to_string(scale) + "x.png");
    cairo_surface_destroy(big);
    cairo_surface_destroy(sheet);
    return ok;
}

// Every picture the editor uses must be in the bundle, and have its HiDPI picture.
bool CheckPictures() {
    bool ok = true;
    for (std::uint32_t id = kTableDravik; id <= kNoDevice; ++id) {
        XGImage* image = Image(id);
        if (!image) {
            std::fprintf(stderr, "art-preview: picture %#x is missing\n", id);
            ok = false;
        } else if (!image->GetHiDPIVariant()) {
            std::fprintf(stderr, "art-preview: picture %#x has no HiDPI picture\n", id);
            ok = false;
        } else {
            std::printf("art-preview: %#x  %dx%d, %d frame(s) of %dx%d\n", id, image->GetWidth(),
                        image->GetHeight(), image->GetFrameCount(), image->GetFrameWidth(),
                        image->GetFrameHeight());
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: art-preview <resource folder> <output folder>\n");
        return 2;
    }
    const std::string bundle = std::string(argv[1]) + "/App.imb";
    if (TvFailed(XGImageDB::Get().Load(bundle)))
        std::fprintf(stderr, "art-preview: cannot read %s; drawing without pictures\n",
                     bundle.c_str());
    const std::string folder = argv[2];
    bool ok = CheckPictures();
    for (const ModelArt& art : kModels)
        for (int scale : {1, 2})
            ok = ComposeView(art, scale, folder) && ok;
    for (int scale : {1, 2})
        ok = ComposeFrames(scale, folder) && ok;
    XGImageDB::ReleaseInstance();
    return ok ? 0 : 1;
}
