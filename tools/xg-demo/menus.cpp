/*
 * Builds a demo panel with a toggle, a radio group, a text menu and a scroll bar, and prints to
 * stdout what is done with them. AddMenuDemo creates the widgets and connects three of them to one
 * shared receiver, g_valueLog. The text menu reports on itself instead: its class overrides the
 * handlers of its base and logs around them. ReportMenuDemo finds the same widgets again by their
 * ids, so it has something to pass on only once AddMenuDemo has put the panel somewhere under the
 * given root.
 */
#include "menus.h"

#include <cstdio>
#include <string>

#include "xg/XGImageDB.h"
#include "xg/XGPanelWidget.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGRadioWidget.h"
#include "xg/XGScrollWidget.h"
#include "xg/XGTextMenuWidget.h"
#include "xg/XGTextWidget.h"
#include "xg/XGToggleWidget.h"

namespace {

// Apart from the ids of the demo's other widgets, which are looked up by id too.
constexpr std::uint32_t kPanelID = 40;
constexpr std::uint32_t kToggleID = 41;
constexpr std::uint32_t kRadioID = 42;
constexpr std::uint32_t kScrollID = 43;
constexpr std::uint32_t kMenuID = 44;
constexpr std::int32_t kMenuItems = 128; // plus the item with the sub-menu
// The plain items take the ids 0 to kMenuItems - 1 and the sub-menu counts up from here, so
// kMenuItems must not exceed 1000 or two items would share an id.
constexpr std::int32_t kSubMenuItemID = 1000;

const XGFontDesc kFont = XGMakeFontDesc("Verdana", kXGFontFamilySans, 0);
constexpr XGColor kInk{30, 30, 50, 255};
constexpr XGColor kPaper{244, 240, 226, 255};
constexpr XGColor kPanel{52, 58, 84, 255};
constexpr XGColor kWhite{255, 255, 255, 255};

// Flushes after each line, so that a program reading stdout through a pipe sees an event when it
// happens and not when the buffer fills.
void Log(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string RectText(const XGRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Logs the committed values of the toggle, the radio group and the scroll bar.
class ValueLog : public XGWidget::INotifyReceiver {
public:
    // One receiver serves several widgets, so the sender's id decides both whether a message
    // counts and which name is printed.
    void OnNotify(std::uint32_t code, XGWidget* sender, std::int32_t, std::uint32_t) override {
        const bool own = sender->GetID() == kToggleID || sender->GetID() == kRadioID ||
                         sender->GetID() == kScrollID;
        // The scroll bar is logged at each change of its value, the other two only on a commit;
        // their other codes are dropped.
        const std::uint32_t wanted =
            sender->GetID() == kScrollID ? kXGNotifyValueChanged : kXGNotifyCommitted;
        if (!own || code != wanted)
            return;
        const char* name = sender->GetID() == kToggleID  ? "toggle"
                           : sender->GetID() == kRadioID ? "radio-group"
                                                         : "scroll-bar";
        Log(std::string("notify name=") + name + " code=" + std::to_string(code) +
            " value=" + std::to_string(sender->GetValue()));
    }
};

// The widgets go on notifying this object after AddMenuDemo has returned, so it can't be a local
// variable there.
ValueLog g_valueLog;

// A text menu that says when its pop-up opens, scrolls and closes, and what it chose.
class DemoTextMenu : public XGTextMenuWidget {
public:
    DemoTextMenu(const XGRect& frame)
        : XGTextMenuWidget(kMenuID, frame, "", kFont, 13, kInk, kPaper, nullptr) {}

    void OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override {
        // The base handler can run code that destroys this menu, so the watch is asked before any
        // member is touched again.
        Watch self(this);
        const bool wasOpen = IsOpen();
        XGTextMenuWidget::OnMouseDown(point, button, modifiers);
        // Only the step from closed to open is logged; a press that finds the pop-up open prints
        // nothing here.
        if (self.IsAlive() && !wasOpen && IsOpen())
            LogOpen();
    }
    void OnKeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat) override {
        Watch self(this);
        const bool wasOpen = IsOpen();
        XGTextMenuWidget::OnKeyDown(key, modifiers, repeat);
        // Keys pressed while the pop-up is already open pass without a line, as wasOpen is then
        // true.
        if (self.IsAlive() && !wasOpen && IsOpen())
            LogOpen();
    }
    void SetValue(std::int32_t value, std::uint32_t notifyCode, bool redraw) override {
        // Read before the base class stores the new value; committing the value the menu already
        // has therefore logs nothing.
        const std::int32_t old = GetValue();
        Watch self(this);
        XGTextMenuWidget::SetValue(value, notifyCode, redraw);
        if (self.IsAlive() && notifyCode == kXGNotifyCommitted && GetValue() != old)
            Log("notify name=text-menu code=3 value=" + std::to_string(GetValue()) +
                " text=" + (GetText() ? GetText() : ""));
    }
    void OnNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument,
                  std::uint32_t userValue) override {
        XGPopupMenuWidget* popup = GetPopupMenu();
        // The line is printed before the base class gets the message, so it comes ahead of any
        // line that the base's handling causes, such as one from SetValue.
        if (sender == popup && code == kXGNotifyMenuClosedNoChoice)
            Log("menu-closed name=text-menu chosen=none");
        else if (sender == popup && code == kXGNotifyStepped)
            Log("menu-closed name=text-menu chosen=" + std::to_string(popup->GetChosenID()));
        else if (sender == popup->GetScrollBar() && code == kXGNotifyValueChanged)
            Log("menu-scrolled name=text-menu first=" + std::to_string(popup->GetFirstVisible()));
        XGTextMenuWidget::OnNotify(code, sender, argument, userValue);
    }

private:
    void LogOpen() {
        const XGPopupMenuWidget* popup = GetPopupMenu();
        Log("menu-open name=text-menu client=" + RectText(popup->GetScreenFrame()) +
            " item-height=" + std::to_string(popup->GetItemHeight()) +
            " rows=" + std::to_string(popup->GetVisibleRows()) +
            " first=" + std::to_string(popup->GetFirstVisible()) +
            " items=" + std::to_string(popup->GetItemCount()));
    }
};

void AddLabel(XGWidget* panel, const XGRect& frame, const char* text) {
    auto* label = new XGTextWidget(0, frame, text, kFont, 12, kWhite, XGColor{}, nullptr);
    label->SetAlignment(kXGAlignMiddle, false);
    // The label takes no mouse events itself, so clicks on it go to what lies beneath.
    label->SetFlags(kXGFlagMouseTransparent, true);
    panel->AddChild(label, false);
}

void FillMenu(XGPopupMenuWidget* popup) {
    // Added first, this item has index 0, which shifts the others by one: "Controller 000" has id
    // 0 but index 1. The sub-menu flag is what makes more->subMenu usable in the loop below.
    XGMenuItem* more = popup->AddItem("More choices", -1, kSubMenuItemID, 0, kXGMenuItemSubMenu, 0);
    for (std::int32_t i = 1; i <= 3; ++i)
        more->subMenu->AddItem(("Sub-choice " + std::to_string(i)).c_str(), -1, kSubMenuItemID + i,
                               0, 0, 0);
    char text[32];
    for (std::int32_t i = 0; i < kMenuItems; ++i) {
        std::snprintf(text, sizeof text, "Controller %03d", static_cast<int>(i));
        // The id equals the loop counter, and every sixteenth item is disabled: 15, 31 and so on
        // up to 127, eight in all.
        popup->AddItem(text, -1, i, 0, i % 16 == 15 ? kXGMenuItemDisabled : 0, 0);
    }
    popup->SetColors(kInk, kPaper);
    popup->SetHighlightColors(kWhite, XGColor{40, 90, 180, 255});
}

} // namespace

