#pragma once
// XGPopupMenuWidget: a list of items that opens in the root's modal layer. It places itself
// beside a point (flipping to the other side when it would leave the window or show too few
// items), scrolls with a scroll bar and whole items when the list is taller than the window,
// highlights the item under the pointer or the one chosen with the keys (a hover change repaints
// only the two items involved), opens sub-menus, and ends the modal state when an item is chosen
// or the menu is dismissed. Closing sends kXGNotifyStepped after a choice, else
// kXGNotifyMenuClosedNoChoice. Digits and letters typed into the open menu highlight the item
// they pick (XGTypeAhead); Return chooses it.
#include <cstdint>
#include <memory>
#include <vector>

#include "xg/XGMenuItem.h"
#include "xg/XGPanelWidget.h"
#include "xg/XGTextStyle.h"
#include "xg/XGTypeAhead.h"

class XGModalLayer;
class XGScrollWidget;
class XGTextMenuWidget;

// Open directions: where the menu lies relative to the point.
constexpr std::int32_t kXGPopupBelowRight = 0;
constexpr std::int32_t kXGPopupAboveRight = 1;
constexpr std::int32_t kXGPopupBelowLeft = 2;
constexpr std::int32_t kXGPopupAboveLeft = 3;

class XGPopupMenuWidget : public XGPanelWidget {
public:
    static constexpr std::uint32_t kScrollBarID = XGFourCC("scrl");
    static constexpr std::int32_t kScrollBarWidth = 16;
    // Items per wheel notch and per scroll-button step.
    static constexpr std::int32_t kScrollLineStep = 3;

    // Hidden, focusable, takes the wheel; maximumHeight <= 0 is no limit. Item texts are drawn
    // middle-aligned, 2 pixels in. Lines in textColour; the highlight inverts the colours.
    XGPopupMenuWidget(std::uint32_t id, std::int32_t width, std::int32_t maximumHeight,
                      std::int32_t itemHeight, const XGFontDesc& font, std::uint32_t pixelSize,
                      XGColor textColour, XGColor background);
    ~XGPopupMenuWidget() override;

    void Draw(XGDrawContext& context) override;
    void OnMouseDown(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override;
    void OnMouseUp(bool inside, const XGPoint& point, std::int32_t button,
                   std::uint8_t modifiers) override;
    void OnMouseMove(const XGPoint& point, std::uint8_t modifiers) override;
    void OnMouseDrag(bool inside, const XGPoint& pressPoint, const XGPoint& point,
                     std::uint8_t modifiers) override;
    void OnMouseWheel(const XGPoint& point, std::int32_t steps, std::uint8_t modifiers) override;
    void OnKeyDown(std::uint32_t key, std::uint8_t modifiers, bool repeat) override;
    void OnText(const char* text, std::int32_t length) override;
    void OnTick(std::uint32_t elapsedMs) override;
    void OnChildNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument) override;
    // Closes the menu and reports how it ended: 6 after a choice, else 100.
    void OnModalDismiss() override;

    // ---- Items (refused while open) ------------------------------------------------------------
    // position < 0 or >= count appends. Flag kXGMenuItemSubMenu makes a sub-menu with this
    // menu's settings. Null while open.
    XGMenuItem* AddItem(const char* text, std::int32_t position, std::int32_t id,
                        std::int32_t secondValue, std::uint32_t flags, std::uint32_t userValue);
    bool ClearItems();
    // The first item with that id; when recursive, a sub-menu is searched right after its item.
    // Null when none or while open.
    XGMenuItem* FindItem(std::int32_t id, bool recursive) const;
    std::int32_t GetItemCount() const { return static_cast<std::int32_t>(m_items.size()); }
    XGMenuItem* GetItemAt(std::int32_t index) const;
    std::int32_t IndexOfItem(const XGMenuItem* item) const;

    // ---- Settings ------------------------------------------------------------------------------
    // Fewest items shown before the menu flips to the other vertical side; refused while open.
    bool SetMinimumVisible(std::int32_t count);
    std::int32_t GetMinimumVisible() const { return m_minimumVisible; }
    // Frame and separators, and the background (always opaque).
    void SetColors(XGColor lineColour, XGColor background);
    void SetHighlightColors(XGColor textColour, XGColor highlightColour);
    // These four apply to the sub-menus too.
    void SetTextColor(XGColor colour);
    void SetFont(const XGFontDesc& font, std::uint32_t pixelSize);
    XGColor GetLineColor() const { return m_lineColour; }
    XGColor GetHighlightTextColor() const { return m_highlightTextColour; }
    XGColor GetHighlightColor() const { return m_highlightColour; }
    XGColor GetTextColor() const { return m_textColour; }
    void SetMenuWidth(std::int32_t width) { m_width = width; }
    std::int32_t GetMenuWidth() const { return m_width; }
    std::int32_t GetItemHeight() const { return m_itemHeight; }
    std::int32_t GetMaximumHeight() const { return m_maximumHeight; }

