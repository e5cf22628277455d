/*
 * Turns a failed check into a text report and then, by a process-wide mode, ends the process or
 * lets the caller go on. AssertionReport gathers the program name, error text and call stack,
 * formats them, writes the result to standard error and offers it to the installed presenter.
 * CheckReadable enters the same path when its probe of a memory range fails. Mode, pre-exit hook
 * and presenter are separate atomics, so a change to several of them is not seen as one step by
 * other threads.
 */
#include "support/TvAssertion.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "support/TvDiagnosticsOS.h"

namespace {

constexpr const char* kTitle = "Assertion Failed!";
constexpr std::size_t kMaxErrorText = 127;
constexpr std::size_t kMaxModuleName = 255;
constexpr int kExitCode = -1;
// The stack starts at the caller of AssertionReport: its own frame and GatherContext's are left
// out.
constexpr int kOwnFrames = 2;

std::atomic<int> g_mode{kTvAssertShowAndExit};
std::atomic<TvAssertionPreExitHook> g_preExit{nullptr};
std::atomic<ITvAssertionPresenter*> g_presenter{nullptr};

// A long name keeps its end, where the file name is.
std::string ShortenModuleName(std::string name) {
    if (name.size() <= kMaxModuleName)
        return name;
    // The dots take three of the 255 bytes: a name of 300 bytes loses its first 48 and keeps its
    // last 252.
    return "..." + name.substr(name.size() - (kMaxModuleName - 3));
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A negative result, which reports a formatting error, gives an empty string. The count leaves
    // out the terminator, hence the size() + 1 below, which lands on the string's own closing
    // zero.
    std::string text(needed > 0 ? static_cast<std::size_t>(needed) : 0, '\0');
    if (needed > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// Kept out of line, like AssertionReport, because kOwnFrames counts both as real stack frames. If
// either were inlined, the skip would swallow the caller's frame.
__attribute__((noinline)) TvAssertionContext GatherContext(int savedError) {
    TvAssertionContext context;
    context.program = TvProgramFileName();
    context.errorText = TvSystemErrorText(savedError).substr(0, kMaxErrorText);
    std::uintptr_t addresses[TvAssertionContext::kFrames] = {};
    const int count = TvCaptureStack(addresses, TvAssertionContext::kFrames, kOwnFrames);
    for (int i = 0; i < count; ++i) {
        TvAssertionContext::Frame& frame = context.frames[i];
        std::uintptr_t base = 0;
        // This frame and those after it keep address and offset 0, and the report still prints a
        // line for each.
        if (!TvFindModule(addresses[i], frame.module, base))
            break; // the walk stops at the first frame it cannot place
        frame.module = ShortenModuleName(frame.module);
        frame.address = addresses[i];
        frame.offset = addresses[i] - base;
    }
    return context;
}

// The silent mode ends here too, so the hook runs even when no report was made.
[[noreturn]] void EndProcess() {
    if (TvAssertionPreExitHook hook = g_preExit.load())
        hook();
    // std::_Exit need not flush open streams, so output the hook left in stderr is pushed out
    // first.
    std::fflush(stderr);
    std::_Exit(kExitCode); // at once: no destructors, no atexit handlers
}

ITvAssertionPresenter::Choice Show(const std::string& report, bool abortRetryIgnore) {
    // Written before the presenter is asked, so the text is already out while a modal box waits or
    // when none can be shown.
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    ITvAssertionPresenter* presenter = g_presenter.load();
    if (presenter == nullptr)
        return ITvAssertionPresenter::kNotShown;
    return presenter->Present(kTitle, report.c_str(), abortRetryIgnore);
}

} // namespace

void TvSetAssertionMode(int mode) {
    g_mode.store(mode);
}

int TvGetAssertionMode() {
    return g_mode.load();
}

void TvSetAssertionPreExitHook(TvAssertionPreExitHook hook) {
    g_preExit.store(hook);
}

void TvSetAssertionPresenter(ITvAssertionPresenter* presenter) {
    g_presenter.store(presenter);
}

std::string TvFormatAssertionReport(const char* condition, const char* file, int line,
                                    const char* description, const TvAssertionContext& context) {
    // The %-128.128s fields are both padded and cut to 128 bytes, so a longer condition or path
    // loses its end.
    std::string report = Printf("**WARNING**: Assertion failed in: %-128.128s\n"
                                "\tCond:\t%-128.128s\n"
                                "\tFile:\t%-128.128s\n"
                                "\tLine:\t%-32d\n"
                                "\tWin32:\t%-128.128s\n"
                                "\tDescriptions:\n",
                                context.program.c_str(), condition ? condition : "",
                                file ? file : "", line, context.errorText.c_str());
    // Appended as it is, outside Printf, so its length is not limited and percent signs in it have
    // no effect.
    if (description != nullptr)
        report += description;
    report += "\nAssertion Call Stack:\n";
    // Addresses are 64 bits and the modules are relocated: the offset within the module is
    // what a maintainer looks up.
    for (const TvAssertionContext::Frame& frame : context.frames)
        report += Printf("\t%s:0x%08" PRIXPTR " (+0x%" PRIXPTR ")\n", frame.module.c_str(),
                         frame.address, frame.offset);
    report += "\n";
    return report;
}

__attribute__((noinline)) void AssertionReport(const char* condition, const char* file, int line,
                                               const char* description) {
    // Read before anything else, since the calls below may change errno.
    const int savedError = errno;
    const int mode = g_mode.load();
    if (mode == kTvAssertExitSilently)
        EndProcess();
    // Other values, such as 2, return before the stack is walked or any text is built.
    if (mode != kTvAssertAskAbortRetryIgnore && mode != kTvAssertShowAndExit) {
        errno = savedError;
        return;
    }
    const std::string report =
        TvFormatAssertionReport(condition, file, line, description, GatherContext(savedError));
    // This picks the buttons and also decides whether the answer counts: when false, the process
    // ends even if the choice is kNotShown.
    const bool ask = mode == kTvAssertAskAbortRetryIgnore;
    const ITvAssertionPresenter::Choice choice = Show(report, ask);
    // With nobody to ask (no message box), the program goes on as after Ignore.
    if (!ask || choice == ITvAssertionPresenter::kAbort)
        EndProcess();
    errno = savedError;
}

bool CheckReadable(const void* pointer, std::size_t length, const char* file, int line,
                   const char* description) {
    // The probe itself sets errno; the report names the caller's last error.
    const int savedError = errno;
    const bool readable = TvIsReadableMemory(pointer, length);
    errno = savedError;
    if (readable)
        return true;
    const std::string condition =
        Printf("Bad Read Pointer found! 0x%" PRIXPTR " (%zu bytes)",
               reinterpret_cast<std::uintptr_t>(pointer), length);
    // Printf may have changed errno, and AssertionReport takes the error it reports from there on
    // entry.
    errno = savedError;
    AssertionReport(condition.c_str(), file, line, description);
    return false;
}
