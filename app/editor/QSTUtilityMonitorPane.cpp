/*
 * Shows a window of kVisibleLines lines onto the monitor's history, with a header, a scroll bar
 * and a pedal bar. New messages just set a pending mark and ask for ticks; OnTick limits the
 * drawing to one per kFrameMs and calls ShowNow, which runs Update and then ShowLines. The place
 * in the history is held in m_firstShown and m_followNewest: either the pane sticks to the newest
 * lines, or it keeps the user's lines in place while older ones are dropped. Wheel and scroll bar
 * both go through ScrollTo, and m_updating keeps the pane's own changes to the bar from coming
 * back as user input.
 */
#include "app/editor/QSTUtilityMonitorPane.h"

#include <algorithm>

#include "app/QSTUtilityMIDIMonitor.h"
#include "app/QSTUtilityTexts.h"
#include "support/TvTrace.h"
#include "xg/XGDrawContext.h"
#include "xg/XGScrollWidget.h"

namespace {

constexpr XGColor kClear{0, 0, 0, 0};
constexpr XGColor kPaneBackground{44, 33, 6, 255};
constexpr XGColor kPaneEdge{94, 70, 7, 255};
constexpr XGColor kHeading{249, 217, 133, 255};
constexpr XGColor kLineText{236, 224, 196, 255};
constexpr XGColor kNoticeText{240, 160, 70, 255};
constexpr XGColor kBarTrack{68, 50, 6, 255};
constexpr XGColor kBarFill{248, 217, 124, 255};
constexpr XGColor kButtonFace{94, 70, 7, 255};
constexpr XGColor kButtonDown{150, 112, 16, 255};

// From the top of the pane the header takes y 6 to 24, the headings 30 to 44, and the lines start
// at 46 with 14 for each. A change to one of these has to leave room for the next.
constexpr std::int32_t kMargin = 22;
constexpr std::int32_t kHeaderTop = 6;
constexpr std::int32_t kHeaderHeight = 18;
constexpr std::int32_t kHeadingsTop = 30;
constexpr std::int32_t kLinesTop = 46;
constexpr std::int32_t kLineHeight = 14;
constexpr std::int32_t kScrollWidth = 12;
constexpr std::int32_t kButtonWidth = 70;
constexpr std::int32_t kWheelLines = 3;

XGFontDesc Font(bool bold) {
    return XGMakeFontDesc("Verdana", kXGFontFamilySans, bold ? kXGFontStyleBold : 0);
}

// Where the time, the message and the control begin in a line, from its left.
std::vector<std::int32_t> ColumnLefts(std::int32_t width) {
    // The control column starts at two thirds of the width but not before 296, which leaves the
    // message column 200. A width of 600 gives 400; a width of 420 would give 280 and so gets 296.
    return {0, 96, std::max(96 + 200, width * 2 / 3)};
}

XGTextWidget* MakeText(XGWidget& parent, const XGRect& frame, const char* text, bool bold,
                       XGColor colour) {
    // The parent owns the new widget; the pointer returned is for later changes to it.
    auto& widget =
        parent.AddChild<XGTextWidget>(0, frame, text, Font(bold), 10, colour, kClear, nullptr);
    widget.SetAlignment(kXGAlignLeft | kXGAlignMiddle, false);
    return &widget;
}

} // namespace

// ---- One line ---------------------------------------------------------------------------------

QSTUtilityMonitorLineWidget::QSTUtilityMonitorLineWidget(
    std::uint32_t id, const XGRect& frame, const std::vector<std::int32_t>& columnLefts)
    : XGTextWidget(id, frame, nullptr, Font(false), 10, kLineText, kClear, nullptr) {
    const std::int32_t width = XGRectWidth(frame), height = XGRectHeight(frame);
    // Needs three column starts. A column ends 6 before the next one: for lefts 0, 96 and 400 in a
    // width of 600 the columns are 0 to 90, 96 to 394 and 400 to 600.
    for (std::size_t i = 0; i < 3; ++i) {
        const std::int32_t right = i + 1 < 3 ? columnLefts[i + 1] - 6 : width;
        m_columns[i] =
            MakeText(*this, {columnLefts[i], 0, right, height}, nullptr, false, kLineText);
    }
}

