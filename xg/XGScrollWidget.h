#pragma once
// XGScrollWidget: a scroll bar of two arrow buttons (ids 1 and 2) and a thumb (id 3) between
// them. Its value is the thumb's, through the link; button steps move it by the line step.
#include <cstdint>

#include "xg/XGPanelWidget.h"

class XGScrollButton;
class XGScrollThumb;

class XGScrollWidget : public XGPanelWidget {
public:
    static constexpr std::uint32_t kBackButtonID = 1;
    static constexpr std::uint32_t kForwardButtonID = 2;
    static constexpr std::uint32_t kThumbID = 3;

    struct Steps {
        std::int32_t line = 1;
        std::int32_t page = 1;
    };

    // Vertical when taller than wide. Buttons are squares of the smaller side at either end;
    // lineColour draws the arrows, frames and thumb over background.
    XGScrollWidget(std::uint32_t id, const XGRect& frame, XGColor background, XGColor lineColour);

    std::uint32_t GetType() const override { return kXGTypeScroll; }
    // Button steps move the value; every notification then goes on to the parent.
    void OnChildNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument) override;

    // visible of total units shown; the value becomes 0 and the bar redraws.
    void SetScrollRange(std::int32_t visible, std::int32_t total, std::int32_t lineStep,
                        std::int32_t pageStep);
    Steps GetScrollSteps() const;

    XGScrollThumb* GetThumb() const { return m_thumb; }
    XGScrollButton* GetBackButton() const { return m_back; }
    XGScrollButton* GetForwardButton() const { return m_forward; }

private:
    XGScrollThumb* m_thumb;
    XGScrollButton* m_back;
    XGScrollButton* m_forward;
};
