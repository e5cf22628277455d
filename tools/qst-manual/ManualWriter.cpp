/*
 * Typesets the parsed manual as a PDF, with Pango shaping the text and Cairo drawing it. Write
 * runs the same drawing code twice: first onto a surface that throws its bytes away, to learn the
 * page of each heading, then onto the real file, with those pages printed in the contents and with
 * links and outline added. PassRunner draws one such run from top to bottom, moving the cursor and
 * page state in Pass. Both runs have to break pages alike, so what is done only in the final one
 * may add tags but must not move the cursor.
 */
#include "tools/qst-manual/ManualWriter.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

// A4 in points; the PDF surface's unit is the point.
constexpr double kPageWidth = 595.276;
constexpr double kPageHeight = 841.89;
constexpr double kLeft = 72;
constexpr double kRight = kPageWidth - 72;
constexpr double kTop = 68;
// Body text has to end at 765.89; the footer's rule lies at 787.89, which leaves room for the 6
// points of padding that Note and Code add below their last line.
constexpr double kBottom = kPageHeight - 76;
constexpr double kTextWidth = kRight - kLeft;
constexpr double kFooterBaseline = kPageHeight - 42;

constexpr const char* kBodyFont = "DejaVu Sans 9.5";
constexpr const char* kMonoFamily = "DejaVu Sans Mono";

struct Rgb {
    double r, g, b;
};
// The editor's own browns and ambers.
constexpr Rgb kInk{0.12, 0.11, 0.09};
constexpr Rgb kHeadingInk{0.37, 0.27, 0.03};
constexpr Rgb kAmber{0.97, 0.85, 0.49};
constexpr Rgb kPaleAmber{0.99, 0.96, 0.87};
constexpr Rgb kCodeBackground{0.95, 0.94, 0.91};
constexpr Rgb kGrid{0.78, 0.69, 0.44};
constexpr Rgb kGrey{0.45, 0.43, 0.40};
constexpr Rgb kLinkInk{0.10, 0.33, 0.60};

void SetColour(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

void FillRect(cairo_t* cr, double x, double y, double w, double h, Rgb c) {
    SetColour(cr, c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

double Points(int pangoUnits) {
    return static_cast<double>(pangoUnits) / PANGO_SCALE;
}

// Shows the first line of a layout with its baseline at y, keeping the layout's alignment.
void ShowFirstLine(cairo_t* cr, PangoLayout* layout, double x, double baseline) {
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    pango_layout_iter_free(iter);
    // logical.x holds the offset that alignment gives the line. Drawing a single line ignores
    // alignment, so without it a right-aligned page number would land at the left.
    cairo_move_to(cr, x + Points(logical.x), baseline);
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, 0));
}

// Single quotes and backslashes would end a Cairo tag attribute early.
std::string TagValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Reports each chunk as written, since any other status would put the measuring surface into an
// error state.
cairo_status_t DiscardBytes(void*, const unsigned char*, unsigned int) {
    return CAIRO_STATUS_SUCCESS;
}

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// block points into the document's own list and also serves as the heading's identity when
// HeadingBlock looks up its number. Third-level headings have an empty number.
struct Heading {
    const ManualBlock* block;
    std::string number; // "3" or "3.2"
};

} // namespace

// One run over the document onto one surface.
struct ManualWriter::Pass {
    // The surface belongs to Write; cr and context are made and released by RunPass and are not
    // valid after it.
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoContext* context = nullptr;
    // Set for the run onto the real file; links, destinations and outline entries are made only
    // then.
    bool final = false;
    int page = 0;
    double y = kTop;
    // Whether anything but the footer is on the page. While false, Space adds no gap and Ensure
    // and DrawLines start no further page.
    bool pageHasContent = false;
    // The kind of the last block drawn, so that Item can set neighbouring items closer together.
    ManualBlock::Kind previous = ManualBlock::kPageBreak;
    std::vector<Heading> headings;
    std::map<std::string, int> pages; // heading anchor -> page, found in this pass
};

namespace {

using Pass = ManualWriter::Pass;

class PassRunner {
public:
    PassRunner(Pass& pass, const ManualDocument& document,
               const std::vector<std::string>& imageFolders,
               const std::map<std::string, int>& knownPages)
        : m_pass(pass), m_document(document), m_imageFolders(imageFolders),
          m_knownPages(knownPages) {}

    bool Run(std::string& error) {
        // The numbers come first because Contents lists headings that are drawn only later.
        NumberHeadings();
        TitlePage();
        Contents();
        for (const ManualBlock& block : m_document.blocks) {
            if (!Block(block, error))
                return false;
            m_pass.previous = block.kind;
        }
        return true;
    }

private:
    // --- text layout -------------------------------------------------------------------------

