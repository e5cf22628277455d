// The dialog layer without a window system: the rules every back end shares (message box
// buttons and answers, file filters, the extension rule, centring, access keys, text copies),
// the null control, and TvDialog's routing through the test back end.
#include "support/TvDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RecordingDialog.h"
#include "support/TvDialogBackend.h"
#include "support/TvDialogBackendTest.h"
#include "support/TvDialogRules.h"
#include "support/TvNullCtrl.h"

namespace {

TEST(TvDialogRules, MessageBoxButtonsAndAnswers) {
    struct Case {
        std::int32_t set;
        std::vector<std::int32_t> results; // in the order the buttons show
        std::int32_t escape;
    };
    // Without a Cancel button, escape gives No, or OK if that is the only one. In the Cancel, Try,
    // Continue set Cancel stands first, so it is both the default and the escape answer. 42 is no
    // known set and falls back to a single OK.
    const Case kCases[] = {
        {kTvMsgButtonsOK, {kTvMsgResultOK}, kTvMsgResultOK},
        {kTvMsgButtonsOKCancel, {kTvMsgResultOK, kTvMsgResultCancel}, kTvMsgResultCancel},
        {kTvMsgButtonsYesNo, {kTvMsgResultYes, kTvMsgResultNo}, kTvMsgResultNo},
        {kTvMsgButtonsYesNoCancel,
         {kTvMsgResultYes, kTvMsgResultNo, kTvMsgResultCancel},
         kTvMsgResultCancel},
        {kTvMsgButtonsRetryCancel, {kTvMsgResultRetry, kTvMsgResultCancel}, kTvMsgResultCancel},
        {kTvMsgButtonsCancelTryContinue,
         {kTvMsgResultCancel, kTvMsgResultRetry, kTvMsgResultContinue},
         kTvMsgResultCancel},
        {42, {kTvMsgResultOK}, kTvMsgResultOK},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.set);
        std::vector<std::int32_t> results;
        for (const TvMessageBoxButton& b : TvMessageBoxButtons(c.set))
            results.push_back(b.result);
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(TvMessageBoxDefaultResult(c.set), c.results.front());
        EXPECT_EQ(TvMessageBoxEscapeResult(c.set), c.escape);
        // A default that is one of the buttons is kept; any other is the first button.
        EXPECT_EQ(TvMessageBoxDefaultResult(c.set, c.results.back()), c.results.back());
        EXPECT_EQ(TvMessageBoxDefaultResult(c.set, 99), c.results.front());
    }
}

// The fields between the bars go in pairs, description and patterns, and an empty description ends
// the list. In the first filter the double bar after *.qst is such an end, so the rest is dropped.
TEST(TvDialogRules, FileFilter) {
    const auto entries = TvParseFileFilter(
        "QST MK.II Patch files (*.qst)|*.qst||All files|*|ignored after the end|*.x");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].description.CStr(), "QST MK.II Patch files (*.qst)");
    ASSERT_EQ(entries[0].patterns.size(), 1u);
    EXPECT_STREQ(entries[0].patterns[0].CStr(), "*.qst");

    // Patterns are split at the semicolon and lose the blank in front, but keep their case.
    const auto several = TvParseFileFilter("Patches|*.qst; *.QSP|No pattern||");
    ASSERT_EQ(several.size(), 1u) << "a description without patterns is dropped";
    ASSERT_EQ(several[0].patterns.size(), 2u);
    EXPECT_STREQ(several[0].patterns[1].CStr(), "*.QSP");
    EXPECT_TRUE(TvParseFileFilter("").empty());
    EXPECT_TRUE(TvParseFileFilter("|||").empty());
    EXPECT_EQ(TvParseFileFilter("A|*.a|B|*.b").size(), 2u) << "the closing bars may be missing";
}

