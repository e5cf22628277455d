// The tips on the control table: each column heading, and each field under it in every row,
// tells what the column means (the pointer resting on it, as the window asks), in the user's
// language; the mode tip names the modes the mode menu offers.
#include "EditorFixture.h"

#include <filesystem>
#include <memory>
#include <string>

#include "app/QSTUtilitySettingKeys.h"
#include "app/QSTUtilityStrings.h"
#include "app/QSTUtilityTexts.h"
#include "app/TvPrefStorage.h"
#include "common/TempFolder.h"
#include "support/TvStringManager.h"
#include "support/expat/TvXMLParserExpat.h"
#include "xg/XGPopupMenuWidget.h"
#include "xg/XGTextMenuWidget.h"
#include "xg/XGTextWidget.h"

namespace fs = std::filesystem;

namespace {

struct Column {
    const char* heading;
    QSTUtilityText tip;
};
// In the order of the headings and of each row's widgets.
const Column kColumns[] = {
    {"Control", QSTText("TIPS", "CTRL")}, {"MIDI Command", QSTText("ACCS", "dTYP")},
    {"Value", QSTText("ACCS", "dCMD")},   {"Port", QSTText("ACCS", "dPRT")},
    {"Channel", QSTText("ACCS", "dCHN")}, {"Mode", QSTText("ACCS", "dMOD")},
    {"CC", QSTText("ACCS", "dCC1")},      {"Val", QSTText("ACCS", "dVL1")},
    {"CC", QSTText("ACCS", "dCC2")},      {"Val", QSTText("ACCS", "dVL2")},
};
constexpr std::int32_t kColumnCount = 10;

class ColumnTipsTest : public EditorTest {
protected:
    // The tip the window shows with the pointer resting on widget; empty for none.
    std::string TipOver(const XGWidget* widget) {
        XGTooltip tip;
        return port.QueryTooltip(Centre(widget), false, tip) ? tip.text : std::string();
    }
    XGWidget* Heading(std::int32_t column) const { return Table()->GetChildAt(column); }
    // Every item of the menu is named in text.
    static void ExpectNamesEveryItem(const std::string& text, const XGTextMenuWidget* menu) {
        const XGPopupMenuWidget* items = menu->GetPopupMenu();
        ASSERT_GT(items->GetItemCount(), 0);
        for (std::int32_t i = 0; i < items->GetItemCount(); ++i)
            EXPECT_NE(text.find(items->GetItemAt(i)->text), std::string::npos)
                << "\"" << items->GetItemAt(i)->text << "\" is not explained";
    }
    // Modes of a switch on MIDI CC, then the step modes of Program Change.
    void ExpectModeTipNamesEveryMode(QSTUtilityButtonRow* row) {
        const std::string tip = TipOver(Heading(5));
        row->GetTypeMenu()->SetValue(kMsgMidiCC, kXGNotifyValueChanged, true);
        ExpectNamesEveryItem(tip, row->GetModeMenu());
        row->GetTypeMenu()->SetValue(kMsgProgramChange, kXGNotifyValueChanged, true);
        ExpectNamesEveryItem(tip, row->GetModeMenu());
    }
};

} // namespace

TEST_F(ColumnTipsTest, EachHeadingAndEveryFieldBelowItTellWhatTheColumnMeans) {
    MakeView();
    for (std::int32_t column = 0; column < kColumnCount; ++column) {
        const Column& c = kColumns[column];
        SCOPED_TRACE(c.heading);
        const auto* heading = static_cast<const XGTextWidget*>(Heading(column));
        ASSERT_STREQ(heading->GetText(), c.heading);
        const std::string tip(QSTGetFormattedText(c.tip, {TvStringEx("\n")}).View());
        EXPECT_EQ(TipOver(heading), tip);
        // Disabled fields too: an unassigned row is where a user wonders what a column is for.
        for (std::int32_t index = 0; index < Table()->GetRowCount(); ++index)
            EXPECT_EQ(TipOver(RowAt(index)->GetChildAt(column)), tip) << "row " << index;
    }
    EXPECT_NE(TipOver(Heading(6)), TipOver(Heading(8))) << "the two CC columns are told apart";
    EXPECT_NE(TipOver(Heading(7)), TipOver(Heading(9)));
    EXPECT_NE(TipOver(Heading(3)).find("All"), std::string::npos) << "the port's All is explained";
    ExpectModeTipNamesEveryMode(RowAt(0));
}

TEST_F(ColumnTipsTest, TheTipsAreInTheUsersLanguage) {
    const TempFolder temp{"qst-column-tips"};
    const fs::path folder(temp.Path());
    const fs::path strings = fs::path(QST_SOURCE_DIR) / "resources/strings";
    fs::create_directories(folder / "res");
    for (const char* file : {"qst-control.eng.lang", "qst-control.deu.lang"})
        fs::copy_file(strings / file, folder / "res" / file);
    TvXMLParserExpat::Install();
    TvPrefStorage settings(TvStringEx((folder / "settings.ini").c_str()));
    ASSERT_TRUE(QSTWriteSetting(settings, kQSTSettingLanguage, TvStringEx("deu")));
    const std::unique_ptr<TvStringManager> german =
        QSTUtilityLoadStrings(settings, TvStringEx((folder / "res").c_str()));
    MakeView();
    EXPECT_EQ(TipOver(Heading(3)),
              "Der Port, auf dem das Element sendet: 1 bis 4 oder alle Ports.");
    EXPECT_EQ(TipOver(RowAt(2)->GetChildAt(3)), TipOver(Heading(3)));
    // The German tip names the German modes ("Rastend", "Tastend" ...), as the menu shows them.
    ExpectModeTipNamesEveryMode(RowAt(0));
    DropView(); // before the strings it was built with
}
