#pragma once
// Assertion reports in a GTK message dialog. Only the thread that made the presenter (the one
// that runs the GTK main loop) shows dialogs, and only while GTK has a display; anywhere else
// the report stays on standard error alone.
#include <thread>

#include "support/TvAssertion.h"

class TvAssertionPresenterGtk : public ITvAssertionPresenter {
public:
    TvAssertionPresenterGtk() : m_thread(std::this_thread::get_id()) {}
    Choice Present(const char* title, const char* report, bool abortRetryIgnore) override;

private:
    std::thread::id m_thread;
};

// Makes the process-wide presenter for the calling thread and installs it. The program's main
// calls it on the GTK main thread once GTK is up.
void TvAssertionInstallGtk();
