// Menus through the test window port: where a pop-up opens (flips, whole items and a scroll bar
// when it is taller than the window, never partly outside), hover with its two-item repaint,
// choosing and dismissing with kXGNotifyStepped and kXGNotifyMenuClosedNoChoice, keys in the
// pop-up and on the closed text menu, the wheel, sub-menus, and the pop-up's item bookkeeping.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "XGWidgetProbe.h"
#include "xg/XGModalLayer.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGRootWidget.h"
#include "xg/XGScrollButton.h"
#include "xg/XGScrollThumb.h"
#include "xg/XGScrollWidget.h"
#include "xg/XGTextMenuWidget.h"
#include "xg/XGTypeAhead.h"
#include "xg/XGWindowPortTest.h"

namespace {

const XGFontDesc kFont = XGMakeFontDesc("Verdana", kXGFontFamilySans, 0);
constexpr XGColor kText{20, 20, 60, 255};
constexpr XGColor kPaper{250, 250, 240, 255};
constexpr XGColor kHighlight{200, 60, 0, 255};
constexpr XGColor kHighlightText{255, 255, 255, 255};
constexpr std::int32_t kItemHeight = 19; // 12 px font: 12 * 3 / 2 + 1

// The tests send input through the port and read back frames, focus, notifications and recorded
// drawing. AddMenu gives a closed text menu that opens its own pop-up, for tests of the whole path
// from click to committed value. OpenPopup gives a pop-up without a text menu, for tests of
// placement and of the codes the pop-up itself sends.
class XGMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = port.GetRootWidget();
        port.ShowRoot();
        root->SetReceiver(&rootNotes, 0);
    }

    // A 100-pixel-wide text menu at (x, y) with items "item 0".. whose ids are 100 + index.
    XGTextMenuWidget* AddMenu(std::int32_t x, std::int32_t y, std::int32_t items) {
        // The raw pointer is handed to the root by AddChild and is not deleted in this class.
        auto* menu =
            new XGTextMenuWidget(5, {x, y, x + 100, y + 16}, "", kFont, 12, kText, kPaper, nullptr);
        root->AddChild(menu, false);
        // Position -1 appends, so index and id stay in step: the item at index 3 has id 103. Tests
        // rely on this when they compare a hover index with a menu value.
        for (std::int32_t i = 0; i < items; ++i)
            menu->GetPopupMenu()->AddItem(("item " + std::to_string(i)).c_str(), -1, 100 + i, 0, 0,
                                          0);
        menu->GetPopupMenu()->SetHighlightColors(kHighlightText, kHighlight);
        // Item 0 starts selected and marked. This form of the call adds no commit to rootNotes, so
        // tests can count kXGNotifyCommitted from zero.
        menu->SetValue(100, 0, false);
        return menu;
    }

    // A bare pop-up opened in the modal layer, for placement.
    XGPopupMenuWidget* OpenPopup(std::int32_t items, const XGPoint& at, std::int32_t direction,
                                 bool flipH, std::int32_t xOffset, bool flipV,
                                 std::int32_t width = 100) {
        // The fixture owns the pop-up, not the modal layer, so a test may still inspect it after
        // it has closed. Assigning destroys the pop-up of the previous call, and for that reason a
        // loop must close each one before it opens the next.
        popup =
            std::make_unique<XGPopupMenuWidget>(9, width, 0, kItemHeight, kFont, 12, kText, kPaper);
        // Fewer than three rows in the chosen direction make a longer pop-up flip, if flipV allows
        // it. This and the items have to be set before Open, because an open pop-up refuses both.
        popup->SetMinimumVisible(3);
        popup->SetReceiver(&popupNotes, 0);
        for (std::int32_t i = 0; i < items; ++i)
            popup->AddItem("x", -1, i, 0, 0, 0);
        popup->SetModalLayer(root->BeginModal());
        popup->Open(at, direction, flipH, xOffset, flipV);
        return popup.get();
    }

    // Centre of item index of an open pop-up, in window coordinates.
    static XGPoint ItemPoint(const XGPopupMenuWidget* menu, std::int32_t index) {
        // GetItemRect is relative to the pop-up, while the port takes window coordinates, hence
        // the offset. For a pop-up with its top at 46, row 3 starts at 46 + 3 * 19 = 103. The
        // pop-up must already be open, or its origin is not yet the one the pointer will meet.
        const XGRect r = XGOffsetRect(menu->GetItemRect(index), menu->GetAbsoluteOrigin());
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // Receivers outlive the port: closing the window still notifies them.
    XGNotifyLog rootNotes;
    XGNotifyLog popupNotes;
    // Expected frames and row counts are worked out against this size. A pop-up that starts at y =
    // 46, for example, has room for (300 - 46) / 19 = 13 whole rows. Changing the size means
    // recomputing them.
    XGWindowPortTest port{400, 300};
    XGRootWidget* root = nullptr;
    // Declared last and so destroyed first, while the port and its root still exist.
    std::unique_ptr<XGPopupMenuWidget> popup;
};

} // namespace

// ---- Placement ---------------------------------------------------------------------------------