TEST(TvDialogRules, DefaultExtension) {
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // An extension already there wins, even a foreign one, and its case is kept. A trailing dot is
    // filled in rather than doubled. A dot that starts the name or stands in a folder's name makes
    // no extension, so .qst becomes .qst.qst. A path ending in a slash has no file name to extend.
    const Case kCases[] = {
        {"/home/u/My Set", "qst", "/home/u/My Set.qst"},
        {"/home/u/My Set.qst", "qst", "/home/u/My Set.qst"},
        {"/home/u/My Set.QST", "qst", "/home/u/My Set.QST"},
        {"/home/u/live.v2.txt", "qst", "/home/u/live.v2.txt"},
        {"/home/u/trailing.", "qst", "/home/u/trailing.qst"},
        {"/home/u/.qst", "qst", "/home/u/.qst.qst"},
        {"/home/u.d/set", "qst", "/home/u.d/set.qst"},
        {"set", "qst", "set.qst"},
        {"/home/u/", "qst", "/home/u/"},
        {"/home/u/set", "", "/home/u/set"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(TvApplyDefaultExtension(c.path, c.extension).CStr(), c.expected);
    }
    // The slash goes with the file name, except for the root, which would otherwise look like a
    // path without a folder.
    EXPECT_STREQ(TvParentFolder("/home/u/set.qst").CStr(), "/home/u");
    EXPECT_STREQ(TvParentFolder("/set.qst").CStr(), "/");
    EXPECT_STREQ(TvParentFolder("set.qst").CStr(), "");
}

TEST(TvDialogRules, CentringStaysInsideTheWorkArea) {
    const TvDlgRect work{0, 0, 1280, 1000};
    struct Case {
        const char* name;
        TvDlgRect reference;
        TvDlgRect expected; // for a 400 x 200 window
    };
    // Rectangles are left, top, right, bottom. In the second row the parent's centre is (1300,
    // 300), so the window would span 1100 to 1500; it moves left until its right edge is at 1280.
    // In the third, the centre (-100, 1000) gives a left of -300, raised to 0, and a bottom of
    // 1100, brought back to 1000.
    const Case kCases[] = {
        {"centred", {200, 100, 1000, 700}, {400, 300, 800, 500}},
        {"parent at the right edge", {1100, 100, 1500, 500}, {880, 200, 1280, 400}},
        {"parent at the bottom left", {-300, 900, 100, 1100}, {0, 800, 400, 1000}},
        {"no parent: the work area", work, {440, 400, 840, 600}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TvCenterRect({0, 0, 400, 200}, c.reference, work), c.expected);
    }
    // Larger than the work area: the top-left corner stays on the screen.
    EXPECT_EQ(TvCenterRect({0, 0, 1400, 200}, {0, 0, 1280, 1000}, work),
              (TvDlgRect{0, 400, 1400, 600}));
}

TEST(TvDialogRules, AccessKeys) {
    struct Case {
        const char* ours;
        const char* gtk;
        const char* plain;
    };
    // A doubled marker stands for the character itself, so && becomes a single ampersand, and a
    // plain underscore is doubled for GTK. Each row goes there and back, so the two conversions
    // must undo each other on these texts.
    const Case kCases[] = {
        {"&Yes", "_Yes", "Yes"},
        {"Ö&ffnen", "Ö_ffnen", "Öffnen"},
        {"Save && Load", "Save & Load", "Save & Load"},
        {"snake_case", "snake__case", "snake_case"},
        {"OK", "OK", "OK"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ours);
        EXPECT_STREQ(TvAccessKeyToUnderline(c.ours).CStr(), c.gtk);
        EXPECT_STREQ(TvUnderlineToAccessKey(c.gtk).CStr(), c.ours);
        EXPECT_STREQ(TvStripAccessKey(c.ours).CStr(), c.plain);
    }
}

TEST(TvDialogRules, TextCopyMeasuresAndCutsAtWholeCharacters) {
    // Goes in as the buffer's capacity and comes back as the size the whole text needs. With a
    // null buffer the text is only measured: three characters and the terminator make 4.
    std::uint32_t size = 0;
    EXPECT_EQ(TvDlgCopyText("a\nb", nullptr, size), kTvOK);
    EXPECT_EQ(size, 4u);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    size = 4;
    // "Ä" is two bytes: it does not fit after "ab" in four bytes with the terminator.
    EXPECT_EQ(TvDlgCopyText("abÄc", buffer, size), kTvOK);
    EXPECT_STREQ(buffer, "ab");
    // This is the size of the uncut text: 1 + 1 + 2 + 1 bytes and the terminator. The status is
    // kTvOK even after a cut, so a caller notices one by comparing this size with the capacity.
    EXPECT_EQ(size, 6u);
    size = 1;
    EXPECT_EQ(TvDlgCopyText("abc", buffer, size), kTvOK);
    EXPECT_STREQ(buffer, "");
}

// Setters fail with a status and getters give neutral values, so code that looked up a control
// that is not there can go on without testing for null.
TEST(TvNullCtrl, AnswersHarmlessly) {
    ITvDlgCtrl& null = TvNullCtrl::Get();
    EXPECT_EQ(null.SetValue(3), kTvDlgErrNotSupported);
    EXPECT_EQ(null.GetValue(), 0);
    EXPECT_EQ(null.SetText("x"), kTvDlgErrNotSupported);
    EXPECT_EQ(null.Command(1), -1);
    EXPECT_EQ(null.GetID(), 0);
    EXPECT_EQ(null.GetHandle(), nullptr);
    EXPECT_FALSE(null.IsEnabled());
    EXPECT_TRUE(TvDlgGetText(null).IsEmpty());
}

TEST(TvDialog, WithoutABackEndNothingShows) {
    // The back end is shared by the whole process, so the test clears it itself.
    TvDialogBackend::Install(nullptr);
    TvDialog dialog("/nowhere", 1, nullptr);
    EXPECT_EQ(dialog.DoModal(), kTvDlgErrNoImplementation);
    EXPECT_EQ(dialog.Create(), kTvDlgErrNoImplementation);
    EXPECT_EQ(dialog.SetTitle("x"), kTvDlgErrNoImplementation);
    EXPECT_EQ(&dialog.GetControl(1003), &TvNullCtrl::Get());
    TvFileDialogRequest files;
    EXPECT_FALSE(TvFileDialog(files));
    EXPECT_TRUE(files.chosenPath.IsEmpty());
    testing::internal::CaptureStderr();
    // With no box to show, the text goes to stderr and the answer is the default, here Yes as the
    // first button, not the escape answer Cancel.
    EXPECT_EQ(TvMessageBox(nullptr, "Title", "Nobody reads this", kTvMsgIconError,
                           kTvMsgButtonsYesNoCancel),
              kTvMsgResultYes);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Nobody reads this"), std::string::npos);
}

class TvDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        using Kind = TvDialogBackendTest::Kind;
        // The radio group's 3 is its number of buttons: it takes the ids 50 to 52, and only 50
        // finds it as a control.
        m_backend.DefineTemplate(7, {{1, Kind::kButton},
                                     {2, Kind::kButton},
                                     {30, Kind::kButton},
                                     {40, Kind::kCheckBox},
                                     {50, Kind::kRadioGroup, 3},
                                     {60, Kind::kEdit}});
        TvDialogBackend::Install(&m_backend);
    }
    // Runs before m_backend is destroyed, so the installed pointer does not dangle.
    void TearDown() override { TvDialogBackend::Install(nullptr); }

    TvDialogBackendTest m_backend;
};

