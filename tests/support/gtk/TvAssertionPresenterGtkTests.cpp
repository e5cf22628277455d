// The GTK message dialog of assertion reports, on an X server of the test's own: its buttons,
// its default, the choice each answer gives, and where it declines to show anything.
#include "support/gtk/TvAssertionPresenterGtk.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <thread>

#include "common/PrivateXServer.h"

namespace {

PrivateXServer g_server;

// Response ids under which the presenter's buttons are looked up, so both sides must agree. They
// are positive because GTK's own responses, such as GTK_RESPONSE_DELETE_EVENT, are negative.
enum : gint { kAbort = 1, kRetry = 2, kIgnore = 3 };

// Null when no visible dialog has the title, which lets the timer below ask again. The list is the
// caller's to free, the windows in it are not; g_strcmp0 accepts a window without a title.
GtkDialog* FindDialog(const char* title) {
    GList* toplevels = gtk_window_list_toplevels();
    GtkDialog* found = nullptr;
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        if (GTK_IS_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)) &&
            g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), title) == 0)
            found = GTK_DIALOG(item->data);
    }
    g_list_free(toplevels);
    return found;
}

// An empty string stands for a missing button. The label keeps the underscore that marks the
// mnemonic.
std::string ButtonLabel(GtkDialog* dialog, gint response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    return button ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

// What the user does once the dialog is up; it runs inside the dialog's own main loop.
struct Answer {
    std::function<void(GtkDialog*)> inspect;
    gint response;
    // Also tells whether the timer has removed itself.
    bool seen = false;
};

// Timer callback, repeated until the dialog is mapped. It then inspects and answers the dialog,
// whose loop ends with the response; G_SOURCE_REMOVE ends the timer, so it answers once.
gboolean AnswerWhenShown(gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    GtkDialog* dialog = FindDialog("Assertion Failed!");
    if (dialog == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(dialog)))
        return G_SOURCE_CONTINUE;
    answer->seen = true;
    if (answer->inspect)
        answer->inspect(dialog);
    gtk_dialog_response(dialog, answer->response);
    return G_SOURCE_REMOVE;
}

ITvAssertionPresenter::Choice PresentAndAnswer(ITvAssertionPresenter& presenter, bool ask,
                                               Answer& answer) {
    // The timer has to be in place first, because Present blocks until the dialog is answered.
    const guint source = g_timeout_add(10, &AnswerWhenShown, &answer);
    const auto choice = presenter.Present("Assertion Failed!", "report line   \nsecond", ask);
    // If the dialog never came up, the timer is still live and points to the caller's Answer,
    // which may soon be gone. If it did, the source has removed itself, and removing its id again
    // would draw a GLib warning.
    if (!answer.seen)
        g_source_remove(source);
    return choice;
}

class GtkDialogTest : public ::testing::Test {
protected:
    // gtk_init_check reports a missing display instead of ending the process, and it is not tried
    // when the server did not start.
    static void SetUpTestSuite() { s_ready = g_server.Start() && gtk_init_check(nullptr, nullptr); }
    void SetUp() override {
        if (!s_ready)
            GTEST_SKIP() << "no X server (Xvfb) for the GTK dialog";
    }
    static bool s_ready;
};
bool GtkDialogTest::s_ready = false;

} // namespace

// Runs first, before any display is open.
TEST(AssertionPresenterGtk, WithoutADisplayNothingIsShown) {
    // The server and GTK are first started by the suite set-up of GtkDialogTest, and gtest runs
    // suites in order of definition unless told to shuffle.
    TvAssertionPresenterGtk presenter;
    EXPECT_EQ(presenter.Present("Assertion Failed!", "report", true),
              ITvAssertionPresenter::kNotShown);
}