TEST_F(XGMenuTest, PlacementFlipsScrollsAndStaysInsideTheWindow) {
    // One opening and the frame it must give. Right and bottom are exclusive: 5 items at y = 20
    // end at 20 + 5 * 19 = 115. In these cases direction 0 opens to the right and down from the
    // point, 2 goes left and down, and 3 goes left and up.
    struct Case {
        const char* name;
        std::int32_t items;
        XGPoint at;
        std::int32_t direction;
        // With x = 350 and a width of 100 the pop-up would end at 450, past the window's 400.
        // Flipping puts it at 250 to 350, on the other side of the point; without the flip it
        // slides to 300 to 400.
        bool flipH;
        // Moves the point a flipped pop-up ends at: 350 with an offset of -40 gives a right edge
        // of 310, so the frame runs from 210 to 310.
        std::int32_t xOffset;
        // At y = 257 only (300 - 257) / 19 = 2 rows fit below. Five items then open upwards, from
        // 162 to 257, since 2 is under the minimum of 3. Two items stay below because nothing is
        // cut off. At y = 150 seven rows fit, which meets the minimum, so 40 items stay below and
        // scroll.
        bool flipV;
        std::int32_t width;
        XGRect frame;
        bool scrolls;
    };
    // clang-format off
    const Case cases[] = {
        {"fits below", 5, {10, 20}, 0, true, 0, true, 100, {10, 20, 110, 115}, false},
        {"30 items in 300 px: 14 whole items and a scroll bar",
         30, {10, 20}, 0, true, 0, true, 100, {10, 20, 110, 20 + 14 * 19}, true},
        {"2 fit below, minimum 3: opens upwards",
         5, {10, 257}, 0, true, 0, true, 100, {10, 257 - 95, 110, 257}, false},
        {"2 items, both fit: no flip",
         2, {10, 257}, 0, true, 0, true, 100, {10, 257, 110, 295}, false},
        {"no vertical flip: 2 whole items and a scroll bar",
         5, {10, 257}, 0, true, 0, false, 100, {10, 257, 110, 295}, true},
        {"right edge: opens to the left",
         5, {350, 20}, 0, true, 0, true, 100, {250, 20, 350, 115}, false},
        {"right edge with an offset",
         5, {350, 20}, 0, true, -40, true, 100, {210, 20, 310, 115}, false},
        {"left edge going left: opens to the right",
         3, {50, 20}, 2, true, 0, true, 100, {50, 20, 150, 77}, false},
        {"no horizontal flip: slid into the window",
         5, {350, 20}, 0, false, 0, true, 100, {300, 20, 400, 115}, false},
        {"wider than the window: narrowed to it",
         2, {10, 20}, 0, true, 0, true, 500, {0, 20, 400, 58}, false},
        {"above-left", 2, {200, 100}, 3, true, 0, true, 100, {100, 62, 200, 100}, false},
        {"below the window, no flip: one item slid in",
         5, {10, 400}, 0, true, 0, false, 100, {10, 300 - 19, 110, 300}, true},
        {"taller than the window both ways: scrolls",
         40, {10, 150}, 0, true, 0, true, 100, {10, 150, 110, 150 + 7 * 19}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XGPopupMenuWidget* menu =
            OpenPopup(c.items, c.at, c.direction, c.flipH, c.xOffset, c.flipV, c.width);
        EXPECT_EQ(menu->GetFrame(), c.frame);
        EXPECT_EQ(XGRectHeight(menu->GetFrame()) % kItemHeight, 0) << "whole items only";
        // An assertion that stops the test, because the checks below dereference the scroll bar.
        ASSERT_EQ(menu->GetScrollBar() != nullptr, c.scrolls);
        if (c.scrolls) {
            // The maximum is the highest first row that still fills the pop-up: 30 items with 14
            // rows showing give 30 - 14 = 16.
            const std::int32_t rows = XGRectHeight(c.frame) / kItemHeight;
            // The bar's frame is relative to the pop-up: 16 pixels wide at the right edge and as
            // high as the pop-up. For 14 rows that is {84, 0, 100, 266}.
            EXPECT_EQ(menu->GetScrollBar()->GetFrame(),
                      (XGRect{XGRectWidth(c.frame) - 16, 0, XGRectWidth(c.frame),
                              XGRectHeight(c.frame)}));
            EXPECT_EQ(menu->GetScrollBar()->GetMaximum(), c.items - rows);
            EXPECT_EQ(menu->GetScrollBar()->GetID(), XGFourCC("scrl"));
        }
        EXPECT_TRUE(menu->IsVisible());
        EXPECT_TRUE(menu->HasFocus());
        // Ending the modal state closes the pop-up from outside. It is detached from its parent
        // and loses its scroll bar but is not deleted, so the checks below can still read it, and
        // the next case can replace it.
        root->EndModal();
        EXPECT_FALSE(menu->IsOpen());
        EXPECT_EQ(menu->GetParent(), nullptr);
        EXPECT_EQ(menu->GetScrollBar(), nullptr);
    }
}

TEST_F(XGMenuTest, ALongPopupDrawsOnlyWholeVisibleItemsBesideItsScrollBar) {
    XGPopupMenuWidget* menu = OpenPopup(30, {10, 20}, 0, true, 0, true);
    // Drops what opening the pop-up drew, so that the counts below cover a single Redraw.
    port.ClearDrawing();
    menu->Redraw();
    std::int32_t texts = 0;
    for (const XGDrawOp& op : port.GetRecording().GetOps(XGDrawOp::Kind::DrawText)) {
        ++texts;
        EXPECT_LT(op.AbsolutePoint().x, 10 + 100 - 16) << "left of the scroll bar";
    }
    EXPECT_EQ(texts, 15) << "14 rows and the one cut at the bottom edge";
    const auto frames = port.GetRecording().GetOps(XGDrawOp::Kind::FrameRect);
    ASSERT_FALSE(frames.empty());
    // The item area is 100 - 16 = 84 wide and 14 * 19 = 266 high. The recorded right and bottom
    // are one less than that, 83 and 265.
    EXPECT_EQ(frames[0].rect, (XGRect{0, 0, 83, 14 * 19 - 1})) << "around the item area";

    port.MouseMove({40, 20 + 14 * 19}); // the pop-up's bottom edge: hit, but no row of its own
    EXPECT_EQ(menu->GetHoverIndex(), -1) << "item 14 is scrolled out of view";
    // One pixel higher is 265 below the pop-up's top, and 265 / 19 = 13, the last whole row.
    port.MouseMove({40, 20 + 14 * 19 - 1});
    EXPECT_EQ(menu->GetHoverIndex(), 13);
}

// ---- Opening from the text menu, choosing, dismissing ------------------------------------------

TEST_F(XGMenuTest, AClickOpensThePopupUnderTheMenuInTheModalLayer) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 5);
    XGPopupMenuWidget* items = menu->GetPopupMenu();
    // The menu covers y 30 to 46, so this point is on it. The pop-up opens at its bottom edge, y =
    // 46, and therefore the pointer is over no item yet and the hover index stays -1.
    port.Click({40, 38});
    EXPECT_TRUE(menu->IsOpen());
    EXPECT_TRUE(items->IsOpen());
    EXPECT_TRUE(root->IsModalActive());
    EXPECT_EQ(items->GetParent(), root->GetModalLayer());
    EXPECT_EQ(items->GetFrame(), (XGRect{20, 46, 120, 46 + 5 * 19}));
    EXPECT_EQ(root->GetFocusWidget(), items);
    EXPECT_EQ(items->GetHoverIndex(), -1);
    EXPECT_FALSE(root->HasTickWidgets()) << "an open pop-up asks for no ticks";
    EXPECT_TRUE(items->FindItem(100, false) == nullptr) << "no lookups while open";

    // The pop-up covers 20 to 120 by 46 to 141, so this press misses it and reaches the modal
    // layer behind it, which dismisses the menu. The press alone is enough; no release is sent.
    port.MouseDown({300, 250}); // outside: the modal layer
    EXPECT_FALSE(root->IsModalActive());
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(root->GetFocusWidget(), menu);
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 0u);
}

