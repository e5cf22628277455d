#include "xg/cairo/XGDrawContextCairo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "xg/XGImage.h"
#include "xg/cairo/XGImageCairo.h"

namespace {

// Exclusions cut a hole in a rectangle larger than any window.
constexpr double kExcludeExtent = 32767.0;

double Channel(std::uint8_t v) {
    return v / 255.0;
}

// Sizes in doubles: rectangles from far-off widgets must not overflow 32 bits.
double Width(const XGRect& r) {
    return static_cast<double>(r.right) - r.left;
}
double Height(const XGRect& r) {
    return static_cast<double>(r.bottom) - r.top;
}

// Cairo's fixed-point coordinates overflow near 2^23 pixels: rectangles are cut to a range far
// beyond any window (in device space, so the origin counts).
constexpr double kCoordinateLimit = 1 << 22;

void AddRectangle(cairo_t* cr, const XGPoint& origin, double x, double y, double width,
                  double height) {
    const double left = std::max(x, -kCoordinateLimit - origin.x);
    const double top = std::max(y, -kCoordinateLimit - origin.y);
    const double right = std::min(x + width, kCoordinateLimit - origin.x);
    const double bottom = std::min(y + height, kCoordinateLimit - origin.y);
    cairo_rectangle(cr, left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
}

// The face first, then a generic family of the requested kind: most faces the editor names are
// not installed on Linux.
const char* GenericFamily(std::int32_t familyKind) {
    switch (familyKind) {
    case kXGFontFamilyModernFixed:
    case kXGFontFamilyFixed:
        return "monospace";
    case kXGFontFamilySerif:
        return "serif";
    default:
        return "sans-serif";
    }
}

std::string FamilyList(const XGFontDesc& font) {
    std::string families = font.faceName;
    if (!families.empty())
        families += ',';
    return families + GenericFamily(font.familyKind);
}

struct FontMetrics {
    double ascent;
    double descent;
};

// One font as the widgets name it: its Pango description and its metrics, made once. Every
// redraw selects the same few; looking the metrics up loads the font.
struct CachedFont {
    PangoFontDescription* description = nullptr;
    bool hasMetrics = false;
    FontMetrics metrics{};
};

std::string FontKey(const XGFontDesc& font, std::int32_t pixelSize) {
    return std::string(font.faceName) + '\n' + std::to_string(font.familyKind) + '\n' +
           std::to_string(font.style) + '\n' + std::to_string(pixelSize);
}

PangoFontDescription* MakeDescription(const XGFontDesc& font, std::int32_t pixelSize) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, FamilyList(font).c_str());
    pango_font_description_set_weight(
        description, (font.style & kXGFontStyleBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(
        description, (font.style & kXGFontStyleItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(description,
                                             static_cast<double>(pixelSize) * PANGO_SCALE);
    return description;
}

// Shared by every thread (a thread may warm the fonts up while the window starts); entries are
// never changed once their metrics are in, and never freed.
std::mutex g_fontsMutex;
std::map<std::string, CachedFont>& Fonts() {
    static auto* fonts = new std::map<std::string, CachedFont>();
    return *fonts;
}

const CachedFont& LookUpFont(PangoContext* context, const XGFontDesc& font,
                             std::int32_t pixelSize) {
    const std::string key = FontKey(font, pixelSize);
    {
        std::lock_guard lock(g_fontsMutex);
        CachedFont& cached = Fonts()[key];
        if (!cached.description)
            cached.description = MakeDescription(font, pixelSize);
        if (cached.hasMetrics)
            return cached;
    }
    // Outside the lock: another thread may load another font meanwhile. Both threads' metrics
    // of one font are the same, so whichever is stored first stays.
    PangoFontDescription* description = nullptr;
    {
        std::lock_guard lock(g_fontsMutex);
        description = Fonts()[key].description;
    }
    PangoFontMetrics* metrics = pango_context_get_metrics(context, description, nullptr);
    const FontMetrics result{
        static_cast<double>(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE,
        static_cast<double>(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE};
    pango_font_metrics_unref(metrics);
    std::lock_guard lock(g_fontsMutex);
    CachedFont& cached = Fonts()[key];
    if (!cached.hasMetrics) {
        cached.metrics = result;
        cached.hasMetrics = true;
    }
    return cached;
}

// The Pango context of a thread, made once and lent to each drawing context of that thread in
// turn, with the layouts of the texts it shaped: a widget measures its text and then draws it,
// and every redraw draws the same texts, so each is shaped once (its fonts and shaping caches
// stay warm from one redraw to the next).
struct ThreadText {
    // Enough for every text of the editor's view, its menus and its dialogs.
    static constexpr std::size_t kMaxLayouts = 512;

    PangoContext* context = nullptr;
    const void* user = nullptr; // the drawing context it was last set up for
    std::unordered_map<std::string, PangoLayout*> layouts; // by font and text
    ~ThreadText() {
        DropLayouts();
        if (context)
            g_object_unref(context);
    }
    void DropLayouts() {
        for (auto& [key, layout] : layouts)
            g_object_unref(layout);
        layouts.clear();
    }
};

thread_local ThreadText g_threadText;

// Fonts loaded ahead on another thread for one thread (the window's): the font map goes from
// the loading thread to that one once loaded, and is never used by both.
struct WarmedFonts {
    std::mutex mutex;
    std::condition_variable loaded;
    std::thread::id receiver;
    bool loading = false;
    PangoFontMap* map = nullptr;
};

WarmedFonts& Warmed() {
    static auto* warmed = new WarmedFonts();
    return *warmed;
}

// About what loading the fonts costs the thread itself: a loading thread that is further off
// than this (descheduled on a busy machine) is not waited for.
constexpr auto kWarmedFontsPatience = std::chrono::milliseconds(15);

// The font map loaded ahead for this thread (a reference the caller owns), once its loading has
// ended; null for any other thread, and when the loading is not done in time (the map is then
// dropped by the loading thread).
PangoFontMap* TakeWarmedFontMap() {
    WarmedFonts& warmed = Warmed();
    std::unique_lock lock(warmed.mutex);
    if (warmed.receiver != std::this_thread::get_id())
        return nullptr;
    const bool done =
        warmed.loaded.wait_for(lock, kWarmedFontsPatience, [&] { return !warmed.loading; });
    warmed.receiver = {};
    return done ? std::exchange(warmed.map, nullptr) : nullptr;
}

PangoContext* NewThreadContext(PangoFontMap* map) {
    PangoContext* context = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    return context;
}

ThreadText& TextOfThread() {
    ThreadText& text = g_threadText;
    if (!text.context) {
        PangoFontMap* warmed = TakeWarmedFontMap();
        text.context = NewThreadContext(warmed ? warmed : pango_cairo_font_map_get_default());
        if (warmed)
            g_object_unref(warmed); // the context holds it
    }
    return text;
}

// This thread's texts from now on use `map` (null: the thread's default, made when a text needs
// it); no layout of an earlier font map stays.
void UseFontMapOnThisThread(PangoFontMap* map) {
    ThreadText& text = g_threadText;
    text.DropLayouts();
    text.user = nullptr;
    if (text.context)
        g_object_unref(text.context);
    text.context = map ? NewThreadContext(map) : nullptr;
}

std::string LayoutKey(const PangoFontDescription* font, const char* text, std::uint32_t length) {
    std::string key(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(text, length);
    return key;
}

} // namespace

XGDrawContextCairo::XGDrawContextCairo(cairo_surface_t* surface) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return;
    m_cr = cairo_create(surface);
    if (cairo_status(m_cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(m_cr);
        m_cr = nullptr;
        return;
    }
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    cairo_surface_get_device_scale(surface, &m_deviceScaleX, &m_deviceScaleY);
}

// The thread's Pango context, set up for this context's target (another context may have used
// it since). Only the target's options and scale count: the origin's translation would make every
// drawing context a new one for Pango, and shape every text again.
PangoContext* XGDrawContextCairo::TextContext() {
    ThreadText& text = TextOfThread();
    if (text.user != this) {
        cairo_save(m_cr);
        cairo_identity_matrix(m_cr);
        pango_cairo_update_context(m_cr, text.context);
        cairo_restore(m_cr);
        text.user = this;
    }
    return text.context;
}

XGDrawContextCairo::~XGDrawContextCairo() {
    // Not TextOfThread(): a context that drew no text must not make the thread's Pango context
    // (and start the font map's set-up on a thread of Pango's own).
    if (g_threadText.user == this)
        g_threadText.user = nullptr;
    if (m_cr)
        cairo_destroy(m_cr);
}

void XGDrawContextCairo::ApplyOrigin() {
    cairo_identity_matrix(m_cr);
    cairo_translate(m_cr, m_origin.x, m_origin.y);
}

void XGDrawContextCairo::SetOrigin(const XGPoint& origin) {
    m_origin = origin;
    if (m_cr)
        ApplyOrigin();
}

void XGDrawContextCairo::OffsetOrigin(const XGPoint& delta) {
    SetOrigin(XGOffsetPoint(m_origin, delta));
}

void XGDrawContextCairo::PushState() {
    // Past the limit the clip still narrows but nothing is saved, so the matching pop restores
    // an earlier state.
    if (m_clipDepth < kMaxClipStates) {
        cairo_save(m_cr);
        ++m_clipDepth;
    }
}

void XGDrawContextCairo::PushClipRect(const XGRect& rect) {
    if (!m_cr)
        return;
    PushState();
    cairo_new_path(m_cr);
    // A rectangle with no width or height admits nothing (Cairo would flip a negative one).
    AddRectangle(m_cr, m_origin, rect.left, rect.top, std::max(0.0, Width(rect)),
                 std::max(0.0, Height(rect)));
    cairo_clip(m_cr);
}

void XGDrawContextCairo::PushClipRects(const XGRect* rects, std::uint32_t count) {
    if (!m_cr || !rects || count == 0)
        return;
    PushState();
    cairo_new_path(m_cr);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    for (std::uint32_t i = 0; i < count; ++i) {
        const XGRect& r = rects[i];
        if (Width(r) > 0 && Height(r) > 0)
            AddRectangle(m_cr, m_origin, r.left, r.top, Width(r), Height(r));
    }
    cairo_clip(m_cr);
}

void XGDrawContextCairo::PushExcludeRect(const XGRect& rect) {
    if (!m_cr)
        return;
    PushState();
    cairo_new_path(m_cr);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(m_cr, -kExcludeExtent, -kExcludeExtent, 2 * kExcludeExtent, 2 * kExcludeExtent);
    if (Width(rect) > 0 && Height(rect) > 0)
        AddRectangle(m_cr, m_origin, rect.left, rect.top, Width(rect), Height(rect));
    cairo_clip(m_cr);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
}

void XGDrawContextCairo::PopClip() {
    if (!m_cr || m_clipDepth == 0)
        return;
    cairo_restore(m_cr);
    --m_clipDepth;
    // The origin is not part of the clip state.
    ApplyOrigin();
}

XGDrawContextCairo::SourceRect XGDrawContextCairo::SelectFrame(const XGImage& image,
                                                               std::int32_t frameIndex) {
    const SourceRect whole{0, 0, image.GetWidth(), image.GetHeight()};
    if (frameIndex < 0 || image.GetFrameCount() < 2)
        return whole;
    const int frameWidth = image.GetWidth() / image.GetFrameColumns();
    const int frameHeight = image.GetHeight() / image.GetFrameRows();
    if (frameWidth <= 0 || frameHeight <= 0)
        return whole;
    const int perRow = image.GetWidth() / frameWidth;
    return {(frameIndex % perRow) * frameWidth, (frameIndex / perRow) * frameHeight, frameWidth,
            frameHeight};
}

void XGDrawContextCairo::PaintImage(XGImage* image, const SourceRect& source, double x, double y,
                                    double width, double height, float opacity) {
    SourceRect pixels = source;
    if (std::min(m_deviceScaleX, m_deviceScaleY) >= XGImage::kHiDPIScale) {
        if (XGImage* sharp = image->GetHiDPIVariant()) {
            constexpr int k = XGImage::kHiDPIScale;
            image = sharp;
            pixels = {source.x * k, source.y * k, source.width * k, source.height * k};
        }
    }
    cairo_surface_t* surface = XGImageCairo::GetSurface(image);
    if (!surface || width <= 0 || height <= 0 || pixels.width <= 0 || pixels.height <= 0)
        return;
    const double alpha = std::clamp(static_cast<double>(opacity), 0.0, 1.0);
    // One picture pixel per device pixel is copied as it is; anything else (a scaled draw, a
    // small picture on a HiDPI buffer) is filtered.
    const bool scaled =
        width * m_deviceScaleX != pixels.width || height * m_deviceScaleY != pixels.height;
    // A frame drawn scaled is sampled from its own surface so filtering cannot pull in the
    // neighbouring frames.
    cairo_surface_t* frame = scaled ? cairo_surface_create_for_rectangle(
                                          surface, pixels.x, pixels.y, pixels.width, pixels.height)
                                    : cairo_surface_reference(surface);
    const double originX = scaled ? 0.0 : pixels.x;
    const double originY = scaled ? 0.0 : pixels.y;
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, x, y, width, height);
    cairo_clip(m_cr);
    cairo_translate(m_cr, x, y);
    cairo_scale(m_cr, width / pixels.width, height / pixels.height);
    cairo_set_source_surface(m_cr, frame, -originX, -originY);
    cairo_pattern_t* pattern = cairo_get_source(m_cr);
    cairo_pattern_set_filter(pattern, scaled ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, scaled ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    if (alpha >= 1.0)
        cairo_paint(m_cr);
    else
        cairo_paint_with_alpha(m_cr, alpha);
    cairo_restore(m_cr);
    cairo_surface_destroy(frame);
}

void XGDrawContextCairo::DrawImageScaled(XGImage* image, const XGRect& destRect,
                                         std::int32_t frameIndex, float opacity) {
    if (!m_cr || !image)
        return;
    PaintImage(image, SelectFrame(*image, frameIndex), destRect.left, destRect.top, Width(destRect),
               Height(destRect), opacity);
}

void XGDrawContextCairo::DrawImage(XGImage* image, const XGPoint& topLeft, std::int32_t frameIndex,
                                   float opacity) {
    if (!m_cr || !image)
        return;
    const SourceRect source = SelectFrame(*image, frameIndex);
    PaintImage(image, source, topLeft.x, topLeft.y, source.width, source.height, opacity);
}

void XGDrawContextCairo::SetSourceColour(XGColor colour) {
    cairo_set_source_rgba(m_cr, Channel(colour.red), Channel(colour.green), Channel(colour.blue),
                          Channel(colour.alpha));
}

void XGDrawContextCairo::SetPixel(const XGPoint& point, XGColor colour) {
    if (!m_cr)
        return;
    cairo_save(m_cr);
    cairo_set_operator(m_cr, colour.alpha == 255 ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    SetSourceColour(colour);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, point.x, point.y, 1, 1);
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

void XGDrawContextCairo::FillRect(const XGRect& rect, XGColor colour) {
    if (!m_cr)
        return;
    // Fills include the right and bottom coordinates.
    const double width = Width(rect) + 1;
    const double height = Height(rect) + 1;
    if (width <= 0 || height <= 0)
        return;
    SetSourceColour(colour);
    cairo_new_path(m_cr);
    AddRectangle(m_cr, m_origin, rect.left, rect.top, width, height);
    cairo_fill(m_cr);
}

void XGDrawContextCairo::StrokePath(XGColor colour, std::uint32_t penWidth) {
    SetSourceColour(colour);
    cairo_set_line_width(m_cr, std::max<std::uint32_t>(penWidth, 1));
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(m_cr);
}

// A pen is centred on the line through pixel centres: odd widths sit on half pixels.
static double PenOffset(std::uint32_t penWidth) {
    return std::max<std::uint32_t>(penWidth, 1) % 2 == 1 ? 0.5 : 0.0;
}

void XGDrawContextCairo::FrameRect(const XGRect& rect, XGColor colour, std::uint32_t penWidth) {
    if (!m_cr)
        return;
    const double offset = PenOffset(penWidth);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, rect.left + offset, rect.top + offset, Width(rect), Height(rect));
    StrokePath(colour, penWidth);
}

void XGDrawContextCairo::DrawLine(const XGPoint& from, const XGPoint& to, XGColor colour,
                                  std::uint32_t penWidth) {
    if (!m_cr)
        return;
    const double offset = PenOffset(penWidth);
    cairo_new_path(m_cr);
    cairo_move_to(m_cr, from.x + offset, from.y + offset);
    cairo_line_to(m_cr, to.x + offset, to.y + offset);
    StrokePath(colour, penWidth);
}

void XGDrawContextCairo::FramePolygon(const XGPoint* points, std::uint32_t count, XGColor colour,
                                      std::uint32_t penWidth) {
    if (!m_cr || !points || count == 0)
        return;
    const double offset = PenOffset(penWidth);
    cairo_new_path(m_cr);
    for (std::uint32_t i = 0; i < count; ++i)
        cairo_line_to(m_cr, points[i].x + offset, points[i].y + offset);
    cairo_close_path(m_cr);
    StrokePath(colour, penWidth);
}

void XGDrawContextCairo::FillPolygon(const XGPoint* points, std::uint32_t count, XGColor colour) {
    if (!m_cr || !points || count < 3)
        return;
    cairo_new_path(m_cr);
    for (std::uint32_t i = 0; i < count; ++i)
        cairo_line_to(m_cr, points[i].x, points[i].y);
    cairo_close_path(m_cr);
    SetSourceColour(colour);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(m_cr);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
}

void XGDrawContextCairo::SetFont(const XGFontDesc& font, std::int32_t pixelSize) {
    if (!m_cr || pixelSize <= 0)
        return;
    const CachedFont& cached = LookUpFont(TextContext(), font, pixelSize);
    m_font = cached.description;
    m_ascent = cached.metrics.ascent;
    m_descent = cached.metrics.descent;
    m_hasFont = true;
}

PangoLayout* XGDrawContextCairo::LayoutOf(const char* text, std::uint32_t length) {
    PangoContext* context = TextContext();
    ThreadText& cache = TextOfThread();
    std::string key = LayoutKey(m_font, text, length);
    if (auto found = cache.layouts.find(key); found != cache.layouts.end())
        return found->second;
    if (cache.layouts.size() >= ThreadText::kMaxLayouts)
        cache.DropLayouts();
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_font_description(layout, m_font);
    // Pango refuses invalid UTF-8 outright; show replacement characters instead.
    const auto size = static_cast<gssize>(length);
    if (g_utf8_validate(text, size, nullptr)) {
        pango_layout_set_text(layout, text, static_cast<int>(length));
    } else {
        gchar* valid = g_utf8_make_valid(text, size);
        pango_layout_set_text(layout, valid, -1);
        g_free(valid);
    }
    cache.layouts.emplace(std::move(key), layout);
    return layout;
}

void XGDrawContextCairo::DrawText(const XGPoint& baselineLeft, const char* text,
                                  std::uint32_t length, XGColor colour) {
    if (!m_cr || !m_hasFont || !text || length == 0)
        return;
    PangoLayout* layout = LayoutOf(text, length);
    const double baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    SetSourceColour(colour);
    cairo_move_to(m_cr, baselineLeft.x, baselineLeft.y - baseline);
    pango_cairo_show_layout(m_cr, layout);
    cairo_new_path(m_cr);
}

std::int32_t XGDrawContextCairo::GetAscent() {
    return m_hasFont ? static_cast<std::int32_t>(m_ascent + 0.5) : 0;
}

std::int32_t XGDrawContextCairo::GetDescent() {
    return m_hasFont ? static_cast<std::int32_t>(m_descent + 0.5) : 0;
}

std::int32_t XGDrawContextCairo::MeasureText(const char* text, std::uint32_t length) {
    if (!m_cr || !m_hasFont || !text || length == 0)
        return 0;
    PangoLayout* layout = LayoutOf(text, length);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Advance plus one pixel, truncated, as widgets' layouts expect.
    return static_cast<std::int32_t>(static_cast<double>(logical.width) / PANGO_SCALE + 1.0);
}

void XGDrawContextCairo::WarmUpFontsAhead(std::vector<std::pair<XGFontDesc, std::int32_t>> fonts,
                                          std::string sample, bool (*prepare)()) {
    WarmedFonts& warmed = Warmed();
    {
        std::lock_guard lock(warmed.mutex);
        if (warmed.loading || warmed.map != nullptr)
            return; // once per program
        warmed.receiver = std::this_thread::get_id();
        warmed.loading = true;
    }
    std::thread([&warmed, fonts = std::move(fonts), sample = std::move(sample), prepare] {
        PangoFontMap* map = nullptr;
        if (prepare == nullptr || prepare()) {
            map = pango_cairo_font_map_new();
            UseFontMapOnThisThread(map);
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
            {
                XGDrawContextCairo context(surface);
                for (const auto& [font, pixelSize] : fonts) {
                    context.SetFont(font, pixelSize);
                    if (!sample.empty())
                        context.DrawText({0, 0}, sample.c_str(),
                                         static_cast<std::uint32_t>(sample.size()), {0, 0, 0, 255});
                }
            }
            cairo_surface_destroy(surface);
            // Nothing of this thread's may touch the map once it is handed over.
            UseFontMapOnThisThread(nullptr);
        }
        std::lock_guard lock(warmed.mutex);
        const bool wanted = warmed.receiver != std::thread::id{};
        if (!wanted && map != nullptr)
            g_object_unref(map); // its thread went on with fonts of its own
        warmed.map = wanted ? map : nullptr;
        warmed.loading = false;
        warmed.loaded.notify_all();
    }).detach();
}