void QSTUtilityMonitorLineWidget::Draw(XGDrawContext&) {
    // The columns draw the line; the whole text is for reading it out.
}

void QSTUtilityMonitorLineWidget::Show(const std::string& time, const std::string& words,
                                       const std::string& control, bool notice) {
    // Joins the parts that are not empty with two spaces, so a line without words reads as time
    // and control with no gap for the missing part.
    std::string whole = time;
    for (const std::string* part : {&words, &control}) {
        if (!part->empty())
            whole += (whole.empty() ? "" : "  ") + *part;
    }
    SetText(whole.empty() ? nullptr : whole.c_str(), false);
    const std::string* texts[] = {&time, &words, &control};
    // The line widgets are used again for other messages, so the colour is set back for ordinary
    // lines as well; otherwise a notice's colour would stay behind.
    for (std::size_t i = 0; i < 3; ++i) {
        m_columns[i]->SetText(texts[i]->empty() ? nullptr : texts[i]->c_str(), false);
        m_columns[i]->SetTextColor(notice ? kNoticeText : kLineText, false);
    }
}

// ---- The pedal bar ----------------------------------------------------------------------------

QSTUtilityPedalBarWidget::QSTUtilityPedalBarWidget(std::uint32_t id, const XGRect& frame)
    : XGTextWidget(id, frame, nullptr, Font(false), 10, kHeading, kClear, nullptr) {
    SetAlignment(kXGAlignLeft | kXGAlignMiddle, false);
}

void QSTUtilityPedalBarWidget::ShowPosition(const std::string& name, std::int32_t value) {
    // An empty name means that no pedal has been seen: -1, no text and an empty bar. The bar's
    // value is held to 0 to 127 while the text shows the number as given.
    m_position = name.empty() ? -1 : std::clamp(value, 0, 127);
    const std::string text = name.empty() ? std::string() : name + " " + std::to_string(value);
    SetText(text.empty() ? nullptr : text.c_str(), false);
}

void QSTUtilityPedalBarWidget::Draw(XGDrawContext& context) {
    // The text gets 130 at most, or half the width when that is less: 100 in a widget 200 wide.
    const XGRect bounds = GetLocalBounds();
    // The name and number on the left, the bar after them.
    const std::int32_t textWidth = std::min<std::int32_t>(130, XGRectWidth(bounds) / 2);
    LayoutText(context, {0, 0, textWidth, bounds.bottom}, true);
    const XGRect track{textWidth, 4, bounds.right, bounds.bottom - 4};
    context.FillRect(track, kBarTrack);
    if (m_position > 0) {
        // The fill lies 1 inside the track on each side, hence the 2. A track 256 wide at position
        // 64 is filled for 254 * 64 / 127 = 128, and 127 fills the full 254. Multiplying first
        // keeps the integer division from giving 0.
        const std::int32_t fill = (XGRectWidth(track) - 2) * m_position / 127;
        context.FillRect({track.left + 1, track.top + 1, track.left + 1 + fill, track.bottom - 1},
                         kBarFill);
    }
}

// ---- Buttons ----------------------------------------------------------------------------------

QSTUtilityMonitorButton::QSTUtilityMonitorButton(std::uint32_t id, const XGRect& frame,
                                                 const char* text, bool toggle)
    : XGToggleWidget(id, frame, nullptr), m_toggle(toggle) {
    GetLabel().SetText(text, false);
    GetLabel().SetFont(Font(false), 10, false);
    GetLabel().SetTextColor(kHeading, false);
    GetLabel().SetAlignment(kXGAlignCentre | kXGAlignMiddle, false);
    // Both kinds are built on the toggle widget; one that does not latch has to be announced as a
    // push button instead.
    if (!toggle)
        SetAccessibleRole(XGAccessibleRole::kPushButton);
}

void QSTUtilityMonitorButton::Draw(XGDrawContext& context) {
    const XGRect bounds = GetLocalBounds();
    // The value counts for a latching button alone. A push button also gets a value when clicked,
    // but looks down just while it is pressed.
    const bool down = IsPressed() || (m_toggle && GetValue() != 0);
    context.FillRect(bounds, down ? kButtonDown : kButtonFace);
    context.FrameRect({0, 0, bounds.right - 1, bounds.bottom - 1}, kHeading, 1);
    if (HasFocus())
        context.FrameRect({1, 1, bounds.right - 2, bounds.bottom - 2}, kHeading, 1);
    // Comes after the face and the frames, since filling the face later would cover what the base
    // class draws.
    XGToggleWidget::Draw(context);
}