// Follows one choice through both widgets, then repeats it. The second round must close the menu
// like the first but stay silent, because the value does not change.
TEST_F(XGMenuTest, ChoosingAnotherItemCommitsOnceAndReChoosingTheSelectedSendsNothing) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 5);
    XGPopupMenuWidget* items = menu->GetPopupMenu();
    port.Click({40, 38});
    port.MouseMove(ItemPoint(items, 3));
    port.Click(ItemPoint(items, 3));
    EXPECT_FALSE(root->IsModalActive());
    // Two numberings meet in this test: the text menu's value is the item's id, 103, while the
    // pop-up's value is the item's index, 3.
    EXPECT_EQ(menu->GetValue(), 103);
    EXPECT_STREQ(menu->GetText(), "item 3");
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 1u);
    EXPECT_EQ(items->GetChosenID(), 103);
    EXPECT_TRUE(items->GetItemAt(3)->HasFlags(kXGMenuItemMarked));
    EXPECT_FALSE(items->GetItemAt(0)->HasFlags(kXGMenuItemMarked)) << "the mark moved";
    EXPECT_EQ(items->GetValue(), 3) << "the pop-up's value follows";
    EXPECT_EQ(root->GetFocusWidget(), menu);

    // Forgets the first round, so that the zero counts below speak for the second one alone.
    rootNotes.entries.clear();
    port.Click({40, 38});
    port.MouseMove(ItemPoint(items, 3));
    port.Click(ItemPoint(items, 3));
    EXPECT_FALSE(items->IsOpen()) << "the menu closes";
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 0u) << "but reports no change";
    EXPECT_EQ(rootNotes.Count(kXGNotifyValueChanged), 0u);
}

// Each way of closing must send exactly one of the two codes to the pop-up's receiver. A missing
// notification would leave the receiver unaware of the closing, and a second one would make it act
// twice.
TEST_F(XGMenuTest, ThePopupReportsChoiceWith6AndDismissalWith100OncePerClosing) {
    struct Case {
        const char* name;
        // Closes the open pop-up by the route under test. The pop-up is passed in because each
        // case gets a new one.
        std::function<void(XGPopupMenuWidget*)> close;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"Escape", [&](XGPopupMenuWidget*) { port.KeyDown(kXGKeyEscape); },
         kXGNotifyMenuClosedNoChoice},
        {"press outside",
         [&](XGPopupMenuWidget*) {
             port.MouseDown({390, 290});
         },
         kXGNotifyMenuClosedNoChoice},
        {"window deactivated", [&](XGPopupMenuWidget*) { root->EndModal(); },
         kXGNotifyMenuClosedNoChoice},
        {"Return on an item",
         [&](XGPopupMenuWidget*) {
             port.KeyDown(kXGKeyDown);
             port.KeyDown(kXGKeyReturn);
         },
         kXGNotifyStepped},
        {"click on an item",
         [&](XGPopupMenuWidget* menu) {
             port.MouseMove(ItemPoint(menu, 1));
             port.Click(ItemPoint(menu, 1));
         },
         kXGNotifyStepped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log lives as long as the fixture, so the previous case's entries have to go before
        // this one is counted.
        popupNotes.entries.clear();
        XGPopupMenuWidget* menu = OpenPopup(4, {10, 10}, 0, true, 0, true);
        // With an item highlighted, the dismissing cases also show that a highlight alone is not a
        // choice. The Return case presses Down once more and so lands on item 1, the same item the
        // click case picks.
        port.KeyDown(kXGKeyDown); // the highlight on item 0
        c.close(menu);
        EXPECT_FALSE(root->IsModalActive());
        EXPECT_EQ(popupNotes.Count(c.code), 1u);
        // The sum catches a closing that reports both a choice and a dismissal, which the count of
        // the expected code alone would miss.
        EXPECT_EQ(
            popupNotes.Count(kXGNotifyStepped) + popupNotes.Count(kXGNotifyMenuClosedNoChoice), 1u);
        // A dismissed pop-up has the chosen id -1. Both choosing cases end on item 1.
        EXPECT_EQ(menu->GetChosenID(), c.code == kXGNotifyStepped ? menu->GetItemAt(1)->id : -1);
    }
}

TEST_F(XGMenuTest, EscapeLeavesTheValueAndADisabledItemIgnoresReturnAndClicks) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 5);
    XGPopupMenuWidget* items = menu->GetPopupMenu();
    items->GetItemAt(2)->flags |= kXGMenuItemDisabled;
    port.Click({40, 38});
    // The highlight starts at -1, so three presses take it to 0, 1 and then the disabled item 2.
    port.KeyDown(kXGKeyDown);
    port.KeyDown(kXGKeyDown);
    port.KeyDown(kXGKeyDown);
    EXPECT_EQ(items->GetHoverIndex(), 2) << "keys do not skip disabled items";
    port.KeyDown(kXGKeyReturn);
    EXPECT_TRUE(items->IsOpen()) << "Return on a disabled item does nothing";

    // Puts the highlight on an enabled item first. The move onto item 2 then has something to
    // leave in place, and the click that follows has a wrong item it could choose by mistake.
    port.MouseMove(ItemPoint(items, 1));
    port.MouseMove(ItemPoint(items, 2));
    EXPECT_EQ(items->GetHoverIndex(), 1) << "the pointer cannot highlight it";
    port.Click(ItemPoint(items, 2));
    EXPECT_TRUE(items->IsOpen()) << "a click on it chooses nothing, not the highlight elsewhere";

    port.KeyDown(kXGKeyEscape);
    EXPECT_FALSE(items->IsOpen());
    EXPECT_EQ(menu->GetValue(), 100);
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 0u);
    EXPECT_EQ(root->GetFocusWidget(), menu);
}