    LayoutPtr Layout(const ManualText& text, const char* font, double width,
                     bool bold = false) const {
        LayoutPtr layout(pango_layout_new(m_pass.context));
        PangoFontDescription* description = pango_font_description_from_string(font);
        if (bold)
            pango_font_description_set_weight(description, PANGO_WEIGHT_BOLD);
        pango_layout_set_font_description(layout.get(), description);
        pango_font_description_free(description);
        // Lines wrap at this width, between words where possible and inside a word that is too
        // long for a line of its own.
        pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_line_spacing(layout.get(), 1.22f);
        pango_layout_set_text(layout.get(), text.text.c_str(), static_cast<int>(text.text.size()));
        PangoAttrList* attributes = Attributes(text);
        pango_layout_set_attributes(layout.get(), attributes);
        pango_attr_list_unref(attributes);
        return layout;
    }

    static PangoAttrList* Attributes(const ManualText& text) {
        PangoAttrList* list = pango_attr_list_new();
        for (const ManualSpan& span : text.spans) {
            auto add = [&](PangoAttribute* attribute) {
                // Spans and Pango attributes both count UTF-8 bytes with an exclusive end, so the
                // range goes over unchanged. The list takes over the attribute on insertion.
                attribute->start_index = static_cast<guint>(span.start);
                attribute->end_index = static_cast<guint>(span.end);
                pango_attr_list_insert(list, attribute);
            };
            switch (span.kind) {
            case ManualSpan::kBold:
                add(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
                break;
            case ManualSpan::kItalic:
                add(pango_attr_style_new(PANGO_STYLE_ITALIC));
                break;
            case ManualSpan::kCode:
                add(pango_attr_family_new(kMonoFamily));
                add(pango_attr_scale_new(0.92));
                break;
            case ManualSpan::kLink:
                // Pango takes 16-bit channels: 0x1A00, 0x5400 and 0x9900 of 0xFFFF are about 0.10,
                // 0.33 and 0.60, the same blue as kLinkInk.
                add(pango_attr_foreground_new(0x1A00, 0x5400, 0x9900));
                break;
            }
        }
        return list;
    }

    LayoutPtr PlainLayout(const std::string& text, const char* font, double width,
                          bool bold = false) const {
        return Layout(ManualText{text, {}}, font, width, bold);
    }

    // Draws a layout line by line from the cursor, breaking pages between lines. `decorate`
    // paints what belongs behind a line (backgrounds, bars, bullets) at (top, height, index).
    void DrawLines(PangoLayout* layout, double x, const ManualText* links,
                   const std::function<void(double, double, int)>& decorate = {}) {
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        // The page position of the layout's own y = 0. Line positions are counted within the
        // layout, so origin + top is where a line lands.
        double origin = m_pass.y;
        bool first = true;
        int index = 0;
        double bottom = m_pass.y;
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            const double top = Points(logical.y);
            const double height = Points(logical.height);
            if (first)
                origin = m_pass.y - top;
            // The content test keeps a line taller than the page from leaving an empty page
            // behind. After a break origin is set anew so that this line sits at the top: with top
            // at 60 and the cursor at 68, origin is 8 and 8 + 60 is 68 again.
            if (origin + top + height > kBottom && m_pass.pageHasContent) {
                NewPage();
                origin = m_pass.y - top;
            }
            first = false;
            // Runs after the page break, so the decoration lands on the line's page, and before
            // the text, which would be covered otherwise.
            if (decorate)
                decorate(origin + top, height, index);
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            const double lineX = x + Points(logical.x);
            const double baseline = origin + Points(pango_layout_iter_get_baseline(iter));
            // Set for each line, since a footer or the decoration may have changed the colour.
            SetColour(m_pass.cr, kInk);
            cairo_move_to(m_pass.cr, lineX, baseline);
            pango_cairo_show_layout_line(m_pass.cr, line);
            if (links)
                LinkRects(*links, line, lineX, origin + top, height, Points(logical.width));
            m_pass.pageHasContent = true;
            bottom = origin + top + height;
            ++index;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        m_pass.y = bottom;
    }

    // Adds a link area for the part of each link span that lies on this line, so a link wrapped
    // over two lines gets two. With a line of bytes 40 to 80 and a span from 70 to 95, this line's
    // area runs from byte 70 to its right edge and the next line's from its start to byte 95.
    void LinkRects(const ManualText& text, PangoLayoutLine* line, double x, double top,
                   double height, double width) {
        if (!m_pass.final)
            return;
        const std::size_t lineStart = static_cast<std::size_t>(line->start_index);
        const std::size_t lineEnd = lineStart + static_cast<std::size_t>(line->length);
        for (const ManualSpan& span : text.spans) {
            if (span.kind != ManualSpan::kLink || span.end <= lineStart || span.start >= lineEnd)
                continue;
            int x0 = 0;
            pango_layout_line_index_to_x(line, static_cast<int>(std::max(span.start, lineStart)), 0,
                                         &x0);
            double right = width;
            if (span.end < lineEnd) {
                int x1 = 0;
                pango_layout_line_index_to_x(line, static_cast<int>(span.end), 0, &x1);
                right = Points(x1);
            }
            Link(span.target, x + Points(x0), top, right - Points(x0), height);
        }
    }

    // Marks a rectangle of the page as a link: "#anchor" leads to the destination HeadingBlock
    // sets under that name, anything else is written as a URI. Empty areas are skipped.
    void Link(const std::string& target, double x, double top, double w, double h) {
        if (!m_pass.final || w <= 0)
            return;
        char rect[128];
        std::snprintf(rect, sizeof rect, "rect=[%.2f %.2f %.2f %.2f]", x, top, w, h);
        const std::string where = target.rfind('#', 0) == 0
                                      ? "dest='" + TagValue(target.substr(1)) + "'"
                                      : "uri='" + TagValue(target) + "'";
        const std::string attributes = std::string(rect) + " " + where;
        // Nothing is drawn between the two calls, so the area comes from rect alone.
        cairo_tag_begin(m_pass.cr, CAIRO_TAG_LINK, attributes.c_str());
        cairo_tag_end(m_pass.cr, CAIRO_TAG_LINK);
    }

    // --- pages -------------------------------------------------------------------------------

    void NewPage() {
        // The first call has no page to put out, and showing one would leave a blank sheet in
        // front. The last page is put out when Write finishes the surface.
        if (m_pass.page > 0)
            cairo_show_page(m_pass.cr);
        ++m_pass.page;
        m_pass.y = kTop;
        m_pass.pageHasContent = false;
        if (m_pass.page > 1)
            Footer();
    }

    void Footer() {
        // Leaves the cursor and pageHasContent alone, so a page with only its footer still counts
        // as empty.
        const std::string title = Front("title");
        LayoutPtr left = PlainLayout(title, "DejaVu Sans 7.5", kTextWidth);
        LayoutPtr right = PlainLayout(std::to_string(m_pass.page), "DejaVu Sans 7.5", kTextWidth);
        pango_layout_set_alignment(right.get(), PANGO_ALIGN_RIGHT);
        cairo_t* cr = m_pass.cr;
        SetColour(cr, kGrid);
        cairo_set_line_width(cr, 0.5);
        cairo_move_to(cr, kLeft, kFooterBaseline - 12);
        cairo_line_to(cr, kRight, kFooterBaseline - 12);
        cairo_stroke(cr);
        SetColour(cr, kGrey);
        for (PangoLayout* layout : {left.get(), right.get()})
            ShowFirstLine(cr, layout, kLeft, kFooterBaseline);
    }

    // Moves to a new page unless `height` still fits below the cursor.
    void Ensure(double height) {
        // An empty page is kept even when height does not fit, since the next one would offer no
        // more room.
        if (m_pass.y + height > kBottom && m_pass.pageHasContent)
            NewPage();
    }

    void Space(double points) {
        if (m_pass.pageHasContent)
            m_pass.y += points;
    }

    std::string Front(const char* key) const {
        const auto found = m_document.front.find(key);
        return found == m_document.front.end() ? std::string() : found->second;
    }

    // --- title page and contents -------------------------------------------------------------

    void NumberHeadings() {
        // Levels 1, 2, 2, 1, 2 give "1", "1.1", "1.2", "2", "2.1": each chapter starts its
        // sections anew. Third-level headings are listed without a number.
        int chapter = 0;
        int section = 0;
        for (const ManualBlock& block : m_document.blocks) {
            if (block.kind != ManualBlock::kHeading)
                continue;
            if (block.level == 1) {
                ++chapter;
                section = 0;
                m_pass.headings.push_back({&block, std::to_string(chapter)});
            } else if (block.level == 2) {
                ++section;
                m_pass.headings.push_back(
                    {&block, std::to_string(chapter) + "." + std::to_string(section)});
            } else {
                m_pass.headings.push_back({&block, ""});
            }
        }
    }

    void TitlePage() {
        NewPage();
        m_pass.y = 210;
        const std::string icon = Front("icon");
        // A scale of 0.375 prints an icon 256 pixels wide at 96 points. A missing icon is passed
        // over by Picture, unlike a missing picture in the text.
        if (!icon.empty())
            Picture(icon, 96.0 / 256.0, true);
        m_pass.y += 28;
        Centred(Front("title"), "DejaVu Sans 26", true, kHeadingInk);
        m_pass.y += 10;
        Centred(Front("subtitle"), "DejaVu Sans 13", false, kInk);
        m_pass.y += 6;
        Centred(Front("version"), "DejaVu Sans 10", false, kGrey);
        m_pass.y = kBottom - 40;
        Centred(Front("note"), "DejaVu Sans 8.5", false, kGrey);
        m_pass.pageHasContent = true;
    }

    void Centred(const std::string& text, const char* font, bool bold, Rgb colour) {
        // An absent front matter value takes up no height; the gaps around it in TitlePage stay.
        if (text.empty())
            return;
        LayoutPtr layout = PlainLayout(text, font, kTextWidth, bold);
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
        int height = 0;
        pango_layout_get_size(layout.get(), nullptr, &height);
        SetColour(m_pass.cr, colour);
        cairo_move_to(m_pass.cr, kLeft, m_pass.y);
        pango_cairo_show_layout(m_pass.cr, layout.get());
        m_pass.y += Points(height);
    }

    void Contents() {
        // The contents start on a page of their own and may run over several, which moves every
        // page after them. Both passes therefore have to give the same number of lines here.
        NewPage();
        HeadingText("Contents", "", 1);
        m_pass.y += 6;
        for (const Heading& heading : m_pass.headings) {
            if (heading.block->level > 2)
                continue;
            ContentsLine(heading);
        }
    }

    void ContentsLine(const Heading& heading) {
        const bool chapter = heading.block->level == 1;
        const double indent = chapter ? 0 : 22;
        const char* font = chapter ? "DejaVu Sans 10" : "DejaVu Sans 9.5";
        if (chapter)
            Space(7);
        const auto page = m_knownPages.find(heading.block->anchor);
        // Until the pages are known, 0 is printed. The number has a layout of its own and the
        // title leaves 40 points free for it, so the digits cannot change how titles wrap.
        const std::string number = page == m_knownPages.end() ? "0" : std::to_string(page->second);
        LayoutPtr text = PlainLayout(heading.number + "   " + heading.block->text.text, font,
                                     kTextWidth - indent - 40, chapter);
        LayoutPtr pageNumber = PlainLayout(number, font, kTextWidth, chapter);
        pango_layout_set_alignment(pageNumber.get(), PANGO_ALIGN_RIGHT);
        // Has to come before top is read, because it may start a new page and set the cursor back
        // to kTop.
        Ensure(14);
        const double top = m_pass.y;
        DrawLines(text.get(), kLeft + indent, nullptr);
        PangoLayoutIter* iter = pango_layout_get_iter(pageNumber.get());
        // Title and number share font and weight, so the number's own baseline, measured from the
        // same top, puts both on one line.
        const double baseline = Points(pango_layout_iter_get_baseline(iter));
        pango_layout_iter_free(iter);
        SetColour(m_pass.cr, kInk);
        ShowFirstLine(m_pass.cr, pageNumber.get(), kLeft, top + baseline);
        Link("#" + heading.block->anchor, kLeft + indent, m_pass.y - 14, kTextWidth - indent, 14);
        m_pass.y += 2;
    }

    // --- blocks ------------------------------------------------------------------------------

    bool Block(const ManualBlock& block, std::string& error) {
        switch (block.kind) {
        case ManualBlock::kHeading:
            HeadingBlock(block);
            return true;
        case ManualBlock::kParagraph:
            Space(6);
            Paragraph(block.text, kLeft, kTextWidth);
            return true;
        case ManualBlock::kBullet:
        case ManualBlock::kNumbered:
            Item(block);
            return true;
        case ManualBlock::kNote:
            Note(block);
            return true;
        case ManualBlock::kCode:
            Code(block);
            return true;
        case ManualBlock::kTable:
            Table(block);
            return true;
        case ManualBlock::kImage:
            return ImageBlock(block, error);
        case ManualBlock::kPageBreak:
            // On a page that is still empty the break is already made.
            if (m_pass.pageHasContent)
                NewPage();
            return true;
        }
        return true;
    }

    void Paragraph(const ManualText& text, double x, double width) {
        LayoutPtr layout = Layout(text, kBodyFont, width);
        DrawLines(layout.get(), x, &text);
    }

    void HeadingBlock(const ManualBlock& block) {
        std::string number;
        // Compares addresses, so block has to be the very object in the document that
        // NumberHeadings saw, not a copy.
        for (const Heading& heading : m_pass.headings)
            if (heading.block == &block)
                number = heading.number;
        if (block.level == 1) {
            NewPage();
        } else {
            Space(block.level == 2 ? 14 : 9);
            Ensure(block.level == 2 ? 70 : 50); // never the last lines of a page
        }
        // Read after any page break above, so it is the page the heading is drawn on. Both passes
        // record it, because Write compares the two maps.
        m_pass.pages[block.anchor] = m_pass.page;
        if (m_pass.final) {
            // The destination takes the cursor before the heading is drawn, so a link shows the
            // heading and not just the text below it.
            const std::string dest = "name='" + TagValue(block.anchor) +
                                     "' x=" + std::to_string(kLeft) +
                                     " y=" + std::to_string(m_pass.y);
            cairo_tag_begin(m_pass.cr, CAIRO_TAG_DEST, dest.c_str());
            cairo_tag_end(m_pass.cr, CAIRO_TAG_DEST);
            Outline(block, number);
        }
        HeadingText(block.text.text, number, block.level);
    }

    // Hangs the heading in the PDF's outline. With levels 1, 2, 3, 2 a chapter makes
    // m_outlineParents [a]; the section finds a as its parent and makes it [a, b]; the third-level
    // heading finds b; the next section cuts the list back to [a] before adding itself.
    void Outline(const ManualBlock& block, const std::string& number) {
        const std::string name = number.empty() ? block.text.text : number + " " + block.text.text;
        const std::string link = "dest='" + TagValue(block.anchor) + "'";
        int parent = CAIRO_PDF_OUTLINE_ROOT;
        if (block.level >= 2 && !m_outlineParents.empty())
            parent = m_outlineParents[std::min<std::size_t>(block.level - 2,
                                                            m_outlineParents.size() - 1)];
        const int id = cairo_pdf_surface_add_outline(m_pass.surface, parent, name.c_str(),
                                                     link.c_str(), cairo_pdf_outline_flags_t(0));
        m_outlineParents.resize(static_cast<std::size_t>(block.level - 1));
        m_outlineParents.push_back(id);
    }

    void HeadingText(const std::string& text, const std::string& number, int level) {
        const char* fonts[] = {"DejaVu Sans 20", "DejaVu Sans 13", "DejaVu Sans 10.5"};
        const std::string shown = number.empty() ? text : number + "   " + text;
        // level picks the font and has to be 1 to 3, which the parser sees to. The text is drawn
        // in one piece and never split between pages, so the caller makes the room first.
        LayoutPtr layout = PlainLayout(shown, fonts[level - 1], kTextWidth, true);
        int height = 0;
        pango_layout_get_size(layout.get(), nullptr, &height);
        SetColour(m_pass.cr, kHeadingInk);
        cairo_move_to(m_pass.cr, kLeft, m_pass.y);
        pango_cairo_show_layout(m_pass.cr, layout.get());
        m_pass.y += Points(height);
        if (level == 1) {
            SetColour(m_pass.cr, kAmber);
            cairo_set_line_width(m_pass.cr, 2);
            cairo_move_to(m_pass.cr, kLeft, m_pass.y + 4);
            cairo_line_to(m_pass.cr, kRight, m_pass.y + 4);
            cairo_stroke(m_pass.cr);
            m_pass.y += 14;
        } else {
            m_pass.y += 1;
        }
        m_pass.pageHasContent = true;
    }

    void Item(const ManualBlock& block) {
        // Items of the same kind in a row stand 2.5 points apart; the first one after anything
        // else gets 6.
        const bool continues = m_pass.previous == block.kind;
        Space(continues ? 2.5 : 6);
        const double indent = 16;
        const std::string mark =
            block.kind == ManualBlock::kBullet ? "\u2022" : std::to_string(block.number) + ".";
        LayoutPtr markLayout = PlainLayout(mark, kBodyFont, indent - 4);
        pango_layout_set_alignment(markLayout.get(), PANGO_ALIGN_RIGHT);
        LayoutPtr layout = Layout(block.text, kBodyFont, kTextWidth - indent);
        PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
        // The baseline is counted within the layout; minus firstTop it is the distance from the
        // first line's top, to which the page position is added when the mark is drawn.
        const double baseline = Points(pango_layout_iter_get_baseline(iter));
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const double firstTop = Points(logical.y);
        pango_layout_iter_free(iter);
        DrawLines(layout.get(), kLeft + indent, &block.text, [&](double top, double, int index) {
            if (index != 0)
                return;
            SetColour(m_pass.cr, kHeadingInk);
            PangoLayoutLine* line = pango_layout_get_line_readonly(markLayout.get(), 0);
            PangoRectangle markRect;
            pango_layout_line_get_extents(line, nullptr, &markRect);
            // The mark ends 5 points left of the text and grows to the left, so "9." and "10."
            // line up at the dot.
            cairo_move_to(m_pass.cr, kLeft + indent - 5 - Points(markRect.width),
                          top - firstTop + baseline);
            pango_cairo_show_layout_line(m_pass.cr, line);
        });
    }

    void Note(const ManualBlock& block) {
        Space(9);
        const double pad = 6;
        LayoutPtr layout = Layout(block.text, kBodyFont, kTextWidth - 22);
        // Called before the top padding is painted, so that the padding is not left behind on the
        // old page without any text.
        Ensure(30);
        const double start = m_pass.y;
        FillRect(m_pass.cr, kLeft, start, kTextWidth, pad, kPaleAmber);
        FillRect(m_pass.cr, kLeft, start, 3, pad, kAmber);
        m_pass.y += pad;
        DrawLines(layout.get(), kLeft + 14, &block.text, [&](double top, double height, int) {
            // Each line paints its own piece of the panel, so the panel carries on across a page
            // break. The extra half point makes neighbouring pieces overlap and hides the seam.
            FillRect(m_pass.cr, kLeft, top, kTextWidth, height + 0.5, kPaleAmber);
            FillRect(m_pass.cr, kLeft, top, 3, height + 0.5, kAmber);
        });
        FillRect(m_pass.cr, kLeft, m_pass.y, kTextWidth, pad, kPaleAmber);
        FillRect(m_pass.cr, kLeft, m_pass.y, 3, pad, kAmber);
        m_pass.y += pad;
    }

    void Code(const ManualBlock& block) {
        Space(8);
        const double pad = 6;
        const std::string font = std::string(kMonoFamily) + " 8.3";
        LayoutPtr layout = PlainLayout(block.code, font.c_str(), kTextWidth - 2 * pad);
        pango_layout_set_line_spacing(layout.get(), 1.1f);
        // 45 points: about three lines and both paddings, so that a block does not start with less
        // at the foot of a page.
        Ensure(3 * 11 + 2 * pad);
        FillRect(m_pass.cr, kLeft, m_pass.y, kTextWidth, pad, kCodeBackground);
        m_pass.y += pad;
        DrawLines(layout.get(), kLeft + pad, nullptr, [&](double top, double height, int) {
            FillRect(m_pass.cr, kLeft, top, kTextWidth, height + 0.5, kCodeBackground);
        });
        FillRect(m_pass.cr, kLeft, m_pass.y, kTextWidth, pad, kCodeBackground);
        m_pass.y += pad;
    }

    // --- tables ------------------------------------------------------------------------------

    struct Row {
        // The row owns its layouts, so it can be measured first and drawn later, and the heading
        // row drawn again on further pages.
        std::vector<LayoutPtr> cells;
        double height = 0;
    };

    // Lays a row out without drawing, so that Table knows its height before choosing the page. The
    // parser has made sure that a row has as many cells as there are column shares.
    Row TableRow(const ManualBlock& block, std::size_t index) const {
        constexpr double kPad = 4;
        Row row;
        for (std::size_t c = 0; c < block.rows[index].size(); ++c) {
            // With a share of 1/3 a column is about 150.4 points wide and its text 142.4, after 4
            // points of padding on each side.
            const double width = block.columnShares[c] * kTextWidth - 2 * kPad;
            row.cells.push_back(Layout(block.rows[index][c], "DejaVu Sans 8.5", width, index == 0));
            pango_layout_set_line_spacing(row.cells.back().get(), 1.12f);
            int height = 0;
            pango_layout_get_size(row.cells.back().get(), nullptr, &height);
            row.height = std::max(row.height, Points(height) + 2 * kPad);
        }
        return row;
    }

    void DrawRow(const ManualBlock& block, std::size_t index, const Row& row) {
        constexpr double kPad = 4;
        cairo_t* cr = m_pass.cr;
        // The shade follows the row's place in the table, so the stripes go on unchanged after a
        // page break.
        const Rgb background = index == 0 ? kAmber : (index % 2 == 0 ? kPaleAmber : Rgb{1, 1, 1});
        FillRect(cr, kLeft, m_pass.y, kTextWidth, row.height, background);
        double x = kLeft;
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            SetColour(cr, index == 0 ? kHeadingInk : kInk);
            cairo_move_to(cr, x + kPad, m_pass.y + kPad);
            pango_cairo_show_layout(cr, row.cells[c].get());
            TableCellLinks(block.rows[index][c], row.cells[c].get(), x + kPad, m_pass.y + kPad);
            x += block.columnShares[c] * kTextWidth;
        }
        SetColour(cr, kGrid);
        cairo_set_line_width(cr, 0.5);
        cairo_move_to(cr, kLeft, m_pass.y + row.height);
        cairo_line_to(cr, kRight, m_pass.y + row.height);
        cairo_stroke(cr);
        m_pass.y += row.height;
        m_pass.pageHasContent = true;
    }