void AddMenuDemo(XGWidget* parent, const XGPoint& topLeft) {
    // Only the panel is placed by topLeft; the frames of its children below are relative to the
    // panel and stay the same wherever it goes.
    auto* panel = new XGPanelWidget(
        kPanelID, XGRect{topLeft.x, topLeft.y, topLeft.x + 260, topLeft.y + 380}, kPanel, nullptr);
    parent->AddChild(panel, false);
    XGImageDB& images = XGImageDB::Get();

    AddLabel(panel, {16, 12, 120, 32}, "Toggle");
    auto* toggle =
        new XGToggleWidget(kToggleID, {16, 36, 56, 56}, images.GetImage(XGFourCC("TOGL")));
    toggle->SetReceiver(&g_valueLog, 0);
    panel->AddChild(toggle, false);

    AddLabel(panel, {80, 12, 200, 32}, "Radio group");
    auto* radio = new XGRadioWidget(kRadioID, {80, 36, 160, 56}, XGColor{}, nullptr);
    for (std::int32_t i = 0; i < 3; ++i)
        radio->AddButton({i * 26, 0}, images.GetImage(XGFourCC("RADI")), false);
    // The first value is set before the receiver, so building the panel doesn't log a choice that
    // nobody made.
    radio->SetValue(0, 0, false);
    radio->SetReceiver(&g_valueLog, 0);
    panel->AddChild(radio, false);

    AddLabel(panel, {16, 70, 200, 90}, "Text menu (129 items)");
    auto* menu = new DemoTextMenu({16, 94, 216, 114});
    menu->SetTextOffset(6, 0, false);
    menu->SetAlignment(kXGAlignMiddle, false);
    FillMenu(menu->GetPopupMenu());
    // Must follow FillMenu, since the value is the id of an item: 0 selects "Controller 000", not
    // the sub-menu item above it. The code 0 keeps SetValue from logging it.
    menu->SetValue(0, 0, false);
    panel->AddChild(menu, false);

    AddLabel(panel, {16, 130, 200, 150}, "Scroll bar");
    auto* scroll = new XGScrollWidget(kScrollID, {16, 154, 216, 170}, kPaper, kInk);
    scroll->SetScrollRange(10, 50, 1, 10);
    scroll->SetReceiver(&g_valueLog, 0);
    panel->AddChild(scroll, false);
}

void ReportMenuDemo(XGWidget* root, const std::function<void(XGWidget*, const char*)>& logWidget) {
    const std::pair<std::uint32_t, const char*> widgets[] = {
        {kToggleID, "toggle"},
        {kRadioID, "radio-group"},
        {kScrollID, "scroll-bar"},
        {kMenuID, "text-menu"},
    };
    for (const auto& [id, kind] : widgets) {
        // A widget that isn't under root is skipped without a message.
        if (XGWidget* widget = root->FindChildByID(id, true))
            logWidget(widget, kind);
    }
}