TEST_F(XGMenuTest, PressDragReleaseChoosesButTheOpeningClickDoesNot) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 5);
    XGPopupMenuWidget* items = menu->GetPopupMenu();
    // The press itself opens the pop-up, and the button is still down while the pointer moves. The
    // release at (41, 39) is on the menu and above the pop-up's first row, so it chooses nothing
    // and the pop-up stays open.
    port.MouseDown({40, 38});
    port.MouseMove({41, 39}); // a twitch while clicking
    port.MouseUp({41, 39});
    EXPECT_TRUE(items->IsOpen());
    port.KeyDown(kXGKeyEscape);

    port.MouseDown({40, 38});
    // ItemPoint can be asked before the button is released because the pop-up is already open and
    // in place.
    port.MouseMove(ItemPoint(items, 2));
    EXPECT_EQ(items->GetHoverIndex(), 2) << "the held button drags the highlight";
    port.MouseUp(ItemPoint(items, 2));
    EXPECT_FALSE(items->IsOpen());
    EXPECT_EQ(menu->GetValue(), 102);
}

// ---- Hover and its repaint ---------------------------------------------------------------------

TEST_F(XGMenuTest, AHoverMoveRepaintsOnlyTheTwoItems) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 5);
    XGPopupMenuWidget* items = menu->GetPopupMenu();
    port.Click({40, 38});
    port.MouseMove(ItemPoint(items, 1));
    // Item 1 is highlighted by now, so what is recorded from here on is only the move from item 1
    // to item 2.
    port.ClearDrawing();
    port.MouseMove(ItemPoint(items, 2));
    const XGPoint origin = items->GetAbsoluteOrigin();
    // The item that loses the highlight is repainted first, then the one that gains it. The
    // comparison is exact, so any further rectangle, such as the whole pop-up, fails the test.
    EXPECT_EQ(port.GetPresentedRects(),
              (std::vector<XGRect>{XGOffsetRect(items->GetItemRect(1), origin),
                                   XGOffsetRect(items->GetItemRect(2), origin)}));
    const auto fills = port.GetRecording().GetOps(XGDrawOp::Kind::FillRect);
    ASSERT_EQ(fills.size(), 2u) << "no panel fill, no other item";
    // Row 1 spans y 65 to 84 and the pop-up x 20 to 120. The fill is inset by 1 at the left and
    // top and by 2 at the right and bottom: {21, 66, 118, 82}.
    EXPECT_EQ(fills[0].AbsoluteRect(), (XGRect{21, 46 + 19 + 1, 118, 46 + 38 - 2}));
    EXPECT_EQ(fills[0].colour, kPaper) << "the old highlight is cleared";
    EXPECT_EQ(fills[1].colour, kHighlight);
    const auto texts = port.GetRecording().GetOps(XGDrawOp::Kind::DrawText);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, "item 2");
    EXPECT_EQ(texts[1].colour, kHighlightText);
    EXPECT_EQ(texts[1].AbsolutePoint().x, 20 + 12 + 2) << "indented for the marks, offset 2";

    port.ClearDrawing();
    port.MouseMove({ItemPoint(items, 2).x + 3, ItemPoint(items, 2).y});
    EXPECT_TRUE(port.GetPresentedRects().empty()) << "same item: nothing repainted";
}

TEST_F(XGMenuTest, TheMarkedItemShowsItsArrow) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 3);
    menu->SetValue(101, 0, false);
    port.Click({40, 38});
    port.ClearDrawing();
    menu->GetPopupMenu()->Redraw();
    std::vector<XGPoint> arrows;
    // Polygon points are relative to the origin in force when they were drawn, so the first point
    // of each is moved to window coordinates. Comparing the whole list also proves that no other
    // item draws a mark.
    for (const XGDrawOp& op : port.GetRecording().GetOps(XGDrawOp::Kind::FillPolygon))
        arrows.push_back(XGOffsetPoint(op.points[0], op.origin));
    EXPECT_EQ(arrows, (std::vector<XGPoint>{{24, 46 + 19 + 5}}))
        << "one mark, at (4, 19 / 2 - 4) of row 1";
}

// ---- Keys --------------------------------------------------------------------------------------

TEST_F(XGMenuTest, KeysInAnOpenPopupMoveTheHighlightAndScrollItIntoView) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 30); // 13 rows below y = 46 in 300 px
    XGPopupMenuWidget* items = menu->GetPopupMenu();
    // With both ends disabled the two kinds of key can be told apart: Home and End stop at the
    // nearest enabled items, 1 and 28, while the arrow keys still reach 0 and 29.
    items->GetItemAt(0)->flags |= kXGMenuItemDisabled;
    items->GetItemAt(29)->flags |= kXGMenuItemDisabled;
    port.Click({40, 38});
    ASSERT_EQ(items->GetVisibleRows(), 13);
    struct Step {
        std::uint32_t key;
        std::int32_t hover, first;
    };
    // Scrolling goes only as far as needed. End on item 28 needs first row 28 - 12 = 16, and item
    // 29 needs 17. A page is one row less than the 13 visible: Page Up goes from 29 to 17, then to
    // 5, and Page Down returns to 17 without scrolling, because rows 5 to 17 are in view.
    const Step steps[] = {
        {kXGKeyUp, 0, 0},     {kXGKeyUp, 0, 0},        {kXGKeyDown, 1, 0},   {kXGKeyHome, 1, 0},
        {kXGKeyEnd, 28, 16},  {kXGKeyDown, 29, 17},    {kXGKeyDown, 29, 17}, {kXGKeyPageUp, 17, 17},
        {kXGKeyPageUp, 5, 5}, {kXGKeyPageDown, 17, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("key " + std::to_string(s.key));
        port.KeyDown(s.key);
        EXPECT_EQ(items->GetHoverIndex(), s.hover);
        EXPECT_EQ(items->GetFirstVisible(), s.first);
    }
    port.KeyDown(kXGKeyTab);
    port.KeyDown(kXGKeyTab, kXGModShift);
    EXPECT_EQ(root->GetFocusWidget(), items) << "Tab does not leave an open pop-up";
}