// ---- The pane ---------------------------------------------------------------------------------

QSTUtilityMonitorPane::QSTUtilityMonitorPane(const XGPoint& topLeft, std::int32_t width,
                                             QSTUtilityMIDIMonitor* monitor)
    : XGPanelWidget(kID, XGRect{topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + kHeight},
                    kPaneBackground, nullptr),
      m_monitor(monitor) {
    SetAccessibleName(QSTGetText(QSTText("MMON", "TITL")).CStr());
    SetFlags(kXGFlagAcceptsWheel, true);
    // The header and the lines must exist before ShowNow, because Update uses the scroll bar, the
    // pedal bar and the line widgets without testing them.
    AddHeader(width);
    AddLines(width);
    ShowNow();
}

void QSTUtilityMonitorPane::AddHeader(std::int32_t width) {
    AddChild<XGPanelWidget>(0, XGRect{0, 0, width, 1}, kPaneEdge, nullptr);
    const std::int32_t right = width - kMargin;
    MakeText(*this, {kMargin, kHeaderTop, kMargin + 160, kHeaderTop + kHeaderHeight},
             QSTGetText(QSTText("MMON", "TITL")).CStr(), true, kHeading);
    // Laid out from the right edge: in a pane 740 wide Clear takes 648 to 718, Pause 570 to 640,
    // and the pedal bar fills 192 to 550 between the title and Pause.
    const XGRect clear{right - kButtonWidth, kHeaderTop, right, kHeaderTop + kHeaderHeight};
    const XGRect pause{clear.left - 8 - kButtonWidth, kHeaderTop, clear.left - 8, clear.bottom};
    // No member keeps this button; OnChildNotify knows it by kClearID.
    auto* clearButton = new QSTUtilityMonitorButton(
        kClearID, clear, QSTGetText(QSTText("MMON", "CLER")).CStr(), false);
    clearButton->SetAccessibleDescription(QSTGetText(QSTText("MMON", "tCLR")).CStr());
    m_pause = new QSTUtilityMonitorButton(kPauseID, pause,
                                          QSTGetText(QSTText("MMON", "PAUS")).CStr(), true);
    m_pause->SetAccessibleDescription(QSTGetText(QSTText("MMON", "tPAU")).CStr());
    m_pedal = new QSTUtilityPedalBarWidget(
        kPedalID, {kMargin + 170, kHeaderTop, pause.left - 20, kHeaderTop + kHeaderHeight});
    m_pedal->SetAccessibleName(QSTGetText(QSTText("MMON", "PEDL")).CStr());
    m_pedal->SetAccessibleDescription(QSTGetText(QSTText("MMON", "tPDL")).CStr());
    AddChild(m_pedal, false);
    AddChild(m_pause, false);
    AddChild(clearButton, false);
}

void QSTUtilityMonitorPane::AddLines(std::int32_t width) {
    // Leaves both margins, the scroll bar and a gap of 4: a pane 740 wide has lines of 680, ending
    // at 702, and the bar starts at 706.
    const std::int32_t linesWidth = width - 2 * kMargin - kScrollWidth - 4;
    const std::vector<std::int32_t> lefts = ColumnLefts(linesWidth);
    const QSTUtilityText headings[] = {QSTText("MMON", "TIME"), QSTText("MMON", "MESG"),
                                       QSTText("MMON", "CTRL")};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::int32_t right = i + 1 < 3 ? lefts[i + 1] - 6 : linesWidth;
        // The headings are children of the pane and need the margin added. The line widgets below
        // sit in m_lines, which already starts at the margin, so they use the same column starts
        // without it.
        XGTextWidget* heading =
            MakeText(*this, {kMargin + lefts[i], kHeadingsTop, kMargin + right, kLinesTop - 2},
                     QSTGetText(headings[i]).CStr(), true, kHeading);
        heading->SetAccessibleRole(XGAccessibleRole::kColumnHeader);
    }
    const std::int32_t bottom = kLinesTop + kVisibleLines * kLineHeight;
    m_lines = &AddChild<XGPanelWidget>(
        kLinesID, XGRect{kMargin, kLinesTop, kMargin + linesWidth, bottom}, kClear, nullptr);
    // A line's position among the children of m_lines is its index for GetLine, so nothing else
    // may be added to that panel.
    for (std::int32_t i = 0; i < kVisibleLines; ++i)
        m_lines->AddChild(new QSTUtilityMonitorLineWidget(
                              0, {0, i * kLineHeight, linesWidth, (i + 1) * kLineHeight}, lefts),
                          false);
    const std::int32_t scrollLeft = width - kMargin - kScrollWidth;
    m_scroll = new XGScrollWidget(
        kScrollID, {scrollLeft, kLinesTop, scrollLeft + kScrollWidth, bottom}, kBarTrack, kHeading);
    AddChild(m_scroll, false);
}

