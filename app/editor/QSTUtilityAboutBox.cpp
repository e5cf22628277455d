/*
 * Builds five centred text lines once and fills them in whenever the box is prepared for showing.
 * Open places the box in the root's modal layer and gives it the focus; a press outside the
 * animation spot or a closing key ends that modal state. The animation lives on ticks:
 * StartAnimation requests them, the first tick takes over the current background, and later ones
 * fade the panel and its texts together until Close stops them.
 */
#include "app/editor/QSTUtilityAboutBox.h"

#include <ctime>
#include <string>

#include "app/QSTUtilityTexts.h"
#include "device/ControllerModel.h"
#include "support/TvVersion.h"
#include "xg/XGDrawContext.h"
#include "xg/XGModalLayer.h"
#include "xg/XGRootWidget.h"
#include "xg/XGTextWidget.h"

namespace {

constexpr XGColor kTitleColour{239, 206, 101, 255};
constexpr XGColor kTextColour{249, 217, 133, 255};
constexpr XGColor kFrameColour{239, 206, 101, 255};
constexpr std::uint32_t kFramePen = 3;
constexpr std::uint32_t kPixelSize = 11;
constexpr std::uint8_t kCentred = 0x11;
constexpr std::uint8_t kLowestAlpha = 50;
// Must divide the way to 255 evenly, because StepAnimation tests for exactly 255. From 190 it
// takes 13 steps up, then 41 down to 50; a step past 255 would wrap round to a small number in
// eight bits.
constexpr std::uint8_t kAlphaStep = 5;

// The localized text with its one "%s" replaced by value.
TvStringEx WithValue(const QSTUtilityText& text, const TvStringEx& value) {
    std::string line = QSTGetText(text).CStr();
    // The value is inserted as plain text and not through a format call, so a percent sign in it
    // has no effect. A text without the mark is returned unchanged.
    const std::size_t mark = line.find("%s");
    if (mark != std::string::npos)
        line.replace(mark, 2, value.CStr());
    return TvStringEx(line.c_str());
}

TvStringEx DeviceName(std::uint32_t identity) {
    // The model names are the product's own: never translated.
    if (identity == kIdentityDravik)
        return TvStringEx("QST Dravik MkII");
    if (identity == kIdentityPellor)
        return TvStringEx("QST Pellor MkII");
    // Any other identity ends here, including 0xFFFFFFFF for no controller.
    return QSTGetText(QSTText("BASE", "NONE"));
}

// All four edges count as inside: for kAnimationSpot that is x from 23 to 54 and y from 145 to
// 160.
bool Contains(const XGRect& rect, const XGPoint& point) {
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top &&
           point.y <= rect.bottom;
}

} // namespace

QSTUtilityAboutBox::QSTUtilityAboutBox() : XGPanelWidget(1, kFrame, kBackground, nullptr) {
    // It takes the keyboard while it is up, so that the keys that close a dialog close it.
    SetFlags(kXGFlagFocusable, true);
    m_title =
        AddLine({1, 10, 301, 25}, QSTText("APP_", "TITL").text, kTitleColour, kXGFontStyleBold);
    m_version = AddLine({1, 25, 301, 40}, "", kTextColour, kXGFontStyleBold);
    m_device = AddLine({1, 70, 301, 85}, "", kTextColour, 0);
    m_firmware = AddLine({1, 85, 301, 100}, "", kTextColour, 0);
    m_notice = AddLine({1, 145, 301, 160}, "", kTitleColour, 0);
}

XGTextWidget* QSTUtilityAboutBox::AddLine(const XGRect& frame, const char* text, XGColor colour,
                                          std::uint32_t style) {
    auto* line =
        new XGTextWidget(0, frame, text, XGMakeFontDesc("Verdana", kXGFontFamilySans, style),
                         kPixelSize, colour, XGColor{0, 0, 0, 0}, nullptr);
    line->SetAlignment(kCentred, false);
    // Every click reaches the box.
    line->SetFlags(kXGFlagMouseTransparent, true);
    AddChild(line, true);
    return line;
}

void QSTUtilityAboutBox::SetLine(XGTextWidget& line, const TvStringEx& text) {
    const TvStringEx cut =
        text.GetLength() > kMaxLineCharacters ? text.Left(kMaxLineCharacters) : text;
    line.SetText(cut.CStr(), true);
}

bool QSTUtilityAboutBox::Open(XGRootWidget& root, std::uint32_t programVersion,
                              std::uint32_t identity, std::uint32_t firmwareVersion) {
    XGModalLayer* layer = root.BeginModal();
    if (layer == nullptr)
        return false;
    // Done after the layer check, so a refused Open leaves the box unchanged, and before AddChild,
    // so the box enters the layer already filled in and placed.
    Prepare(root.GetFrame(), programVersion, identity, firmwareVersion);
    layer->AddChild(this, true);
    SetFocus(true, true);
    return true;
}