// On the closed menu a key changes the value itself, so unlike in the open pop-up it has to pass
// over disabled items. The keys in the table, the page keys included, move by one enabled item.
TEST_F(XGMenuTest, KeysOnTheClosedMenuStepThroughTheItems) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 4);
    menu->GetPopupMenu()->GetItemAt(2)->flags |= kXGMenuItemDisabled;
    menu->SetFocus(true, false);
    struct Step {
        std::uint32_t key;
        std::int32_t value;
        // The running total of commits, not the number for this step. It stays the same where the
        // menu is already at its end and the key changes nothing.
        std::size_t commits;
    };
    // Id 102 is disabled, so Down goes from 101 to 103 and Minus from 103 back to 101. The first
    // Up and the Equals key meet the ends of the list and commit nothing.
    const Step steps[] = {
        {kXGKeyUp, 100, 0},     {kXGKeyDown, 101, 1},  {kXGKeyDown, 103, 2},
        {kXGKeyEquals, 103, 2}, {kXGKeyMinus, 101, 3}, {kXGKeyPageDown, 103, 4},
        {kXGKeyLeft, 101, 5},   {kXGKeyRight, 103, 6}, {kXGKeyPageUp, 101, 7},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("key " + std::to_string(s.key));
        port.KeyDown(s.key);
        EXPECT_EQ(menu->GetValue(), s.value);
        EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), s.commits);
    }
    EXPECT_STREQ(menu->GetText(), "item 1");
    port.KeyDown(kXGKeySpace);
    EXPECT_TRUE(menu->IsOpen()) << "Space opens it";
}

// ---- Wheel and scroll bar ----------------------------------------------------------------------

TEST_F(XGMenuTest, TheWheelScrollsALongPopupAndTheHighlightFollowsThePointer) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 30);
    XGPopupMenuWidget* items = menu->GetPopupMenu();
    port.Click({40, 38});
    // Kept as a fixed window point: the pointer rests while the items move under it. Asking
    // ItemPoint again after scrolling would not test that.
    const XGPoint over = ItemPoint(items, 2);
    port.MouseMove(over);
    port.ClearDrawing();
    port.Wheel(over, -2);
    EXPECT_EQ(items->GetFirstVisible(), 6) << "two notches of three items";
    EXPECT_EQ(items->GetHoverIndex(), 8) << "the item now under the pointer";
    EXPECT_EQ(items->GetScrollBar()->GetThumb()->GetValue(), 6);
    const XGRect screen = items->GetScreenFrame();
    // The items without the 16 pixels of the scroll bar. Scrolling may present other rectangles
    // too, so the loop only looks for this one among them.
    const XGRect itemArea{screen.left, screen.top, screen.right - 16, screen.bottom};
    bool repaintedItems = false;
    for (const XGRect& r : port.GetPresentedRects())
        repaintedItems |= r == itemArea;
    EXPECT_TRUE(repaintedItems);
    // Far more than the list holds: the first row stops at 30 - 13 = 17. One notch back gives 17 -
    // 3 = 14, and the five notches further down would pass the top and stop at 0.
    port.Wheel(over, -100);
    EXPECT_EQ(items->GetFirstVisible(), 30 - 13);
    port.Wheel(over, 1);
    EXPECT_EQ(items->GetFirstVisible(), 14);

    port.Wheel({390, 290}, 5); // outside the pop-up: it still has the focus
    EXPECT_EQ(items->GetFirstVisible(), 0);
}

TEST_F(XGMenuTest, ALongMenuOpensWithTheSelectedItemInView) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 30); // 13 rows
    XGPopupMenuWidget* items = menu->GetPopupMenu();
    struct Case {
        std::int32_t selected, first;
    };
    // Rows 5 and 12 are among the first 13, so nothing scrolls. Row 13 is just out of view and is
    // brought to the middle: 13 - 13 / 2 = 7. Row 29 would give 23 in the same way, but the list
    // ends at 17.
    for (const Case& c : {Case{105, 0}, Case{112, 0}, Case{113, 7}, Case{129, 17}}) {
        SCOPED_TRACE(c.selected);
        menu->SetValue(c.selected, 0, false);
        port.Click({40, 38});
        EXPECT_EQ(items->GetFirstVisible(), c.first);
        EXPECT_EQ(items->GetScrollBar()->GetThumb()->GetValue(), c.first);
        port.KeyDown(kXGKeyEscape);
    }
}

TEST_F(XGMenuTest, UsingTheScrollBarKeepsTheKeysWithThePopup) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 30);
    XGPopupMenuWidget* items = menu->GetPopupMenu();
    port.Click({40, 38});
    const XGRect bar = items->GetScrollBar()->GetScreenFrame();
    // The bar is 16 wide, so 8 is its middle. The check after the drag only asks for some movement
    // and does not depend on the thumb's exact length.
    port.MouseDown({bar.left + 8, bar.top + 30}); // on the thumb
    port.MouseMove({bar.left + 8, bar.top + 80});
    port.MouseUp({bar.left + 8, bar.top + 80});
    EXPECT_GT(items->GetFirstVisible(), 0);
    // The drag must not take the focus to the scroll bar, or the Escape further down would not
    // reach the pop-up.
    EXPECT_EQ(root->GetFocusWidget(), items);
    port.MouseDown({bar.left + 8, bar.bottom - 4}); // the down button
    port.MouseUp({bar.left + 8, bar.bottom - 4});
    EXPECT_TRUE(items->IsOpen()) << "a scroll step is not a choice";
    port.KeyDown(kXGKeyEscape);
    EXPECT_FALSE(items->IsOpen());
    EXPECT_EQ(menu->GetValue(), 100);
}

// ---- Sub-menus ---------------------------------------------------------------------------------