QSTUtilityMonitorLineWidget* QSTUtilityMonitorPane::GetLine(std::int32_t index) const {
    return dynamic_cast<QSTUtilityMonitorLineWidget*>(m_lines->GetChildAt(index));
}

// A burst of messages costs one mark, since further arrivals return at once until ShowNow clears
// it. While hidden the mark is set without ticks, so whoever makes the pane visible has to call
// ShowNow.
void QSTUtilityMonitorPane::OnMessagesArrived() {
    if (m_pending)
        return;
    m_pending = true;
    // Hidden: nothing to draw; showing the pane shows them.
    if (IsVisible())
        SetFlags(kXGFlagWantsTicks, true);
}

void QSTUtilityMonitorPane::OnTick(std::uint32_t elapsedMs) {
    // Nothing waiting, or hidden since: the ticks are stopped, and a mark still set is left for
    // the next ShowNow.
    if (!m_pending || !IsVisible()) {
        SetFlags(kXGFlagWantsTicks, false);
        return;
    }
    // A frame since the last drawing: whatever came meanwhile is drawn at once.
    if (m_lastDrawMs != 0 && elapsedMs - m_lastDrawMs < kFrameMs)
        return;
    // Zero stands for no drawing so far, so a draw at tick 0 is kept as 1.
    m_lastDrawMs = std::max<std::uint32_t>(elapsedMs, 1);
    ShowNow();
}

// Clears the mark and the ticks before drawing. The contents are brought up to date even while
// hidden or outside a window; just the redraw is left out then.
void QSTUtilityMonitorPane::ShowNow() {
    m_pending = false;
    SetFlags(kXGFlagWantsTicks, false);
    Update();
    if (IsVisible() && GetRoot() != nullptr)
        Redraw();
}

void QSTUtilityMonitorPane::Update() {
    const std::int32_t total =
        m_monitor ? static_cast<std::int32_t>(m_monitor->GetLines().size()) : 0;
    // The first line shown when the newest is at the bottom; 0 while the history fits into the
    // pane.
    const std::int32_t last = std::max(0, total - kVisibleLines);
    if (m_monitor && !m_followNewest) {
        // The lines shown keep their place while older ones leave the history.
        const auto dropped = static_cast<std::int64_t>(m_monitor->FirstSerial()) -
                             static_cast<std::int64_t>(m_shownEnd - m_shownCount);
        // m_firstShown is an index into the history, so it shifts when lines drop off the front.
        // If the last update saw serials 100 to 199 and the history now starts at 130, then 30
        // were dropped and index 50 becomes 20; an index of 10 stops at 0.
        m_firstShown = static_cast<std::int32_t>(std::max<std::int64_t>(0, m_firstShown - dropped));
    }
    m_firstShown = m_followNewest ? last : std::min(m_firstShown, last);
    if (m_monitor) {
        // Stored after the calculation above, which needs the values of the previous update.
        m_shownEnd = m_monitor->EndSerial();
        m_shownCount = static_cast<std::uint64_t>(total);
    }
    // Changing the bar can send notifications to OnChildNotify. Without this mark they could call
    // ScrollTo, and through it Update, in the middle of this one.
    m_updating = true;
    if (m_scroll->GetMaximum() != last)
        m_scroll->SetScrollRange(kVisibleLines, total, 1, kVisibleLines - 1);
    m_scroll->SetValue(m_firstShown, kXGNotifyValueChanged, false);
    m_updating = false;
    ShowLines();
    // The conditional makes a temporary optional, which the reference keeps alive to the end of
    // the method.
    const auto& pedal = m_monitor ? m_monitor->GetPedal() : std::nullopt;
    if (pedal)
        m_pedal->ShowPosition(QSTUtilityControlName(pedal->control).CStr(), pedal->value);
    else
        m_pedal->ShowPosition({}, 0);
}