    void TableCellLinks(const ManualText& text, PangoLayout* layout, double x, double y) {
        // The cell's text is already drawn as a whole; its lines are walked again only to find
        // where the links lie.
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            LinkRects(text, pango_layout_iter_get_line_readonly(iter), x + Points(logical.x),
                      y + Points(logical.y), Points(logical.height), Points(logical.width));
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    }

    void Table(const ManualBlock& block) {
        Space(8);
        const Row heading = TableRow(block, 0);
        for (std::size_t i = 1; i < block.rows.size(); ++i) {
            const Row row = TableRow(block, i);
            const bool top = i == 1;
            // A row is never split: if it does not fit it moves to a new page, with the heading
            // repeated above it. The first row counts the heading's height too, so the heading
            // does not stay behind alone.
            if (m_pass.y + row.height + (top ? heading.height : 0) > kBottom) {
                NewPage();
                DrawRow(block, 0, heading);
            } else if (top) {
                DrawRow(block, 0, heading);
            }
            DrawRow(block, i, row);
        }
    }

    // --- pictures ----------------------------------------------------------------------------

    std::string FindImage(const std::string& name) const {
        // Folders are tried in order and the first match wins; an empty result means the picture
        // is in none.
        for (const std::string& folder : m_imageFolders) {
            const std::string path = folder + "/" + name;
            struct stat info {};
            if (stat(path.c_str(), &info) == 0)
                return path;
        }
        return {};
    }