TEST_F(XGMenuTest, SubMenusOpenOnHoverAndCloseWithTheirKeys) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 3);
    XGPopupMenuWidget* items = menu->GetPopupMenu();
    // The flag makes AddItem create the sub-menu together with the item. The item owns it, so the
    // plain pointer taken below is good only as long as the item exists. The new item has index 3
    // and id 200.
    XGMenuItem* more = items->AddItem("more", -1, 200, 0, kXGMenuItemSubMenu, 0);
    ASSERT_NE(more->subMenu, nullptr);
    XGPopupMenuWidget* sub = more->subMenu.get();
    sub->AddItem("deep a", -1, 201, 0, 0, 0);
    sub->AddItem("deep b", -1, 202, 0, 0, 0);
    port.Click({40, 38});

    port.MouseMove(ItemPoint(items, 3));
    ASSERT_TRUE(sub->IsOpen());
    EXPECT_EQ(items->GetOpenSubMenu(), sub);
    // The sub-menu's left edge is the parent's right edge, 120, and its top is that of the
    // parent's row 3: 46 + 57 = 103. Two items make it 38 high.
    EXPECT_EQ(sub->GetFrame(), (XGRect{120, 46 + 3 * 19, 220, 46 + 5 * 19})) << "right of it";
    EXPECT_EQ(root->GetFocusWidget(), sub);

    port.ClearDrawing();
    port.KeyDown(kXGKeyEscape);
    EXPECT_FALSE(sub->IsOpen());
    EXPECT_TRUE(items->IsOpen()) << "Escape in a sub-menu closes only it";
    EXPECT_EQ(root->GetFocusWidget(), items);
    bool repaintedWhereItWas = false;
    for (const XGRect& r : port.GetPresentedRects())
        repaintedWhereItWas |= r == (XGRect{120, 103, 220, 141});
    EXPECT_TRUE(repaintedWhereItWas) << "no picture of the sub-menu is left behind";

    port.KeyDown(kXGKeyDown); // hover 3 stays: Down from 3 is the last item
    EXPECT_EQ(items->GetHoverIndex(), 3);
    port.KeyDown(kXGKeyRight);
    EXPECT_TRUE(sub->IsOpen());
    port.KeyDown(kXGKeyLeft);
    EXPECT_FALSE(sub->IsOpen());
    port.KeyDown(kXGKeyReturn);
    EXPECT_TRUE(sub->IsOpen()) << "Return on an item with a sub-menu opens it";
    // Two presses reach the second item, "deep b". Return there closes both menus, and the choice
    // becomes the value of the text menu, which commits once just as for an item of its own.
    port.KeyDown(kXGKeyDown);
    port.KeyDown(kXGKeyDown);
    port.KeyDown(kXGKeyReturn);
    EXPECT_FALSE(root->IsModalActive());
    EXPECT_EQ(menu->GetValue(), 202);
    EXPECT_STREQ(menu->GetText(), "deep b");
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 1u);

    port.Click({40, 38});
    port.MouseMove(ItemPoint(items, 3));
    port.MouseMove(ItemPoint(items, 1));
    EXPECT_FALSE(sub->IsOpen()) << "hovering another item closes it";
    EXPECT_EQ(root->GetFocusWidget(), items) << "and the keys come back";
    port.KeyDown(kXGKeyEscape);
    EXPECT_FALSE(root->IsModalActive());
}

TEST_F(XGMenuTest, SubMenuAtTheRightEdgeOpensToTheLeftOfItsMenu) {
    XGTextMenuWidget* menu = AddMenu(250, 30, 1);
    XGMenuItem* more = menu->GetPopupMenu()->AddItem("more", -1, 200, 0, kXGMenuItemSubMenu, 0);
    more->subMenu->AddItem("deep", -1, 201, 0, 0, 0);
    port.Click({260, 38});
    port.MouseMove(ItemPoint(menu->GetPopupMenu(), 1));
    // On the right the sub-menu would span 350 to 450, past the window's 400. It goes to the left
    // of its parent's left edge instead, 150 to 250, beside row 1 at y = 46 + 19 = 65.
    EXPECT_EQ(more->subMenu->GetFrame(), (XGRect{150, 65, 250, 84}));
}

// ---- Bookkeeping -------------------------------------------------------------------------------

TEST_F(XGMenuTest, ItemsAreInsertedTruncatedAndFrozenWhileOpen) {
    XGPopupMenuWidget menu(1, 100, 0, 19, kFont, 12, kText, kPaper);
    // Position -1 appends, 0 puts the item in front, and a position past the end, such as 99,
    // appends as well. The order becomes a, b, c.
    menu.AddItem("b", -1, 2, 7, 0, 9);
    menu.AddItem("a", 0, 1, 0, 0, 0);
    menu.AddItem("c", 99, 3, 0, 0, 0);
    ASSERT_EQ(menu.GetItemCount(), 3);
    EXPECT_STREQ(menu.GetItemAt(0)->text, "a");
    EXPECT_STREQ(menu.GetItemAt(2)->text, "c");
    EXPECT_EQ(menu.FindItem(2, false)->secondValue, 7);
    EXPECT_EQ(menu.FindItem(2, false)->userValue, 9u);
    // The pop-up's range is that of its item indexes: 2 for three items, and -1 for no selection.
    EXPECT_EQ(menu.GetMaximum(), 2);
    EXPECT_EQ(menu.GetMinimum(), -1);

    // 254 bytes and a two-byte character make 256. A cut at byte 255 would leave half a character,
    // so the whole character is dropped and 254 bytes remain.
    std::string longText(254, 'x');
    longText += "\xC3\xA9"; // a two-byte character across the 255-byte limit
    EXPECT_EQ(std::string(menu.AddItem(longText.c_str(), -1, 4, 0, 0, 0)->text),
              std::string(254, 'x'));

    XGMenuItem* parent = menu.AddItem("sub", -1, 5, 0, kXGMenuItemSubMenu, 0);
    parent->subMenu->AddItem("deep", -1, 6, 0, 0, 0);
    // The colours are set after the sub-menu exists, so this checks that they are passed on to it.
    // The background is given with alpha 0 and must arrive as 255.
    menu.SetHighlightColors(kHighlightText, kHighlight);
    menu.SetColors(kHighlight, XGColor{1, 2, 3, 0});
    EXPECT_EQ(parent->subMenu->GetHighlightColor(), kHighlight) << "sub-menus follow";
    EXPECT_EQ(parent->subMenu->GetBackgroundColor(), (XGColor{1, 2, 3, 255})) << "opaque";
    // The second argument decides whether sub-menus are searched: id 6 exists only one level down.
    EXPECT_EQ(menu.FindItem(6, true)->id, 6);
    EXPECT_EQ(menu.FindItem(6, false), nullptr);

    // From here until EndModal the items are frozen: adding, clearing and changing the minimum are
    // refused, and a lookup finds nothing even for an id that is present.
    menu.SetModalLayer(root->BeginModal());
    menu.Open({0, 0}, 0, false, 0, false);
    EXPECT_EQ(menu.AddItem("late", -1, 9, 0, 0, 0), nullptr);
    EXPECT_FALSE(menu.ClearItems());
    EXPECT_FALSE(menu.SetMinimumVisible(1));
    EXPECT_EQ(menu.FindItem(1, false), nullptr);
    root->EndModal();
    EXPECT_TRUE(menu.ClearItems());
    EXPECT_EQ(menu.GetItemCount(), 0);
}