TEST_F(TvDialogTest, ButtonsEndOrCommand) {
    RecordingDialog dialog("/test", 7, nullptr);
    dialog.okAllowed = false;
    // The script runs inside DoModal, so it has to be queued first.
    m_backend.QueueDialog([&](TvDlgImplTest& d) {
        d.PressReturn(); // OnOK refuses: still open
        EXPECT_TRUE(d.IsOpen());
        d.Click(30);
        d.PressEscape();
        EXPECT_FALSE(d.IsOpen());
    });
    EXPECT_EQ(dialog.DoModal(), kTvDlgResultCancel);
    // The refused OK is in the log too, so an entry shows that the handler was called, not that
    // the dialog ended.
    EXPECT_EQ(dialog.log, "init ok command30 cancel destroy ");
    EXPECT_EQ(dialog.GetRegistry().GetCount(), 0u) << "the adapters go with the window";

    dialog.okAllowed = true;
    dialog.log.clear();
    m_backend.QueueDialog([](TvDlgImplTest& d) { d.PressReturn(); });
    EXPECT_EQ(dialog.DoModal(), kTvDlgResultOK) << "a dialog runs again";
    EXPECT_EQ(dialog.log, "init ok destroy ");
}

// A dialog that refuses to open after its init step is still destroyed. Template 8 is not defined,
// which counts as a failed creation and not as a refusal.
TEST_F(TvDialogTest, RefusedOpening) {
    RecordingDialog dialog("/test", 7, nullptr);
    dialog.openAllowed = false;
    EXPECT_EQ(dialog.DoModal(), kTvDlgResultRefused);
    EXPECT_EQ(dialog.log, "init destroy ");
    RecordingDialog missing("/test", 8, nullptr);
    EXPECT_EQ(missing.DoModal(), kTvDlgErrCreate);
}

TEST_F(TvDialogTest, ControlsByIdWithNullForTheRest) {
    RecordingDialog dialog("/test", 7, nullptr);
    m_backend.QueueDialog([&](TvDlgImplTest& d) {
        ITvDlgCtrl& group = dialog.GetControl(50);
        // The group's value is the index of the chosen button, 0 to 2: setting 1 marks id 51 and
        // leaves 50 unmarked, and 3 is out of range.
        EXPECT_EQ(group.SetValue(1), kTvOK);
        EXPECT_EQ(group.GetValue(), 1);
        EXPECT_EQ(d.GetShownValue(51), 1);
        EXPECT_EQ(d.GetShownValue(50), 0);
        EXPECT_EQ(group.SetValue(3), kTvDlgErrCannotSet);
        EXPECT_EQ(&dialog.GetControl(51), &TvNullCtrl::Get()) << "later radio buttons";
        EXPECT_EQ(&dialog.GetControl(99), &TvNullCtrl::Get());
        EXPECT_EQ(dialog.GetControl(40).SetValue(0), kTvOK) << "unchanged: no notice";
        EXPECT_EQ(dialog.GetControl(40).SetValue(1), kTvOK);
        // This click accounts for the only changed50 in the log: setting the group by code above
        // left no entry, while setting the check box did.
        d.ClickRadio(50, 2);
        EXPECT_EQ(dialog.GetControl(60).SetText("-12"), kTvOK);
        EXPECT_EQ(dialog.GetControl(60).GetValue(), -12);
        EXPECT_EQ(dialog.GetControl(60).SetText("12a"), kTvOK);
        // -1 could also be a number read from the field, so GetLastStatus is needed to tell a
        // failure apart.
        EXPECT_EQ(dialog.GetControl(60).GetValue(), -1);
        EXPECT_EQ(dialog.GetControl(60).GetLastStatus(), kTvDlgErrCannotRead);
        d.CloseBox();
    });
    EXPECT_EQ(dialog.DoModal(), kTvDlgResultCancel);
    EXPECT_EQ(dialog.log, "init changed40 changed50 cancel destroy ");
}

} // namespace