    // Pictures are made at twice their size on screen; they print at that size (144 dpi).
    bool ImageBlock(const ManualBlock& block, std::string& error) {
        Space(10);
        const std::string path = FindImage(block.image);
        if (path.empty()) {
            error = "line " + std::to_string(block.line) + ": no picture \"" + block.image +
                    "\" in the picture folders";
            return false;
        }
        cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
        const double width = cairo_image_surface_get_width(image);
        const double height = cairo_image_surface_get_height(image);
        // Points per pixel. At 0.5 a picture 800 pixels wide prints 400 points wide; with a share
        // of 0.6 it gets 270.8 points, a scale of 0.338.
        double scale = block.widthShare > 0 ? block.widthShare * kTextWidth / width : 0.5;
        // Caps the picture at the text width: 1200 pixels would need 600 points and are scaled by
        // 0.376 instead.
        scale = std::min(scale, kTextWidth / width);
        LayoutPtr caption = Layout(block.text, "DejaVu Sans 8.5", kTextWidth);
        pango_layout_set_alignment(caption.get(), PANGO_ALIGN_CENTER);
        int captionHeight = 0;
        pango_layout_get_size(caption.get(), nullptr, &captionHeight);
        // The caption is measured before the picture is drawn, so that both go to the same page.
        Ensure(height * scale + Points(captionHeight) + 8);
        DrawImage(image, kLeft + (kTextWidth - width * scale) / 2, scale);
        cairo_surface_destroy(image);
        m_pass.y += 5;
        SetColour(m_pass.cr, kGrey);
        cairo_move_to(m_pass.cr, kLeft, m_pass.y);
        pango_cairo_show_layout(m_pass.cr, caption.get());
        m_pass.y += Points(captionHeight) + 4;
        return true;
    }

