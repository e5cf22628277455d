// The editor view through the test port: its layout for both models, the selection shared by the
// picture and the table, row refreshes, the no-device notice, and the edit path through the shell
// to the controller's writes.
#include "EditorFixture.h"

#include "app/QSTUtilityAppEvents.h"
#include "app/editor/DeviceStringWidget.h"
#include "app/editor/SpecialNumberTextWidget.h"
#include "device/QSTDeviceStatus.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGTextMenuWidget.h"

namespace {

using Row = QSTUtilityButtonRow;

// Lists the control numbers from the top row down, so comparing the result with an expected list
// checks the order of the rows as well as which controls have one.
std::vector<std::uint8_t> RowControls(const QSTUtilityControlTable* table) {
    std::vector<std::uint8_t> controls;
    for (std::int32_t i = 0; i < table->GetRowCount(); ++i)
        controls.push_back(table->GetRow(i)->GetControlNumber());
    return controls;
}

} // namespace

// ---- Layout ---------------------------------------------------------------------------------

TEST_F(EditorTest, EachModelGetsItsPictureButtonsAndRows) {
    struct Case {
        const char* name;
        std::uint8_t model;
        // The expected controls in row order. The index in this list is the row and the button
        // index, not the control number: on the Dravik, row 2 holds control 1 and row 4 holds
        // control 2.
        std::vector<std::uint8_t> controls;
        const char* firstName;
    };
    const Case cases[] = {
        {"Dravik",
         kModelDravik,
         {11, 12, 1, 0, 2, 3, 4, 5, 9, 10, 7, 8, 6, 16, 13, 14, 15},
         "Function 1"},
        {"Pellor", kModelPellor, {2, 3, 4, 5, 13, 14, 16}, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model has to be set before MakeView, because the view takes its picture, buttons and
        // rows from the model it finds while it is built.
        connection.model = c.model;
        MakeView();
        EXPECT_EQ(view->GetModel(), c.model);
        EXPECT_EQ(RowControls(Table()), c.controls);
        EXPECT_EQ(view->GetPicture()->GetButtonCount(),
                  static_cast<std::int32_t>(c.controls.size()));
        for (std::int32_t i = 0; i < Table()->GetRowCount(); ++i) {
            // Rows are placed in the table's own coordinates, 16 pixels apart from y = 38. The
            // last Dravik row, index 16, therefore starts at 38 + 16 * 16 = 294.
            EXPECT_EQ(RowAt(i)->GetOrigin(), (XGPoint{2, 38 + 16 * i}));
            // The same index is used for the row, the model's button list and the picture's
            // button. The shared selection depends on these three staying in step.
            const auto& button = QSTUtilityGUI::ButtonsOfModel(view->GetModel())[i];
            EXPECT_EQ(view->GetPicture()->GetButton(i)->GetOrigin(), button.topLeft);
        }
        EXPECT_EQ(view->GetPicture()->GetFrame(), (XGRect{22, 25, 717, 273}));
        EXPECT_EQ(Table()->GetOrigin(), (XGPoint{22, 290}));
        EXPECT_STREQ(ShownBy(port, RowAt(0), {RowAt(0)->GetNameText()})[0].text.c_str(),
                     c.firstName);
        EXPECT_TRUE(RowAt(0)->IsSelected());
        EXPECT_EQ(view->GetPicture()->GetValue(), 0);
        // Every row lies inside the table, so none is clipped.
        const XGRect last = RowAt(Table()->GetRowCount() - 1)->GetFrame();
        // A row's frame is relative to the table, so its far edges are compared with the table's
        // height and width and not with the table's own right and bottom edges.
        EXPECT_LE(last.bottom, XGRectHeight(Table()->GetFrame()));
        EXPECT_LE(last.right, XGRectWidth(Table()->GetFrame()));
    }
}

// Finds the headings by where they are drawn. The screen frame of a widget in row 0 gives the
// horizontal extent, and a fixed band under the table's top edge gives the vertical one, so a
// heading that drifts off its column fails.
TEST_F(EditorTest, HeadingsStandOverTheirColumns) {
    MakeView();
    const struct {
        const char* text;
        XGWidget* column;
    } columns[] = {
        {"Control", RowAt(0)->GetNameText()},     {"MIDI Command", RowAt(0)->GetTypeMenu()},
        {"Value", RowAt(0)->GetCommandMenu()},    {"Port", RowAt(0)->GetSelectorMenu()},
        {"Channel", RowAt(0)->GetChannelField()}, {"Mode", RowAt(0)->GetModeMenu()},
    };
    // Empties the recording first, so the texts collected below come from this one redraw of the
    // table.
    port.ClearDrawing();
    Table()->Redraw();
    const auto texts = port.GetRecording().GetOps(XGDrawOp::Kind::DrawText);
    for (const auto& c : columns) {
        SCOPED_TRACE(c.text);
        // The heading is drawn above the column's widget, within its horizontal extent.
        XGRect above = c.column->GetScreenFrame();
        // The headings lie 20 to 36 pixels below the table's top, just above the first row at 38.
        above.top = Table()->GetScreenFrame().top + 20;
        above.bottom = Table()->GetScreenFrame().top + 36;
        EXPECT_EQ(TextShownIn(texts, above).text, c.text);
    }
    const XGRect ccColumn = RowAt(0)->GetNumberField(Row::kFirstController)->GetScreenFrame();
    const XGRect valColumn = RowAt(0)->GetNumberField(Row::kSecondValue)->GetScreenFrame();
    const std::int32_t top = Table()->GetScreenFrame().top;
    // One area reaches from the first controller field to the second value field, so it catches
    // four headings at once; they come back joined with bars from left to right.
    EXPECT_EQ(TextShownIn(texts, {ccColumn.left, top + 20, valColumn.right, top + 36}).text,
              "CC|Val|CC|Val");
}

// Walks one view through attach, remove and a failed attach, then builds a second view with a
// controller present. The two events are treated differently: a removal shows the notice by
// itself, while an attachment hides it only if a controller is present.
TEST_F(EditorTest, TheNoticeShowsWithoutAControllerAndFollowsRemovalAndAttachment) {
    connection.present = false;
    connection.model = kModelPellor;
    MakeView();
    DeviceStringWidget* notice = view->GetNotice();
    EXPECT_TRUE(notice->IsSelfVisible());
    EXPECT_STREQ(notice->GetText(), "No Tavrin device connected.");
    // Centred under the table and as wide, so a long text in a wide font keeps its frame whole.
    const XGRect bounds = view->GetLocalBounds();
    const XGRect table = Table()->GetFrame();
    // The right edge is the view's width less the table's left edge, which leaves the same margin
    // on both sides. The notice is 15 pixels high and ends one pixel above the view's bottom.
    EXPECT_EQ(notice->GetFrame(), (XGRect{table.left, bounds.bottom - 16, bounds.right - table.left,
                                          bounds.bottom - 1}));
    connection.present = true;
    view->OnAppEvent(TvAppEvent(kQSTAppEventDeviceAttached));
    EXPECT_FALSE(notice->IsSelfVisible());
    // The connection still reports a controller here, so the notice has to come back because of
    // the event alone.
    view->OnAppEvent(TvAppEvent(kQSTAppEventDeviceRemoved));
    EXPECT_TRUE(notice->IsSelfVisible());
    connection.present = false;
    view->OnAppEvent(TvAppEvent(kQSTAppEventDeviceAttached));
    EXPECT_TRUE(notice->IsSelfVisible()) << "attached, but no controller answered";
    connection.present = true;
    // A view built while a controller is present starts with the notice hidden, without waiting
    // for an attach event.
    MakeView();
    EXPECT_FALSE(view->GetNotice()->IsSelfVisible());
}

// ---- Selection ------------------------------------------------------------------------------

// Points of the picture as it is printed (the radio widget's coordinates): the treadle, the
// toe plate, the mode lamps with their names and the Pedal 2 panel each select their row, not
// only the small pictures laid over the enclosure.
TEST_F(EditorTest, EveryControlOfThePictureHasAGenerousHitArea) {
    struct Case {
        const char* name;
        std::uint8_t model;
        XGPoint at;
        // The row selected before the click matters because the treadle serves both Pedal Wah and
        // Pedal Vol. The same point {566, 150} gives row 14 when row 0 was selected, but leaves
        // row 15 selected if it already was.
        std::int32_t selectedBefore;
        // For a spot that selects nothing this equals the row selected before. Those cases start
        // at row 3 or 1 and not at 0, so a selection that fell back to the first row would be
        // noticed.
        std::int32_t selected;
    };
    // Dravik rows: 13 Toe Switch, 14 Pedal Wah, 15 Pedal Vol, 16 Pedal 2; Pellor rows: 4 Pedal
    // Wah, 5 Pedal Vol, 6 Toe Switch.
    const Case cases[] = {
        {"Dravik treadle", kModelDravik, {566, 150}, 0, 14},
        {"Dravik treadle by the hinge", kModelDravik, {600, 228}, 0, 14},
        {"Dravik treadle keeps Pedal Vol", kModelDravik, {566, 150}, 15, 15},
        {"Dravik treadle keeps Pedal Wah", kModelDravik, {560, 120}, 14, 14},
        {"Dravik toe plate", kModelDravik, {566, 60}, 0, 13},
        {"Dravik toe end of the well", kModelDravik, {566, 25}, 0, 13},
        {"Dravik WAH name", kModelDravik, {490, 47}, 0, 14},
        {"Dravik between the lamps", kModelDravik, {470, 63}, 0, 14},
        {"Dravik VOL name", kModelDravik, {490, 84}, 0, 15},
        {"Dravik PEDAL 2 name", kModelDravik, {651, 40}, 0, 16},
        {"Dravik pedal sign", kModelDravik, {651, 200}, 0, 16},
        {"Dravik BANK UP label", kModelDravik, {81, 89}, 0, 2},
        {"Dravik beside Tap", kModelDravik, {490, 197}, 0, 8},
        {"Dravik name plate selects nothing", kModelDravik, {340, 60}, 3, 3},
        {"Pellor treadle", kModelPellor, {449, 150}, 0, 4},
        {"Pellor treadle keeps Pedal Vol", kModelPellor, {449, 150}, 5, 5},
        {"Pellor toe plate", kModelPellor, {449, 60}, 0, 6},
        {"Pellor VOL name", kModelPellor, {375, 71}, 0, 5},
        {"Pellor beside D", kModelPellor, {336, 100}, 0, 3},
        {"Pellor USB sign selects nothing", kModelPellor, {366, 200}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connection.model = c.model;
        MakeView();
        Table()->SetValueNotify(c.selectedBefore, false, false);
        const XGPoint picture = view->GetPicture()->GetOrigin();
        // The case's point is relative to the picture, so the picture's origin is added before
        // clicking. With the origin at {22, 25}, the treadle's {566, 150} is clicked at {588,
        // 175}.
        port.Click({picture.x + c.at.x, picture.y + c.at.y});
        EXPECT_EQ(Table()->GetValue(), c.selected);
        EXPECT_EQ(view->GetPicture()->GetValue(), c.selected);
    }
}

// Drives the selection from both sides, by clicks on the picture, clicks in rows and keyboard
// focus, and expects the table's value, the picture's value, the selected row and the pressed
// button to agree after each.
TEST_F(EditorTest, PictureAndTableSelectTheSameControl) {
    MakeView();
    struct Case {
        const char* name;
        std::function<void()> act;
        std::int32_t selected;
    };
    // The cases run on one view, each starting from the selection the one before it left.
    // Neighbouring cases expect different rows, so an action that does nothing fails.
    const Case cases[] = {
        {"the third button selects Bank Up's row", [&] { port.Click(ButtonCentre(2)); }, 2},
        {"a press in the sixth row selects the sixth button",
         [&] { port.Click(Centre(RowAt(5)->GetNameText())); }, 5},
        {"focusing a field of the fifth row selects button 4",
         [&] { RowAt(4)->GetChannelField()->SetFocus(true, true); }, 4},
        {"the last button, Pedal 2", [&] { port.Click(ButtonCentre(16)); }, 16},
        {"a press on a disabled field of the first row",
         [&] { port.Click(Centre(RowAt(0)->GetNumberField(Row::kSecondValue))); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(Table()->GetValue(), c.selected);
        EXPECT_EQ(view->GetPicture()->GetValue(), c.selected);
        EXPECT_EQ(Table()->GetSelectedRow(), RowAt(c.selected));
        // Checks the whole table and not just the new row, so a row that kept its old highlight is
        // found.
        for (std::int32_t i = 0; i < Table()->GetRowCount(); ++i)
            EXPECT_EQ(RowAt(i)->IsSelected(), i == c.selected) << "row " << i;
        EXPECT_EQ(view->GetPicture()->GetButton(c.selected)->GetValue(), 1);
    }
    EXPECT_EQ(RowAt(2)->GetControlNumber(), 1) << "Bank Up";
}

// Clicking a field does two things: it focuses the field and it selects the row around it.
// Selecting the row must not move the focus, or the user could not go on typing in the field just
// clicked.
TEST_F(EditorTest, FocusInAFieldStaysWhereTheUserPutIt) {
    MakeView();
    SpecialNumberTextWidget* channel = RowAt(4)->GetChannelField();
    Hold({2, 2, 3, 1, 0, 0, {5, 0, 0, 0}}); // row 4 is "A"
    port.Click(Centre(channel));
    EXPECT_TRUE(RowAt(4)->IsSelected());
    EXPECT_EQ(root->GetFocusWidget(), channel) << "selecting the row keeps the clicked field";
}

// ---- Refreshing -----------------------------------------------------------------------------

TEST_F(EditorTest, ARecordRefreshesOnlyTheRowOfItsControl) {
    // The smaller model has no row for controls 0 and 15, which lets the test send records that
    // belong nowhere.
    connection.model = kModelPellor;
    MakeView();
    ASSERT_EQ(Table()->GetRowCount(), 7);
    port.ClearDrawing();
    view->RefreshRow({0, 2, 3, 1, 0, 0, {9, 0, 0, 0}});    // Bank Down: no Pellor row
    view->RefreshRow({15, 1, 0, 4, 0, 0, {7, 127, 0, 0}}); // Pedal 2: none either
    // A record without a row is dropped before anything is invalidated; it must not land in the
    // row whose index happens to equal its control number.
    EXPECT_EQ(port.GetInvalidationCount(), 0);
    for (std::int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(RowAt(i)->BuildRecord().type, kMsgUnassigned);
    // Control 13 sits in row 4 on this model, so the refresh has to look the row up by control
    // number.
    view->RefreshRow({13, 1, 0, 4, 0, 3, {7, 127, 0, 0}});
    EXPECT_EQ(Table()->FindRowByControl(13)->BuildRecord().data[0], 7);
    EXPECT_EQ(Table()->FindRowByControl(13), RowAt(4));
}

// Fills the settings with a different record for each of the 17 controls, then lets a single event
// bring the rows up to date.
TEST_F(EditorTest, ASettingsEventShowsEveryRecordOfTheModel) {
    MakeView();
    for (std::uint8_t c = 0; c < 17; ++c) {
        // Channels are stored from 0 to 15, so the last control, 16, wraps round to channel 0.
        const auto channel = static_cast<std::uint8_t>(c % 16);
        shell.Settings().Store(IsPedalControl(c) ? ControlRecord{c, 1, 0, 4, 1, channel, {c, 127}}
                                                 : ControlRecord{c, 2, 3, 1, 2, channel, {c}});
    }
    shell.DispatchEvent(TvAppEvent(kQSTAppEventSettingsReceived));
    for (std::int32_t i = 0; i < 17; ++i) {
        // Looks the stored record up by the control the row shows, because the row order differs
        // from the control order: row 0 shows control 11.
        const ControlRecord shown = RowAt(i)->BuildRecord();
        EXPECT_TRUE(RecordsEqual(shown, shell.Settings().Record(shown.control))) << "row " << i;
    }
    // Filling the rows from the settings is not an edit. If it were taken for one, every record
    // received would be written straight back to the controller.
    EXPECT_TRUE(device.sent.empty());
}

TEST_F(EditorTest, ANewViewShowsTheModel) {
    // Stored before the view exists and with no event afterwards, so the rows can only get it by
    // reading the settings while they are built.
    shell.Settings().Store({11, 5, 2, 1, 3, 2, {0, 9, 0, 0}});
    MakeView();
    EXPECT_TRUE(RecordsEqual(RowAt(0)->BuildRecord(), {11, 5, 2, 1, 3, 2, {0, 9, 0, 0}}));
    EXPECT_TRUE(RecordsEqual(RowAt(1)->BuildRecord(), shell.Settings().Record(12)));
}

// ---- The edit path ---------------------------------------------------------------------------

TEST_F(EditorTest, EachFinishedEditSendsOneRecordAndOnlyIfItChangedSomething) {
    MakeView();
    Row* row = RowAt(4);                     // A, control 2
    Hold({2, 1, 0, 2, 0, 0, {3, 10, 5, 6}}); // custom CC, toggle: the first value is typed
    SpecialNumberTextWidget* value = row->GetNumberField(Row::kFirstValue);
    const XGPoint at = Centre(value);

    // A drag from 10 to 40 sends once, at the release.
    port.MouseDown(at);
    // One pixel upwards adds one, so 30 moves take the value from 10 to 40. Upwards means a
    // smaller y.
    for (std::int32_t dy = 1; dy <= 30; ++dy)
        port.MouseMove({at.x, at.y - dy});
    EXPECT_TRUE(device.sent.empty()) << "nothing while dragging";
    port.MouseUp({at.x, at.y - 30});
    ASSERT_EQ(device.sent.size(), 1u);
    // A write carries the whole record. Here only the second data byte differs from the record
    // held before the drag.
    EXPECT_TRUE(RecordsEqual(device.sent.back(), {2, 1, 0, 2, 0, 0, {3, 40, 5, 6}}));
    EXPECT_TRUE(RecordsEqual(shell.Settings().Record(2), device.sent.back()));

    // A click without a move, and a wheel notch at the top of the range, change nothing.
    port.Click(at);
    value->SetValue(127, 0, false);
    // The field was just set to 127 directly, so the record is held again to make the settings
    // agree with the row. Otherwise the next comparison would see a difference that the wheel did
    // not cause.
    Hold(row->BuildRecord());
    device.sent.clear();
    port.Wheel(at, 1);
    EXPECT_TRUE(device.sent.empty());
    // Each notch down is one write.
    port.Wheel(at, -1);
    port.Wheel(at, -1);
    ASSERT_EQ(device.sent.size(), 2u);
    // Two notches down from 127 give 126 and then 125, so the second write carries 125.
    EXPECT_EQ(device.sent[1].data[1], 125);

    // Re-choosing the selected type in its pop-up sends nothing; another one sends one record.
    device.sent.clear();
    XGTextMenuWidget* type = row->GetTypeMenu();
    XGPopupMenuWidget* popup = type->GetPopupMenu();
    // Opens the menu, moves onto the entry and clicks it, as a user would. The ASSERT macros
    // return from the enclosing function, so this lambda must return nothing, and a failure inside
    // it ends the lambda but not the test.
    auto choose = [&](std::int32_t index) {
        port.Click(Centre(type));
        ASSERT_TRUE(popup->IsOpen());
        // An entry's rectangle is relative to the pop-up, so it is shifted by the pop-up's
        // absolute origin before it can be clicked.
        const XGRect item = XGOffsetRect(popup->GetItemRect(index), popup->GetAbsoluteOrigin());
        const XGPoint p{item.left + 20, (item.top + item.bottom) / 2};
        port.MouseMove(p);
        port.Click(p);
        ASSERT_FALSE(popup->IsOpen());
    };
    choose(3); // MIDI CC, already chosen
    EXPECT_TRUE(device.sent.empty());
    choose(2); // Program Change
    ASSERT_EQ(device.sent.size(), 1u);
    // Changing the type resets the fields that depend on it: the data {3, 125, 5, 6} becomes {1,
    // 0, 0, 0}. It all goes out in one record, not as a write for each field.
    EXPECT_TRUE(RecordsEqual(device.sent[0], {2, 2, 1, 1, 0, 0, {1, 0, 0, 0}}))
        << "the rules' changes travel with the choice";
}

// A row tracks a drag only between the press and the release of the button that began it, and
// never past a lost capture or focus: a row left tracking ignored every later edit of its own
// (shown on screen, never written). A right-button press released over another widget did that.
TEST_F(EditorTest, TrackingEndsWithItsButtonsReleaseOrALostFocusAndNeverSticks) {
    MakeView();
    Row* row = RowAt(4); // A, control 2
    // The stored channel 3 leaves room above it, so the one notch up in each of the three cases
    // really changes the value. At the top of the range a notch would write nothing, and the test
    // would fail for the wrong reason.
    Hold({2, 1, 0, 2, 0, 3, {3, 10, 5, 6}});
    SpecialNumberTextWidget* channel = row->GetChannelField();
    const XGPoint at = Centre(channel);
    const XGPoint elsewhere = Centre(RowAt(6)->GetTypeMenu());
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"right button released elsewhere",
         [&] {
             port.MouseDown(at, kXGButtonRight);
             port.MouseUp(elsewhere, kXGButtonRight);
         }},
        {"left press, then the focus goes",
         [&] {
             port.MouseDown(at);
             RowAt(6)->GetTypeMenu()->SetFocus(true, true);
             // The button released is not the one that was pressed, so this release cannot be what
             // ends the tracking; the lost focus must have done it.
             port.MouseUp(elsewhere, kXGButtonRight);
         }},
        {"left press, then the window loses the pointer",
         [&] {
             port.MouseDown(at);
             // Stands for the system taking the pointer away. The release that follows comes too
             // late to finish the drag.
             root->CancelCapture();
             port.MouseUp(elsewhere);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.sent.clear();
        c.leave();
        EXPECT_FALSE(row->IsTracking());
        port.Wheel(at, 1);
        ASSERT_FALSE(device.sent.empty()) << "the next wheel edit is written";
        // The row, the record sent and the stored record must all agree, which shows that the edit
        // went the whole way and not just onto the screen.
        EXPECT_TRUE(RecordsEqual(device.sent.back(), row->BuildRecord()));
        EXPECT_TRUE(RecordsEqual(shell.Settings().Record(2), row->BuildRecord()));
    }
}

TEST_F(EditorTest, TheTitleFollowsTheModifiedFlag) {
    MakeView();
    Row* row = RowAt(0);
    Hold({11, 3, 0, 1, 0, 0, {2, 0, 0, 0}});
    shell.Document().SetModified(false);
    port.Click(Centre(row->GetChannelField())); // press and release: nothing changes
    // Stops the test here if no title was set, because calling back() on an empty vector is
    // undefined.
    ASSERT_FALSE(window.titles.empty());
    EXPECT_EQ(window.titles.back().find('*'), std::string::npos);
    // Setting the value with the committed notification stands for a finished choice in the menu,
    // and takes the same path to a write.
    row->GetTypeMenu()->SetValue(kMsgMackie, kXGNotifyCommitted, true);
    EXPECT_TRUE(shell.Document().IsModified());
    EXPECT_NE(window.titles.back().find('*'), std::string::npos);
}

// Tries a refused edit twice, first set directly and then chosen in the pop-up, and counts one
// write attempt and one message for each. Afterwards the settings, the row, the modified flag and
// the title must be as they were.
TEST_F(EditorTest, ARefusedWriteIsShownOncePerEdit) {
    MakeView();
    Hold({11, 2, 3, 1, 0, 3, {12, 0, 0, 0}});
    // Takes the record as the row itself builds it and holds that, so the later comparisons with
    // the settings and the row are exact.
    const ControlRecord held = RowAt(0)->BuildRecord();
    Hold(held);
    shell.Document().SetModified(false);
    device.answer = kQSTErrWriteRefused;
    RowAt(0)->GetTypeMenu()->SetValue(kMsgMMC, kXGNotifyCommitted, true);
    // The fake device logs an attempt even when it refuses it, so this count shows that the edit
    // did reach the write.
    EXPECT_EQ(device.sent.size(), 1u);
    EXPECT_EQ(window.documentMessages.size(), 1u);
    // The controller kept its record: so do the model and the row, and the same edit can be
    // tried again.
    EXPECT_TRUE(RecordsEqual(shell.Settings().Record(11), held));
    EXPECT_TRUE(RecordsEqual(RowAt(0)->BuildRecord(), held));
    EXPECT_FALSE(shell.Document().IsModified());
    EXPECT_EQ(window.titles.back().find('*'), std::string::npos);
    // Again, chosen in the open pop-up, whose list the refusal's refresh leaves in place.
    XGTextMenuWidget* type = RowAt(0)->GetTypeMenu();
    port.Click(Centre(type));
    XGPopupMenuWidget* popup = type->GetPopupMenu();
    ASSERT_TRUE(popup->IsOpen());
    const XGRect item = XGOffsetRect(popup->GetItemRect(kMsgMMC), popup->GetAbsoluteOrigin());
    const XGPoint at{item.left + 20, (item.top + item.bottom) / 2};
    port.MouseMove(at);
    port.Click(at);
    EXPECT_FALSE(popup->IsOpen());
    // The second attempt is sent although it is the same edit as before. That works because the
    // row went back to its old type; had it kept the refused one, the choice would have looked
    // like no change.
    EXPECT_EQ(device.sent.size(), 2u);
    EXPECT_EQ(window.documentMessages.size(), 2u);
    EXPECT_TRUE(RecordsEqual(RowAt(0)->BuildRecord(), held));
    EXPECT_EQ(ShownBy(port, RowAt(0), {type})[0].text, "Program Change");
    // The device is still set to refuse, so if a write were attempted now, both counts would rise
    // to 3.
    connection.present = false;
    RowAt(0)->GetTypeMenu()->SetValue(kMsgMackie, kXGNotifyCommitted, true);
    EXPECT_EQ(window.documentMessages.size(), 2u) << "working without a controller is no error";
    EXPECT_EQ(device.sent.size(), 2u) << "and sends nothing";
}

// The picture, the table and a row itself can also report a committed change, but they hold no
// part of a record. Such reports must neither write anything nor touch the window's title.
TEST_F(EditorTest, OnlyRowWidgetsCount) {
    MakeView();
    view->GetPicture()->SetValue(3, kXGNotifyCommitted, true);
    Table()->SetValue(4, kXGNotifyCommitted, true);
    RowAt(2)->Notify(kXGNotifyCommitted, 0);
    EXPECT_TRUE(device.sent.empty());
    EXPECT_TRUE(window.titles.empty());
}

// Digits dropped by a focus change were never sent: the row shows the stored record again.
TEST_F(EditorTest, DroppedDigitsGiveWayToTheStoredValue) {
    MakeView();
    Hold({11, 2, 3, 1, 0, 3, {12, 0, 0, 0}});
    SpecialNumberTextWidget* channel = RowAt(0)->GetChannelField();
    channel->SetFocus(true, true);
    port.KeyDown(kXGKey0 + 9);
    // The typed digit shows in the field at once, although it is still pending and nothing has
    // been sent.
    EXPECT_EQ(channel->GetValue(), 9);
    port.KeyDown(kXGKeyTab);
    EXPECT_FALSE(channel->HasFocus());
    // Channels are stored from 0 and shown from 1, so the stored 3 appears as 4.
    EXPECT_EQ(channel->GetValue(), 4) << "the stored channel, not the dropped digits";
    EXPECT_EQ(ShownBy(port, channel, {channel})[0].text, "4");
    EXPECT_TRUE(device.sent.empty());
}
