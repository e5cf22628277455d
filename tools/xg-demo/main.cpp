// xg-demo: a GTK window drawn by the XG toolkit, with pictures from an image bundle, text, a
// ticking lamp, an editable field, a wrapping text block, two number fields, and a panel of
// switches and menus (menus.cpp). Every click, key, text, edit and number that reaches a widget
// is logged on stdout, one line each, so that scripts can drive it under a bare X server.
//
//   xg-demo [--still] [bundle.imb]
//
// --still leaves the lamp dark, so no widget wants ticks: the window should then cost no CPU
// at all while nothing happens.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <utility>

#include "xg/XGDrawContext.h"
#include "xg/XGImageDB.h"
#include "xg/XGNumberTextEditWidget.h"
#include "xg/XGPanelWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGTextEditWidget.h"
#include "xg/XGToolkit.h"
#include "xg/gtk/XGWindowPortGtk.h"

#include "menus.h"

#ifndef XG_DEMO_BUNDLE
// The fallback is a relative name, so it is looked up in the current directory unless the build
// defines another path.
#define XG_DEMO_BUNDLE "xg-demo.imb"
#endif

namespace {

// These ids have to agree with the manifest that xg-demo-art writes; they are the keys by which
// the widgets fetch their pictures.
constexpr std::uint32_t kBackgroundImage = 0x10005;
constexpr std::uint32_t kButtonImage = 0x10006;
constexpr std::uint32_t kLampImage = XGFourCC("LAMP");
const XGFontDesc kFont = XGMakeFontDesc("Verdana", kXGFontFamilySans, 0);
const XGFontDesc kBoldFont = XGMakeFontDesc("Verdana", kXGFontFamilySans, kXGFontStyleBold);

// Flushing after each line matters when stdout is a pipe: it would be block-buffered there, and a
// waiting script would see nothing for a long time.
void Log(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string RectText(const XGRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Draws one line of text, centred vertically in box, and horizontally either centred or 4 pixels
// from the left. The text is neither shortened nor wrapped when it is wider than the box.
void DrawLabel(XGDrawContext& context, const XGRect& box, const std::string& text,
               const XGFontDesc& font, std::int32_t size, XGColor colour, bool centred) {
    // The font must be set before measuring, since the width, ascent and descent below depend on
    // it.
    context.SetFont(font, size);
    const auto length = static_cast<std::uint32_t>(text.size());
    const std::int32_t width = context.MeasureText(text.c_str(), length);
    const std::int32_t ascent = context.GetAscent();
    const std::int32_t height = ascent + context.GetDescent();
    const std::int32_t x = centred ? box.left + (XGRectWidth(box) - width) / 2 : box.left + 4;
    // y is the baseline, not the top of the text. In a box 32 high with ascent 12 and descent 4,
    // the text is 16 high, leaving 8 above it, so the baseline lies 8 + 12 = 20 below the top of
    // the box.
    const std::int32_t y = box.top + (XGRectHeight(box) - height) / 2 + ascent;
    context.DrawText({x, y}, text.c_str(), length, colour);
}

class Label : public XGWidget {
public:
    Label(std::uint32_t id, const XGRect& frame, std::string text, std::int32_t size)
        : XGWidget(id, frame, XGColor{}, nullptr), m_text(std::move(text)), m_size(size) {
        SetFlags(kXGFlagMouseTransparent, true);
    }
    std::uint32_t GetType() const override { return XGFourCC("text"); }
    void Draw(XGDrawContext& context) override {
        DrawLabel(context, GetLocalBounds(), m_text, kBoldFont, m_size, XGColor{255, 255, 255, 255},
                  false);
    }

private:
    std::string m_text;
    std::int32_t m_size;
};

// A push button: frame 0 raised, frame 1 pressed; focusable, logs clicks and keys.
class Button : public XGPanelWidget {
public:
    Button(std::uint32_t id, const XGPoint& at, std::string name)
        : XGPanelWidget(id, at, XGImageDB::Get().GetImage(kButtonImage)), m_name(std::move(name)) {
        // The value doubles as the picture's frame number, so its range must match the two frames
        // of the strip.
        SetRange(0, 1, false);
        SetFlags(kXGFlagFocusable, true);
        SetCursor(false, kXGCursorHand);
    }
    std::uint32_t GetType() const override { return XGFourCC("demb"); }
    // Without a picture a plain rectangle stands in, and then the pressed state does not show. The
    // name and the focus frame are drawn over either one.
    void Draw(XGDrawContext& context) override {
        const XGRect bounds = GetLocalBounds();
        if (GetImage())
            context.DrawImage(GetImage(), {0, 0}, GetValue(), 1.0f);
        else
            context.FillRect({0, 0, bounds.right - 1, bounds.bottom - 1},
                             XGColor{180, 180, 200, 255});
        DrawLabel(context, bounds, m_name, kBoldFont, 14, XGColor{20, 20, 40, 255}, true);
        if (HasFocus())
            context.FrameRect({2, 2, bounds.right - 3, bounds.bottom - 3},
                              XGColor{255, 160, 0, 255}, 1);
    }
    // Only the left button presses the picture in, whereas the release below handles whichever
    // button is reported.
    void OnMouseDown(const XGPoint&, std::int32_t button, std::uint8_t) override {
        if (button == kXGButtonLeft)
            SetValue(1, 0, true);
    }
    // The button is raised wherever the release happens, but a click is logged only when it
    // happens inside, so dragging off the button cancels it.
    void OnMouseUp(bool inside, const XGPoint&, std::int32_t button, std::uint8_t) override {
        SetValue(0, 0, true);
        if (inside)
            Log("click widget=" + std::to_string(GetID()) + " name=" + m_name +
                " button=" + std::to_string(button));
    }
    // Draw reads HasFocus, so the orange frame appears or vanishes only after a redraw.
    void OnFocusChanged(bool) override { Redraw(); }
    void OnKeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat) override {
        Log("key widget=" + std::to_string(GetID()) + " name=" + m_name +
            " key=" + std::to_string(key) + " modifiers=" + std::to_string(modifiers) +
            (repeat ? " repeat" : ""));
    }
    // The string is built from the given length, so the text need not end in a null.
    void OnText(const char* text, std::int32_t length) override {
        Log("text widget=" + std::to_string(GetID()) + " name=" + m_name +
            " text=" + std::string(text, static_cast<std::size_t>(length)));
    }

private:
    std::string m_name;
};

// Blinks twice a second while it is in the window, unless it is told to stay still.
class Lamp : public XGPanelWidget {
public:
    // A lamp that must not blink does not ask for ticks at all, instead of ignoring them, which is
    // what lets the window stay idle. Its value then keeps its starting state.
    Lamp(std::uint32_t id, const XGPoint& at, bool blinks)
        : XGPanelWidget(id, at, XGImageDB::Get().GetImage(kLampImage)) {
        SetRange(0, 1, false);
        SetFlags(kXGFlagWantsTicks, blinks);
    }
    std::uint32_t GetType() const override { return XGFourCC("lamp"); }
    void Draw(XGDrawContext& context) override {
        context.DrawImage(GetImage(), {0, 0}, GetValue(), 1.0f);
    }
    // Elapsed time is cut into half seconds and the parity picks the frame: 0 to 499 gives 0, 500
    // to 999 gives 1, and 1250 / 500 = 2 gives 0 again. A full cycle of dark and lit thus takes
    // one second.
    void OnTick(std::uint32_t elapsedMs) override { SetValue((elapsedMs / 500) % 2, 0, true); }
};

// Said once the port's entry is open over the widget, so that a script types into it only then.
void LogEditBegan(const XGTextEditWidget& widget) {
    // A double-click does not have to open an entry, so the state is checked before anything is
    // logged.
    if (widget.IsBeingEdited())
        Log("edit-began widget=" + std::to_string(widget.GetID()));
}

// A text field edited in the port's entry on a double-click.
class EditField : public XGTextEditWidget {
public:
    EditField(std::uint32_t id, const XGRect& frame, const char* text)
        : XGTextEditWidget(id, frame, text, kFont, 13, XGColor{0, 0, 0, 255},
                           XGColor{250, 250, 240, 255}, nullptr, false) {
        SetAlignment(kXGAlignLeft | kXGAlignMiddle, false);
        SetTextOffset(4, 0, false);
        SetCursor(false, kXGCursorIBeam);
    }
    // The border is orange with focus and grey without, which is why a focus change asks for a
    // redraw.
    void DrawOverlay(XGDrawContext& context) override {
        const XGRect bounds = GetLocalBounds();
        context.FrameRect({0, 0, bounds.right - 1, bounds.bottom - 1},
                          HasFocus() ? XGColor{255, 160, 0, 255} : XGColor{90, 90, 90, 255}, 1);
    }
    void OnFocusChanged(bool) override { Redraw(); }
    void OnDoubleClick(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override {
        // The base class has to run first: it is what may open the entry that LogEditBegan looks
        // for.
        XGTextEditWidget::OnDoubleClick(point, button, modifiers);
        LogEditBegan(*this);
    }
    void CommitText(const char* text) override {
        // The base class takes the text before the line is logged, so a script that sees "commit"
        // can rely on the field having handled it.
        XGTextEditWidget::CommitText(text);
        Log("commit widget=" + std::to_string(GetID()) + " text=" + text);
    }
    void OnEditEnded() override {
        XGTextEditWidget::OnEditEnded();
        Log("edit-ended widget=" + std::to_string(GetID()));
    }
};

// Prints the widget's frame twice, relative to the drawing area and to the whole window. The
// widget must exist, and the window must already be laid out for the offset to mean anything.
void LogWidget(XGWidget* widget, const char* name, GtkWidget* area, GtkWidget* window) {
    // Window coordinates, for xdotool mousemove --window.
    int x = 0, y = 0;
    // The offset is the drawing area's origin within the window. If the menu bar takes 25 pixels
    // above it, a frame of 24,60,72,92 is logged as 24,85,72,117 for the window.
    gtk_widget_translate_coordinates(area, window, 0, 0, &x, &y);
    const XGRect r = widget->GetScreenFrame();
    Log(std::string("widget id=") + std::to_string(widget->GetID()) + " name=" + name +
        " client=" + RectText(r) + " window=" + RectText(XGOffsetRect(r, x, y)));
}

// Fills the 480 by 300 area at the top left; the menu demo starts to its right at x = 480 and the
// text widgets go below it from y = 300. The image bundle must have been loaded, or its loading
// tried, before this runs, because the widgets fetch their pictures while being constructed.
void BuildView(XGRootWidget* root, bool still) {
    XGImage* background = XGImageDB::Get().GetImage(kBackgroundImage);
    // Without a picture the panel needs an explicit size and colour; with one, only its position
    // is given.
    auto* panel = background ? new XGPanelWidget(10, XGPoint{0, 0}, background)
                             : new XGPanelWidget(10, XGRect{0, 0, 480, 300},
                                                 XGColor{40, 50, 90, 255}, nullptr);
    root->AddChild(panel, false);
    panel->AddChild(new Label(11, {16, 8, 460, 40}, "XG toolkit demo", 18), false);
    panel->AddChild(new Button(2, {24, 60}, "A"), false);
    panel->AddChild(new Button(3, {96, 60}, "B"), false);
    panel->AddChild(new Lamp(4, {170, 68}, !still), false);
    panel->AddChild(new EditField(5, {24, 120, 248, 144}, "Double-click to edit"), false);
    // Children are placed relative to their parent: the label at (8, 8) in this panel appears at
    // (288, 64) in the view. The alpha of 80 lets the background show through.
    auto* glass =
        new XGPanelWidget(6, XGRect{280, 56, 456, 176}, XGColor{255, 255, 255, 80}, nullptr);
    glass->SetFlags(kXGFlagMouseTransparent, true);
    panel->AddChild(glass, false);
    glass->AddChild(new Label(12, {8, 8, 170, 40}, "Translucent panel", 13), false);
    AddMenuDemo(root, {480, 0});
}

// ---- Text widgets: a wrapping text block and a number field ------------------------------------

constexpr std::uint32_t kTextBlockID = 20;
constexpr std::uint32_t kNumberFieldID = 21;

// The cast drops the fraction towards zero, so 63.9 is shown as 63. The buffer must hold
// kXGFormatBufferSize bytes, the limit given to snprintf.
void FormatInteger(float value, bool, char* buffer) {
    std::snprintf(buffer, kXGFormatBufferSize, "%d", static_cast<int>(value));
}

// Logs the values the number field shows (kXGNotifyValueChanged) and commits
// (kXGNotifyCommitted), with the tick-clock time, so that scripts can check when a commit came.
class FieldLogger : public XGWidget::INotifyReceiver {
public:
    void OnNotify(std::uint32_t code, XGWidget* sender, std::int32_t, std::uint32_t) override {
        // Other notifications are dropped so that the log holds nothing but shown and committed
        // values.
        if (code != kXGNotifyCommitted && code != kXGNotifyValueChanged)
            return;
        // The value is read from the sender, as the notification's own arguments are not used.
        Log(std::string(code == kXGNotifyCommitted ? "commit" : "show") +
            " widget=" + std::to_string(sender->GetID()) + " name=number-field value=" +
            std::to_string(sender->GetValue()) + " ms=" + std::to_string(XGGetMilliseconds()));
    }
};
// The number field is given this object's address, so it has static storage and outlives the
// widgets built inside functions.
FieldLogger g_fieldLogger;

// The number field, which says when its entry opens.
class NumberField : public XGNumberTextEditWidget {
public:
    using XGNumberTextEditWidget::XGNumberTextEditWidget;
    void OnDoubleClick(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override {
        XGNumberTextEditWidget::OnDoubleClick(point, button, modifiers);
        LogEditBegan(*this);
    }
};

// Sets up a number field for whole numbers from 0 to 127, starting at 64, adds it to parent and
// returns the same pointer. The id is passed along with the receiver.
XGNumberTextEditWidget* AddNumberField(XGWidget* parent, XGNumberTextEditWidget* field,
                                       std::uint32_t id) {
    field->SetFormatter(FormatInteger);
    field->SetAlignment(kXGAlignCentre | kXGAlignMiddle, false);
    field->SetForegroundColor({255, 160, 0, 255}, false);
    field->SetRange(0, 127, false);
    field->SetValue(64, 0, false);
    // The receiver is connected after the starting value is set, so that setting 64 does not show
    // up in the log as a change.
    field->SetReceiver(&g_fieldLogger, id);
    parent->AddChild(field, false);
    return field;
}

// The panel continues the view directly below the 300-pixel-high main panel. Positions inside it
// are relative to it: the number field's top at 30 lies at y = 330 in the view.
void BuildTextWidgets(XGWidget* root) {
    auto* panel =
        new XGPanelWidget(19, XGRect{0, 300, 480, 380}, XGColor{28, 34, 60, 255}, nullptr);
    root->AddChild(panel, false);
    auto* block =
        new XGTextWidget(kTextBlockID, {16, 8, 240, 72},
                         "A text block that wraps its words onto the next line,\nand "
                         "breaks where the text has a newline.",
                         kFont, 12, XGColor{230, 230, 240, 255}, XGColor{0, 0, 0, 0}, nullptr);
    block->SetAlignment(kXGAlignWordWrap | kXGAlignMiddle, false);
    block->SetFlags(kXGFlagMouseTransparent, true);
    panel->AddChild(block, false);
    panel->AddChild(new Label(23, {256, 6, 470, 26}, "Number", 12), false);
    AddNumberField(panel,
                   new NumberField(kNumberFieldID, {264, 30, 336, 54}, "64", kFont, 14,
                                   XGColor{0, 0, 0, 255}, XGColor{250, 250, 240, 255}, nullptr,
                                   false),
                   kNumberFieldID);
}

// Looks the widgets up by id through the whole tree, since they are not direct children of root.
// Both must have been added by BuildTextWidgets, because LogWidget uses the result directly.
void ReportTextWidgets(XGRootWidget* root, GtkWidget* area, GtkWidget* window) {
    const std::pair<std::uint32_t, const char*> widgets[] = {
        {kTextBlockID, "text-block"},
        {kNumberFieldID, "number-field"},
    };
    for (const auto& [id, name] : widgets)
        LogWidget(root->FindChildByID(id, true), name, area, window);
}

// Runs once, from the main loop, and logs where the widgets ended up so that scripts know where to
// click. Reporting before the loop runs could give positions from an unfinished layout.
gboolean ReportReady(gpointer data) {
    auto* root = static_cast<XGRootWidget*>(data);
    auto* port = static_cast<XGWindowPortGtk*>(root->GetWindowPort());
    GtkWidget* window = GTK_WIDGET(port->GetNativeWindow());
    // The array is indexed by widget id; the ids start at 2, so the first two entries are just
    // fillers. A new button needs both a name here and a higher loop limit.
    const char* names[] = {"", "", "button-a", "button-b", "lamp", "edit"};
    for (std::uint32_t id = 2; id <= 5; ++id)
        LogWidget(root->FindChildByID(id, true), names[id], port->GetDrawingArea(), window);
    ReportTextWidgets(root, port->GetDrawingArea(), window);
    // The lambda captures locals by reference, so it may be called only while this function is
    // still running.
    ReportMenuDemo(root, [&](XGWidget* widget, const char* kind) {
        LogWidget(widget, kind, port->GetDrawingArea(), window);
    });
    // This comes last on purpose: a script that waits for it has already received every position.
    Log("ready");
    // Removing the source keeps the idle callback from running again and using up the processor.
    return G_SOURCE_REMOVE;
}

// Destroying the window triggers its "destroy" handler, which ends the main loop, so Quit and
// closing the window take the same way out.
void OnQuit(GtkMenuItem*, gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
}

} // namespace

int main(int argc, char** argv) {
    // This has to stay ahead of gtk_init, which opens the display.
    XGWindowPortGtk::PrepareGtk();
    // gtk_init takes GTK's own options out of argv, so the loop below does not mistake them for a
    // bundle name.
    gtk_init(&argc, &argv);
    bool still = false;
    std::string bundle = XG_DEMO_BUNDLE;
    // Any argument other than --still is taken as the bundle, and the last one wins.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--still")
            still = true;
        else
            bundle = argv[i];
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "XG Demo");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* menuBar = gtk_menu_bar_new();
    GtkWidget* fileItem = gtk_menu_item_new_with_mnemonic("_File");
    GtkWidget* fileMenu = gtk_menu_new();
    GtkWidget* quitItem = gtk_menu_item_new_with_mnemonic("_Quit");
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    // The shortcut works only because the group is attached to the window; adding it to the menu
    // item alone would not make Ctrl+Q reach it.
    gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);
    gtk_widget_add_accelerator(quitItem, "activate", accelerators, GDK_KEY_q, GDK_CONTROL_MASK,
                               GTK_ACCEL_VISIBLE);
    g_signal_connect(quitItem, "activate", G_CALLBACK(OnQuit), window);
    gtk_menu_shell_append(GTK_MENU_SHELL(fileMenu), quitItem);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(fileItem), fileMenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), fileItem);
    gtk_box_pack_start(GTK_BOX(box), menuBar, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    // The order from here matters: the toolkit is initialised and its GTK port installed before
    // the window is attached, and the bundle is loaded before any widget asks for an image.
    XGInitialize(nullptr, kXGToolkitDragAndDrop);
    XGWindowPortGtk::Install();
    // A missing bundle is not fatal; it is logged, and the demo carries on with plain colours
    // where widgets have a fallback.
    if (TvFailed(XGImageDB::Get().Load(bundle)))
        Log("no image bundle at " + bundle + ": drawing without pictures");
    XGRootWidget* root = XGAttachWindow(window);
    if (!root) {
        std::fprintf(stderr, "xg-demo: cannot attach the toolkit to the window\n");
        return 1;
    }
    BuildView(root, still);
    BuildTextWidgets(root);
    root->SetVisible(true, false);
    // The size comes from the content, so this must follow both build functions; a widget added
    // later would not be counted.
    root->SizeToContent(0, 0);
    gtk_widget_show_all(window);
    // GTK lays out and redraws at a higher priority than this idle callback, so the report waits
    // until that pending work is done.
    g_idle_add_full(G_PRIORITY_LOW, ReportReady, root, nullptr);
    // Blocks until the window is destroyed; the toolkit is shut down only after that, when no more
    // events can reach its widgets.
    gtk_main();
    XGTerminate();
    return 0;
}