    void DrawImage(cairo_surface_t* image, double x, double scale) {
        const double height = cairo_image_surface_get_height(image);
        // Moving first and scaling second keeps x and the cursor in points while the pixels
        // shrink. The save and restore keep the scale away from whatever is drawn next.
        cairo_save(m_pass.cr);
        cairo_translate(m_pass.cr, x, m_pass.y);
        cairo_scale(m_pass.cr, scale, scale);
        cairo_set_source_surface(m_pass.cr, image, 0, 0);
        cairo_paint(m_pass.cr);
        cairo_restore(m_pass.cr);
        m_pass.y += height * scale;
        m_pass.pageHasContent = true;
    }

    void Picture(const std::string& name, double scale, bool centred) {
        const std::string path = FindImage(name);
        if (path.empty())
            return;
        cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
        const double width = cairo_image_surface_get_width(image) * scale;
        DrawImage(image, centred ? kLeft + (kTextWidth - width) / 2 : kLeft, scale);
        cairo_surface_destroy(image);
    }

    Pass& m_pass;
    const ManualDocument& m_document;
    const std::vector<std::string>& m_imageFolders;
    const std::map<std::string, int>& m_knownPages;
    // Entry k is the outline id of the latest heading of level k + 1 on the current branch.
    std::vector<int> m_outlineParents;
};

void SetMetadata(cairo_surface_t* surface, const ManualDocument& document) {
    auto front = [&](const char* key) {
        const auto found = document.front.find(key);
        return found == document.front.end() ? std::string() : found->second;
    };
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, front("title").c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, front("author").c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT, front("subtitle").c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "qst-manual");
    // A date from the source, so that the same source gives the same file.
    const std::string date = front("date");
    // Midnight is appended because Cairo wants an ISO 8601 date and time, while the front matter
    // gives the day alone.
    if (!date.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE,
                                       (date + "T00:00:00").c_str());
}

} // namespace