    // ---- Opening and closing -------------------------------------------------------------------
    // The layer the menu opens in (given by whoever began the modal state); sub-menus use their
    // parent's.
    void SetModalLayer(XGModalLayer* layer) { m_modalLayer = layer; }
    XGModalLayer* GetModalLayer() const { return m_modalLayer; }
    // point in window coordinates; direction kXGPopup*. A menu that would leave the window
    // sideways opens at (x + xOffsetForFlip, y) on the other side when flipHorizontally; one that
    // shows fewer than the minimum items opens on the other vertical side when flipVertically.
    // It never lies partly outside the window.
    void Open(const XGPoint& point, std::int32_t direction, bool flipHorizontally,
              std::int32_t xOffsetForFlip, bool flipVertically);
    // Closes this menu (and its open sub-menu) and repaints where it was; a sub-menu gives the
    // keyboard focus back to its parent menu.
    void Close();
    bool IsOpen() const { return m_open; }
    // What Return on that item of the open menu does: it is chosen, or its sub-menu opens. False
    // when the menu is closed or the item is disabled.
    bool ChooseItemAt(std::int32_t index);
    // The widget the menu belongs to (a text menu), for assistive technologies; null for none.
    void SetOwner(XGWidget* owner) { m_owner = owner; }
    XGWidget* GetOwner() const { return m_owner; }

    // ---- State ---------------------------------------------------------------------------------
    std::int32_t GetHoverIndex() const { return m_hover; }
    // Index of the first item shown (0 without a scroll bar).
    std::int32_t GetFirstVisible() const;
    // Whole items the open menu shows.
    std::int32_t GetVisibleRows() const;
    // The id of the last item chosen in this menu tree (kept in the top menu), -1 before.
    std::int32_t GetChosenID() const { return m_chosenID; }
    XGScrollWidget* GetScrollBar() const { return m_scroll; }
    XGPopupMenuWidget* GetParentMenu() const { return m_parentMenu; }
    XGPopupMenuWidget* GetOpenSubMenu() const { return m_openSubMenu; }
    // The item's rectangle in this menu's coordinates (its row may be scrolled out of view).
    XGRect GetItemRect(std::int32_t index) const;
    // The index of the item shown at point (local), or -1.
    std::int32_t ItemIndexAt(const XGPoint& point) const;

private:
    friend class XGTextMenuWidget;

    // Lookups that work while open too, for the owner's bookkeeping.
    XGMenuItem* LookUp(std::int32_t id, bool recursive) const;
    template <class Apply> void ForEachSubMenu(const Apply& apply);
    XGPopupMenuWidget* TopMenu();
    XGRect WindowBounds() const;
    std::int32_t ItemAreaWidth() const;
    void ComputeItemFlags();
    void AddScrollBar(std::int32_t visible);
    void RemoveScrollBar();
    void CloseMenu(bool repaint, bool refocusParent);
    void CloseSubMenu(bool repaint);
    void OpenSubMenu(std::int32_t index);
    void HoverAt(const XGPoint& point);
    void SetHover(std::int32_t index);
    void MoveHoverTo(std::int32_t index);
    std::int32_t FindEnabled(std::int32_t from, std::int32_t step) const;
    void ScrollTo(std::int32_t first);
    void RedrawItem(std::int32_t index);
    void RedrawItems();
    void DrawItem(XGDrawContext& context, std::int32_t index);
    void Choose(const XGMenuItem& item);
    void Dismiss();

    std::vector<std::unique_ptr<XGMenuItem>> m_items;
    bool m_open = false;
    std::int32_t m_width;
    std::int32_t m_maximumHeight;
    std::int32_t m_itemHeight;
    std::int32_t m_minimumVisible = 1;
    XGColor m_lineColour;
    XGColor m_highlightTextColour;
    XGColor m_highlightColour;
    XGColor m_textColour;
    XGTextStyle m_style;
    XGModalLayer* m_modalLayer = nullptr;
    XGPopupMenuWidget* m_parentMenu = nullptr;
    XGPopupMenuWidget* m_openSubMenu = nullptr;
    XGScrollWidget* m_scroll = nullptr; // a child while shown
    bool m_hasSubMenus = false;
    bool m_hasMarkedItems = false;
    std::int32_t m_hover = -1;
    std::int32_t m_previousHover = -1;
    std::int32_t m_onlyItem = -1; // a redraw of one item's row draws that item alone
    std::int32_t m_chosenID = -1;
    bool m_closedByChoice = false;
    std::int32_t m_revealOnOpen = -1; // an item the next opening scrolls into view
    XGWidget* m_owner = nullptr;
    XGTypeAhead m_typeAhead;
};
