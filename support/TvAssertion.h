#pragma once
// Assertion reports: a description of the failure, the last system error and the call stack,
// shown in a message box (a presenter the GUI layer installs) and on standard error; by the
// assertion mode the process then ends at once, with exit code -1, or goes on.
#include <cstddef>
#include <cstdint>
#include <string>

enum TvAssertionMode : int {
    kTvAssertAskAbortRetryIgnore = 0, // Abort ends the process; Retry and Ignore go on
    kTvAssertShowAndExit = 1,         // the default: OK, then the process ends
    kTvAssertExitSilently = 3,
    // Any other value: the report is neither shown nor does it end the process.
};

void TvSetAssertionMode(int mode);
int TvGetAssertionMode();

// Runs just before an assertion ends the process (it must not return to the program).
using TvAssertionPreExitHook = void (*)();
void TvSetAssertionPreExitHook(TvAssertionPreExitHook hook);

// The message box of the reports. Without one, the report goes to standard error only.
class ITvAssertionPresenter {
public:
    enum Choice { kNotShown, kOK, kAbort, kRetry, kIgnore };
    virtual ~ITvAssertionPresenter() = default;
    // Shows the report, modal, on the calling thread; kNotShown when it cannot show one there
    // (no display, or not the thread of the user interface). abortRetryIgnore false: OK only.
    virtual Choice Present(const char* title, const char* report, bool abortRetryIgnore) = 0;
};
// The presenter must outlive its installation; null removes it.
void TvSetAssertionPresenter(ITvAssertionPresenter* presenter);

// What the report says beside the caller's texts.
struct TvAssertionContext {
    static constexpr int kFrames = 5;
    struct Frame {
        std::string module; // file name of the module holding the return address
        std::uintptr_t address = 0;
        std::uintptr_t offset = 0; // within the module, for addr2line
    };
    std::string program;   // the program's file name
    std::string errorText; // the system's text for the last error (at most 127 characters)
    Frame frames[kFrames];
};

// The report text, as the message box shows it.
std::string TvFormatAssertionReport(const char* condition, const char* file, int line,
                                    const char* description, const TvAssertionContext& context);

// Reports, then ends the process or returns by the assertion mode. The last system error is
// the same after a report that returns.
void AssertionReport(const char* condition, const char* file, int line, const char* description);

// True when length bytes at pointer can be read (an empty range always can); otherwise raises an
// assertion report "Bad Read Pointer found! ..." and, when that returns, gives false.
bool CheckReadable(const void* pointer, std::size_t length, const char* file, int line,
                   const char* description);