ManualWriter::ManualWriter(const ManualDocument& document, std::vector<std::string> imageFolders)
    : m_document(document), m_imageFolders(std::move(imageFolders)) {}

ManualWriter::~ManualWriter() = default;

// Looks each "#anchor" up in m_headingPages, so it works only after a pass has filled that map.
// Outside addresses are not looked at, and the first bad link ends the search.
bool ManualWriter::CheckLinks(std::string& error) const {
    auto check = [&](const ManualText& text, int line) {
        for (const ManualSpan& span : text.spans) {
            if (span.kind == ManualSpan::kLink && span.target.rfind('#', 0) == 0 &&
                !m_headingPages.count(span.target.substr(1))) {
                error = "line " + std::to_string(line) + ": no heading has the anchor \"" +
                        span.target + "\"";
                return false;
            }
        }
        return true;
    };
    for (const ManualBlock& block : m_document.blocks) {
        if (!check(block.text, block.line))
            return false;
        // Links in table cells are reported at the table's first line, the only one a block keeps.
        for (const auto& row : block.rows)
            for (const ManualText& cell : row)
                if (!check(cell, block.line))
                    return false;
    }
    return true;
}

// Expects pass.surface to be set and leaves it open, since finishing it is left to Write. The page
// numbers gathered in pass stay readable afterwards.
bool ManualWriter::RunPass(Pass& pass, std::string& error) {
    pass.cr = cairo_create(pass.surface);
    pass.context = pango_cairo_create_context(pass.cr);
    // Points, not pixels; no hinting, so that the layout is the same at every zoom.
    pango_cairo_context_set_resolution(pass.context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pass.context, options);
    cairo_font_options_destroy(options);
    const bool ok = PassRunner(pass, m_document, m_imageFolders, m_headingPages).Run(error);
    g_object_unref(pass.context);
    cairo_destroy(pass.cr);
    return ok;
}