TEST_F(XGMenuTest, ValuesWithoutAnItemShowNoTextAndOpenMenusKeepTheirLookups) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 3);
    menu->SetValue(555, 0, false);
    EXPECT_STREQ(menu->GetText(), "");
    EXPECT_EQ(menu->GetPopupMenu()->GetValue(), -1);
    menu->SetValue(102, 0, false);
    port.Click({40, 38});
    // The pop-up's own FindItem gives nothing while it is open, yet the text and the mark still
    // have to follow a value set at that time.
    menu->SetValue(101, kXGNotifyValueChanged, true); // e.g. a settings dump arriving meanwhile
    EXPECT_STREQ(menu->GetText(), "item 1");
    EXPECT_TRUE(menu->GetPopupMenu()->GetItemAt(1)->HasFlags(kXGMenuItemMarked));
    // Closing comes first, because ClearItems does nothing on an open pop-up.
    port.KeyDown(kXGKeyEscape);

    // Refilled under the same value: the new text shows.
    menu->GetPopupMenu()->ClearItems();
    menu->GetPopupMenu()->AddItem("other", -1, 101, 0, 0, 0);
    port.ClearDrawing();
    // The value is still 101, so a shortcut for an unchanged value would leave the old text on
    // screen. The text has to be looked up again and the menu repainted.
    menu->SetValue(101, kXGNotifyValueChanged, true);
    EXPECT_STREQ(menu->GetText(), "other");
    EXPECT_FALSE(port.GetPresentedRects().empty());
}

TEST_F(XGMenuTest, DeletingAMenuWithItsPopupOpenEndsTheModalState) {
    XGTextMenuWidget* menu = AddMenu(20, 30, 3);
    port.Click({40, 38});
    // The modal state must end within this call, not when the menu is finally deleted. The menu
    // pointer is not used again after it.
    root->DeleteLater(menu);
    EXPECT_FALSE(root->IsModalActive());
    EXPECT_EQ(root->GetModalLayer()->GetChildCount(), 0);
    // The place where the menu was: neither the menu nor a left-over modal layer may take the
    // click or the focus.
    port.Click({40, 38});
    EXPECT_EQ(root->GetFocusWidget(), nullptr);
}

// ---- Typing ------------------------------------------------------------------------------------

namespace {

// Adds typed characters and a simulated clock to the menu fixture. A test types, then either lets
// the pause pass with ticks or ends the typing with a key or a change of focus, and checks when
// the choice is committed.
class XGMenuTypingTest : public XGMenuTest {
protected:
    // The characters one by one, as a real port delivers them: the key, then its character.
    void Type(const char* characters) {
        for (const char* c = characters; *c; ++c) {
            const char text[2] = {*c, '\0'};
            port.KeyDown(KeyOf(*c));
            port.Text(text);
            port.KeyUp(KeyOf(*c));
        }
    }
    // Upper and lower case give the same key, so 'R' and 'r' differ only in the text that follows.
    // Characters other than letters and digits become kXGKeyOther.
    static std::uint32_t KeyOf(char c) {
        if (c >= '0' && c <= '9')
            return kXGKey0 + static_cast<std::uint32_t>(c - '0');
        if (c >= 'a' && c <= 'z')
            return kXGKeyA + static_cast<std::uint32_t>(c - 'a');
        if (c >= 'A' && c <= 'Z')
            return kXGKeyA + static_cast<std::uint32_t>(c - 'A');
        return kXGKeyOther;
    }
    // Ticks 10 ms apart up to the first one more than the pause after the first tick: the
    // moment the typing counts as finished.
    void LetThePausePass() {
        // The pause is counted from the first tick after the typing, not from the last key. The
        // loop goes on while the elapsed time equals the pause, because the typing counts as
        // finished only once it is exceeded.
        const std::uint32_t first = clock += 10;
        port.Tick(first);
        while (clock - first <= XGTypeAhead::kPauseMs)
            port.Tick(clock += 10);
    }
    // Items as the command menu of a switch lists controllers: "Custom", then "000 - CC 0"
    // to "127 - CC 127"; ids 0 to 128.
    XGTextMenuWidget* AddControllerMenu() {
        // "Custom" takes index and id 0, which shifts the numbers by one: "064 - CC 64" has both
        // index and id 65. The expected values in the tests include this shift.
        auto* menu =
            new XGTextMenuWidget(6, {20, 30, 200, 46}, "", kFont, 12, kText, kPaper, nullptr);
        root->AddChild(menu, false);
        menu->GetPopupMenu()->AddItem("Custom", -1, 0, 0, 0, 0);
        for (int n = 0; n < 128; ++n) {
            char text[32];
            std::snprintf(text, sizeof text, "%03d - CC %d", n, n);
            menu->GetPopupMenu()->AddItem(text, -1, n + 1, 0, 0, 0);
        }
        menu->SetValue(0, 0, false);
        return menu;
    }
    // Ids equal indexes, 0 to 6. Three names start with "P", at 0, 2 and 4, and two with "Re", so
    // both repeated letters and longer words have something to tell apart.
    XGTextMenuWidget* AddTransportMenu() {
        auto* menu =
            new XGTextMenuWidget(7, {20, 60, 200, 76}, "", kFont, 12, kText, kPaper, nullptr);
        root->AddChild(menu, false);
        const char* names[] = {"Play",  "Stop",         "Play/Stop", "Record Punch",
                               "Pause", "Fast Forward", "Rewind"};
        for (int i = 0; i < 7; ++i)
            menu->GetPopupMenu()->AddItem(names[i], -1, i, 0, 0, 0);
        menu->SetValue(0, 0, false);
        return menu;
    }