// Fills the line widgets from m_firstShown on. Places beyond the end of the history are blanked,
// so that text from a longer history does not stay on screen.
void QSTUtilityMonitorPane::ShowLines() {
    for (std::int32_t i = 0; i < kVisibleLines; ++i) {
        QSTUtilityMonitorLineWidget* widget = GetLine(i);
        const std::size_t index = static_cast<std::size_t>(m_firstShown + i);
        if (m_monitor == nullptr || index >= m_monitor->GetLines().size()) {
            widget->Show({}, {}, {}, false);
            continue;
        }
        const QSTUtilityMonitorLine& line = m_monitor->GetLines()[index];
        widget->Show(QSTUtilityMonitorTimeText(line.timeMs).CStr(), line.words.CStr(),
                     line.control ? QSTUtilityControlName(*line.control).CStr() : "", line.notice);
        // A line is traced when first shown, not again at later redraws. The text is read back
        // from the widget, so this has to follow Show.
        if (line.serial >= m_tracedEnd && TvTraceIsOn())
            TraceFormat(kTvTraceNormal, "MIDI monitor pane shows: %s\n", widget->GetText());
    }
    if (m_monitor)
        m_tracedEnd = std::max(m_tracedEnd, m_monitor->EndSerial());
}

void QSTUtilityMonitorPane::ScrollTo(std::int32_t first) {
    const std::int32_t total =
        m_monitor ? static_cast<std::int32_t>(m_monitor->GetLines().size()) : 0;
    const std::int32_t last = std::max(0, total - kVisibleLines);
    // Reaching the bottom turns following on and leaving it turns following off. If the last start
    // is 90, a request for 95 gives 90 and follows, while 87 stays at 87. A history that fits into
    // the pane has 0 as its last start and so follows.
    m_firstShown = std::clamp(first, 0, last);
    m_followNewest = m_firstShown >= last;
    Update();
    if (GetRoot() != nullptr)
        Redraw();
}

// One step moves three lines, from 50 to 47 for a step of 1; ScrollTo holds the result within the
// history.
void QSTUtilityMonitorPane::OnMouseWheel(const XGPoint&, std::int32_t steps, std::uint8_t) {
    // Away from the user goes back to older lines.
    ScrollTo(m_firstShown - steps * kWheelLines);
}

void QSTUtilityMonitorPane::OnChildNotify(std::uint32_t code, XGWidget* sender,
                                          std::int32_t argument) {
    if (!m_updating && m_monitor != nullptr) {
        if (sender != nullptr && sender->GetID() == kClearID && code == kXGNotifyCommitted) {
            // The button is a toggle underneath, so its value is put back to 0 after the click.
            sender->SetValue(0, 0, true);
            m_monitor->Clear();
            // The old place means nothing in an emptied history, so the pane follows the newest
            // again and is redrawn at once without waiting for a tick.
            m_followNewest = true;
            ShowNow();
        } else if (sender == m_pause && code == kXGNotifyCommitted) {
            m_monitor->SetPaused(m_pause->GetValue() != 0);
        } else if ((sender == m_scroll || (sender && sender->GetParent() == m_scroll)) &&
                   (code == kXGNotifyValueChanged || code == kXGNotifyCommitted)) {
            // Notifications from the bar's own child widgets arrive here too; comparing the values
            // skips those that leave the position as it is.
            if (m_scroll->GetValue() != m_firstShown)
                ScrollTo(m_scroll->GetValue());
        }
    }
    // The base class gets the notification in each case, also while the pane is updating the bar
    // itself.
    XGPanelWidget::OnChildNotify(code, sender, argument);
}