bool ManualWriter::Write(const std::string& path, std::string& error) {
    // Uses the same page size and the same code as the real run; without that the pages found here
    // would not hold there.
    Pass measure;
    measure.surface =
        cairo_pdf_surface_create_for_stream(DiscardBytes, nullptr, kPageWidth, kPageHeight);
    const bool measured = RunPass(measure, error);
    cairo_surface_finish(measure.surface);
    cairo_surface_destroy(measure.surface);
    if (!measured)
        return false;
    // Filled before both users: CheckLinks takes its keys as the set of anchors, and the second
    // pass prints its numbers in the contents.
    m_headingPages = measure.pages;
    // Up to here the output file has not been touched, so a missing picture or a dead link leaves
    // an earlier one as it was.
    if (!CheckLinks(error))
        return false;

    Pass final;
    final.final = true;
    final.surface = cairo_pdf_surface_create(path.c_str(), kPageWidth, kPageHeight);
    cairo_pdf_surface_restrict_to_version(final.surface, CAIRO_PDF_VERSION_1_5);
    SetMetadata(final.surface, m_document);
    const bool written = RunPass(final, error);
    // Finishing writes out what is still held back, so write errors may show only now; the status
    // is read before the surface is released.
    cairo_surface_finish(final.surface);
    const cairo_status_t status = cairo_surface_status(final.surface);
    cairo_surface_destroy(final.surface);
    if (written && status != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot write ") + path + ": " + cairo_status_to_string(status);
        return false;
    }
    // The contents show the pages of the first pass, so a heading that moved in the second would
    // be listed wrongly.
    if (final.pages != measure.pages) {
        error = "the two passes laid the headings out on different pages";
        return false;
    }
    return written;
}