    // Shared by all ticks of a test and only moved forward, so that a later pause never starts
    // before an earlier one ended.
    std::uint32_t clock = 1000;
};

} // namespace

TEST_F(XGMenuTypingTest, DigitsChooseTheNumberShownAtOnceAndCommittedOnceAfterThePause) {
    XGTextMenuWidget* menu = AddControllerMenu();
    menu->SetFocus(true, false);
    Type("6");
    EXPECT_STREQ(menu->GetText(), "006 - CC 6");
    Type("4");
    EXPECT_STREQ(menu->GetText(), "064 - CC 64");
    EXPECT_EQ(rootNotes.Count(kXGNotifyValueChanged), 2u) << "each digit shows its choice";
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 0u);
    EXPECT_TRUE(menu->HasPendingChoice());
    // The pause of the typed number fields, on the same clock.
    const std::uint32_t first = clock += 10;
    port.Tick(first);
    port.Tick(first + XGTypeAhead::kPauseMs);
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 0u) << "not before the pause is over";
    port.Tick(first + XGTypeAhead::kPauseMs + 1);
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 1u);
    EXPECT_EQ(menu->GetValue(), 65);
    EXPECT_FALSE(root->IsTickRegistered(menu)) << "idle again: no ticks";
    // Brings the shared clock up to the last tick sent by hand. The further pause then shows that
    // a committed choice is not committed again.
    clock = first + XGTypeAhead::kPauseMs + 1;
    LetThePausePass();
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 1u);

    // A number no item has picks the nearest one, as a number field clamps.
    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {{"200", "127 - CC 127"}, {"007", "007 - CC 7"}, {"0", "000 - CC 0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(c.typed);
        EXPECT_STREQ(menu->GetText(), c.shown);
        LetThePausePass();
    }
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 4u) << "one commit per typed choice";
}

TEST_F(XGMenuTypingTest, LettersJumpToTheNextItemThatStartsWithThem) {
    XGTextMenuWidget* menu = AddTransportMenu();
    menu->GetPopupMenu()->GetItemAt(4)->flags |= kXGMenuItemDisabled; // "Pause"
    menu->SetFocus(true, false);
    struct Case {
        const char* typed;
        const char* shown;
        std::size_t commits; // once per typed choice that moved the menu
    };
    // The cases build on each other, as each search starts from the item the last one left. After
    // "p" shows item 2, "ppp" goes past the disabled 4 to 0, then to 2, then to 0 again. That is
    // three moves but one commit, as only the final choice counts.
    const Case cases[] = {
        {"p", "Play/Stop", 1},    // the next "p" after the one shown
        {"ppp", "Play", 1},       // the same letter again goes on, round, over the disabled "Pause"
        {"R", "Record Punch", 1}, // either case
        {"rew", "Rewind", 1},     // a longer word narrows the choice
        {"sx", "Stop", 1},        // a letter that matches nothing is dropped
        {"9", "Stop", 0},         // and so are digits where no item has a number
        {"F", "Fast Forward", 1},
    };
    std::size_t commits = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(c.typed);
        EXPECT_STREQ(menu->GetText(), c.shown);
        LetThePausePass();
        commits += c.commits;
        EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), commits);
    }
}

TEST_F(XGMenuTypingTest, ReturnAStepOrLeavingTheMenuCommitsTheTypedChoiceAtOnce) {
    XGTextMenuWidget* menu = AddControllerMenu();
    XGTextMenuWidget* other = AddTransportMenu();
    menu->SetFocus(true, false);
    Type("12");
    port.KeyDown(kXGKeyReturn);
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 1u);
    EXPECT_FALSE(menu->IsOpen()) << "Return commits instead of opening";
    // The earlier commit ended the word, so this is a new number, 3, with id 4. Down moves on to
    // id 5, and only that value is committed, not the 4 on the way.
    Type("3");
    port.KeyDown(kXGKeyDown);
    EXPECT_EQ(menu->GetValue(), 5) << "the step goes on from the typed choice";
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 2u) << "and is the one commit";
    Type("99");
    // Losing the focus commits the pending 99, whose id is 100. The pause that follows must find
    // nothing left to commit.
    other->SetFocus(true, true);
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 3u) << "the choice shown is kept";
    LetThePausePass();
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 3u);
    EXPECT_EQ(menu->GetValue(), 100);
}

TEST_F(XGMenuTypingTest, TypingInTheOpenPopupMovesTheHighlightAndReturnChooses) {
    XGTextMenuWidget* menu = AddControllerMenu();
    menu->SetFocus(true, false);
    port.KeyDown(kXGKeySpace);
    ASSERT_TRUE(menu->IsOpen());
    XGPopupMenuWidget* popup = menu->GetPopupMenu();
    // Index 65 because of "Custom" in front. In the open pop-up typing moves only the highlight;
    // the menu's value waits for Return.
    Type("64");
    EXPECT_EQ(popup->GetHoverIndex(), 65);
    const std::int32_t first = popup->GetFirstVisible();
    EXPECT_TRUE(first <= 65 && 65 < first + popup->GetVisibleRows()) << "scrolled into view";
    EXPECT_EQ(menu->GetValue(), 0) << "nothing chosen yet";
    LetThePausePass();
    // A new word after the pause, so "c" finds "Custom" at index 0. The "1" typed next extends
    // that word, and as "c1" matches nothing, the highlight stays.
    Type("c");
    EXPECT_EQ(popup->GetHoverIndex(), 0) << "after the pause a new word begins";
    Type("1");
    EXPECT_EQ(popup->GetHoverIndex(), 0) << "a digit after letters belongs to the word";
    LetThePausePass();
    // The pause above lets this start as a number again. 127 is at index 128, the last item, and
    // Return makes its id the value with a single commit.
    Type("127");
    port.KeyDown(kXGKeyReturn);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(menu->GetValue(), 128);
    EXPECT_EQ(rootNotes.Count(kXGNotifyCommitted), 1u);
    EXPECT_FALSE(root->IsTickRegistered(popup)) << "closing forgets what was typed";
}