void QSTUtilityAboutBox::Prepare(const XGRect& area, std::uint32_t programVersion,
                                 std::uint32_t identity, std::uint32_t firmwareVersion) {
    // An earlier animation would have left its own colour and alpha on the panel.
    SetBackgroundColor(kBackground, true);
    const XGRect frame = GetFrame();
    MoveTo({(XGRectWidth(area) - XGRectWidth(frame)) / 2,
            (XGRectHeight(area) - XGRectHeight(frame)) / 2},
           true);
    SetLine(*m_title, QSTGetText(QSTText("APP_", "TITL")));
    SetLine(*m_notice, QSTGetFormattedText(QSTText("ABUT", "COPY"), {TvStringEx("\u00A9")}));
    SetLine(*m_version, WithValue(QSTText("ABUT", "VERS"),
                                  FormatVersion(programVersion, kTvVersionDropZeroBuildNoLetter)));
    SetLine(*m_device, WithValue(QSTText("ABUT", "COND"), DeviceName(identity)));
    SetLine(*m_firmware, WithValue(QSTText("ABUT", "DEVV"),
                                   FormatVersion(firmwareVersion, kTvVersionDropZeroBuild)));
}

void QSTUtilityAboutBox::DrawOverlay(XGDrawContext& context) {
    const XGRect bounds = GetLocalBounds();
    context.FrameRect({0, 0, bounds.right - 1, bounds.bottom}, kFrameColour, kFramePen);
    XGPanelWidget::DrawOverlay(context);
}

void QSTUtilityAboutBox::OnMouseDown(const XGPoint& point, std::int32_t, std::uint8_t) {
    // Tested first, since a press anywhere else closes the box. Pressing the spot again during the
    // animation restarts it from the colour then on show.
    if (Contains(kAnimationSpot, point)) {
        StartAnimation();
        return;
    }
    Close();
}

void QSTUtilityAboutBox::OnKeyDown(std::uint32_t key, std::uint8_t, bool) {
    if (key == kXGKeyEscape || key == kXGKeyReturn || key == kXGKeySpace)
        Close();
}

void QSTUtilityAboutBox::Close() {
    // Ticks are stopped even when the box has no root, so a box that is kept does not go on
    // animating.
    SetFlags(kXGFlagWantsTicks, false);
    if (XGRootWidget* root = GetRoot())
        root->EndModal();
}

void QSTUtilityAboutBox::StartAnimation() {
    m_animationStart = 0;
    m_random.seed(static_cast<std::uint32_t>(std::time(nullptr)));
    SetFlags(kXGFlagWantsTicks, true);
}

void QSTUtilityAboutBox::OnTick(std::uint32_t elapsedMs) {
    // Zero marks an animation that has not begun. The tick that begins it cannot step as well,
    // because its time difference is 0.
    if (m_animationStart == 0) {
        m_animationStart = elapsedMs;
        m_stepInterval = kStepMs;
        m_rising = true;
        const XGColor background = GetBackgroundColor();
        m_alpha = background.alpha;
        m_red = background.red;
        m_green = background.green;
        m_blue = background.blue;
    }
    // The start stays where it is: after the first few milliseconds every tick is one step.
    if (elapsedMs - m_animationStart <= m_stepInterval)
        return;
    // With a start at 1000 and an interval of 5, a tick at 1005 still waits and one at 1006 steps.
    StepAnimation();
}

void QSTUtilityAboutBox::StepAnimation() {
    m_alpha = static_cast<std::uint8_t>(m_rising ? m_alpha + kAlphaStep : m_alpha - kAlphaStep);
    if (m_alpha < kLowestAlpha)
        m_alpha = kLowestAlpha;
    if (m_alpha == 255) {
        m_rising = false;
    } else if (m_alpha == kLowestAlpha) {
        m_rising = true;
        // A new colour is drawn only at the lowest alpha, where the change shows least. Each
        // channel comes out between 0 and 254.
        m_red = static_cast<std::uint8_t>(m_random() % 255);
        m_blue = static_cast<std::uint8_t>(m_random() % 255);
        m_green = static_cast<std::uint8_t>(m_random() % 255);
    }
    SetBackgroundColor({m_red, m_green, m_blue, m_alpha}, true);
    // The notice line's colour is given to all five lines, so from the first step the version,
    // device and firmware lines lose their own text colour.
    XGColor text = m_notice->GetTextColor();
    text.alpha = m_alpha;
    for (XGTextWidget* line : {m_title, m_notice, m_version, m_device, m_firmware})
        line->SetTextColor(text, true);
}
