// The About box in the test port's modal layer: its lines for no controller and for each model,
// where a click starts the animation and where it closes the box, and the animation's course.
#include <gtest/gtest.h>

#include <string>

#include "app/editor/QSTUtilityAboutBox.h"
#include "device/ControllerModel.h"
#include "support/TvVersion.h"
#include "xg/XGModalLayer.h"
#include "xg/XGRootWidget.h"
#include "xg/XGTextWidget.h"
#include "xg/XGWindowPortTest.h"

namespace {

constexpr std::uint32_t kNoController = 0xFFFFFFFFu;
constexpr std::uint32_t kFirmware103 = 0x01030000u;

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        port.ShowRoot();
        root = port.GetRootWidget();
    }
    void TearDown() override {
        if (XGWidget* layer = box.GetParent())
            layer->RemoveChild(&box, false);
    }
    // As the About command shows it.
    void Show(std::uint32_t identity, std::uint32_t firmware) {
        ASSERT_TRUE(box.Open(*root, kProgramVersion, identity, firmware));
    }
    // A point of the box, in the root's coordinates.
    XGPoint At(std::int32_t x, std::int32_t y) const {
        const XGRect frame = box.GetScreenFrame();
        return {frame.left + x, frame.top + y};
    }
    bool Shown() const { return box.GetParent() != nullptr && root->IsModalActive(); }

    static constexpr std::uint32_t kProgramVersion = 0x01030000u;
    XGWindowPortTest port{760, 560};
    XGRootWidget* root = nullptr;
    QSTUtilityAboutBox box;
};

TEST_F(AboutBoxTest, LinesNameTheProgramTheControllerAndItsFirmware) {
    const struct {
        const char* name;
        std::uint32_t identity;
        std::uint32_t firmware;
        const char* device;
        const char* firmwareLine;
    } cases[] = {
        {"no controller", kNoController, 0, "Connected Device: None",
         "Device Firmware Version: 0.00"},
        {"Dravik 1.03", kIdentityDravik, kFirmware103, "Connected Device: QST Dravik MkII",
         "Device Firmware Version: 1.03"},
        {"Pellor 1.03a", kIdentityPellor, PackVersion(1, 0, 3, 0, 'a'),
         "Connected Device: QST Pellor MkII", "Device Firmware Version: 1.03a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(c.identity, c.firmware);
        EXPECT_STREQ(box.GetTitleLine().GetText(), "Tavrin QST Control");
        EXPECT_STREQ(box.GetVersionLine().GetText(), "Version: 1.03") << "as the splash has it";
        EXPECT_STREQ(box.GetDeviceLine().GetText(), c.device);
        EXPECT_STREQ(box.GetFirmwareLine().GetText(), c.firmwareLine);
        EXPECT_NE(std::string(box.GetNoticeLine().GetText()).find("\u00A9"), std::string::npos);
        // Centred in the editor: (760 - 300) / 2, (560 - 170) / 2.
        EXPECT_EQ(box.GetFrame().left, 230);
        EXPECT_EQ(box.GetFrame().top, 195);
        root->EndModal();
        EXPECT_EQ(box.GetParent(), nullptr);
    }
}

TEST_F(AboutBoxTest, TheNoticeSpotStartsTheAnimationAndAnyOtherClickCloses) {
    const struct {
        std::int32_t x, y;
        bool animates;
    } cases[] = {
        {23, 145, true},  {54, 160, true},  {22, 145, false},
        {55, 150, false}, {30, 144, false}, {150, 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Show(kIdentityDravik, kFirmware103);
        port.Click(At(c.x, c.y));
        EXPECT_EQ(box.IsAnimating(), c.animates);
        EXPECT_EQ(Shown(), c.animates);
        if (Shown())
            root->EndModal();
    }
    // A press outside the box closes it too, and leaves a running animation to go on next time.
    Show(kNoController, 0);
    port.Click(At(23, 150));
    port.Click({5, 5});
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(box.IsAnimating());
}

TEST_F(AboutBoxTest, EscapeReturnAndSpaceCloseItOtherKeysDoNot) {
    const struct {
        const char* name;
        std::uint32_t key;
        bool closes;
    } cases[] = {
        {"Escape", kXGKeyEscape, true}, {"Return", kXGKeyReturn, true},
        {"Space", kXGKeySpace, true},   {"Tab", kXGKeyTab, false},
        {"A", kXGKeyA, false},          {"Down", kXGKeyDown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(kIdentityDravik, kFirmware103);
        port.KeyDown(c.key);
        port.KeyUp(c.key);
        EXPECT_EQ(Shown(), !c.closes);
        if (Shown())
            root->EndModal();
    }
    // A running animation stops with the box, as after a click.
    Show(kNoController, 0);
    port.Click(At(23, 150));
    port.KeyDown(kXGKeyEscape);
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(box.IsAnimating());
}

TEST_F(AboutBoxTest, ThePanelFadesUpAndDownAndTheTextsFollow) {
    Show(kIdentityDravik, kFirmware103);
    port.Click(At(23, 145));
    std::uint32_t clock = 1000;
    port.Tick(clock); // the start
    port.Tick(clock + 5);
    EXPECT_EQ(box.GetBackgroundColor().alpha, 190) << "no step within the first 5 ms";
    std::vector<int> alphas;
    for (int step = 0; step < 13 + 41 + 2; ++step) {
        port.Tick(clock += 10);
        alphas.push_back(box.GetBackgroundColor().alpha);
        ASSERT_EQ(box.GetTitleLine().GetTextColor().alpha, alphas.back());
        ASSERT_EQ(box.GetFirmwareLine().GetTextColor().alpha, alphas.back());
    }
    EXPECT_EQ(alphas[0], 195);
    EXPECT_EQ(alphas[12], 255);
    EXPECT_EQ(alphas[13], 250);
    EXPECT_EQ(alphas[53], 50);
    EXPECT_EQ(alphas[54], 55);
    // A click elsewhere ends it.
    port.Click(At(150, 60));
    EXPECT_FALSE(box.IsAnimating());
    EXPECT_FALSE(Shown());
}

} // namespace