TEST_F(GtkDialogTest, AbortRetryIgnoreWithIgnoreAsTheDefault) {
    TvAssertionPresenterGtk presenter;
    struct Case {
        gint response;
        ITvAssertionPresenter::Choice choice;
    };
    const Case kCases[] = {
        {kAbort, ITvAssertionPresenter::kAbort},
        {kRetry, ITvAssertionPresenter::kRetry},
        {kIgnore, ITvAssertionPresenter::kIgnore},
        {GTK_RESPONSE_DELETE_EVENT, ITvAssertionPresenter::kIgnore}, // closed by the window
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.response);
        Answer answer{[](GtkDialog* dialog) {
                          EXPECT_EQ(ButtonLabel(dialog, kAbort), "_Abort");
                          EXPECT_EQ(ButtonLabel(dialog, kRetry), "_Retry");
                          EXPECT_EQ(ButtonLabel(dialog, kIgnore), "_Ignore");
                          EXPECT_TRUE(gtk_widget_has_default(
                              gtk_dialog_get_widget_for_response(dialog, kIgnore)));
                          gchar* text = nullptr;
                          // g_object_get returns a copy that has to be freed. The three spaces
                          // before the line break of the report are gone from it.
                          g_object_get(dialog, "secondary-text", &text, nullptr);
                          EXPECT_STREQ(text, "report line\nsecond"); // padding dropped
                          g_free(text);
                      },
                      c.response};
        EXPECT_EQ(PresentAndAnswer(presenter, true, answer), c.choice);
        EXPECT_TRUE(answer.seen);
    }
}

TEST_F(GtkDialogTest, OKOnlyAnswersOKHoweverItCloses) {
    TvAssertionPresenterGtk presenter;
    // Without the question there is one answer, so closing the window must give the same choice as
    // the button.
    for (gint response : {GTK_RESPONSE_OK, GTK_RESPONSE_DELETE_EVENT}) {
        Answer answer{[](GtkDialog* dialog) {
                          EXPECT_EQ(gtk_dialog_get_widget_for_response(dialog, kAbort), nullptr);
                          EXPECT_NE(gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK),
                                    nullptr);
                      },
                      response};
        EXPECT_EQ(PresentAndAnswer(presenter, false, answer), ITvAssertionPresenter::kOK);
        EXPECT_TRUE(answer.seen);
    }
}

// Another thread never touches GTK: its reports stay on standard error.
TEST_F(GtkDialogTest, OnlyTheGtkThreadShowsDialogs) {
    TvAssertionPresenterGtk presenter;
    // Starts as a value the test does not expect, so kNotShown has to come from the thread; join
    // makes its write visible here.
    ITvAssertionPresenter::Choice choice = ITvAssertionPresenter::kOK;
    std::thread other([&] { choice = presenter.Present("Assertion Failed!", "report", true); });
    other.join();
    EXPECT_EQ(choice, ITvAssertionPresenter::kNotShown);
}

// The whole road: a report in the asking mode, answered Retry in the dialog, returns.
TEST_F(GtkDialogTest, AReportAnsweredRetryGoesOn) {
    TvAssertionInstallGtk();
    TvSetAssertionMode(kTvAssertAskAbortRetryIgnore);
    Answer answer{[](GtkDialog* dialog) {
                      gchar* text = nullptr;
                      g_object_get(dialog, "secondary-text", &text, nullptr);
                      EXPECT_NE(std::string(text).find("\tCond:\tfrom the test"),
                                std::string::npos);
                      g_free(text);
                  },
                  kRetry};
    // The same timer handling as in PresentAndAnswer, which does not fit here because
    // AssertionReport calls the presenter itself.
    const guint source = g_timeout_add(10, &AnswerWhenShown, &answer);
    testing::internal::CaptureStderr();
    AssertionReport("from the test", "here.cpp", 1, nullptr);
    (void)testing::internal::GetCapturedStderr();
    if (!answer.seen)
        g_source_remove(source);
    EXPECT_TRUE(answer.seen);
    // The mode and the presenter are process-wide, so they are set before another test runs.
    TvSetAssertionMode(kTvAssertShowAndExit);
    TvSetAssertionPresenter(nullptr);
}
