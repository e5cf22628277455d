// Assertion reports: the report's layout, the assertion modes with the message box and the
// pre-exit hook, the exit code, and the readability check.
#include "support/TvAssertion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Stands in for the GUI's message box.
class FakePresenter : public ITvAssertionPresenter {
public:
    explicit FakePresenter(Choice answer) : m_answer(answer) {}
    // Keeps its own copies of both texts, so a test can read them after the report has returned.
    // The line on stderr serves the death tests, whose presenter lives in a child process where
    // the parent can't see its members.
    Choice Present(const char* title, const char* report, bool abortRetryIgnore) override {
        ++calls;
        this->title = title;
        this->report = report;
        asked = abortRetryIgnore;
        std::fprintf(stderr, "presented\n");
        return m_answer;
    }
    int calls = 0;
    std::string title, report;
    bool asked = false;

private:
    Choice m_answer;
};

void PreExitHook() {
    std::fprintf(stderr, "pre-exit hook ran\n");
}

class AssertionTest : public ::testing::Test {
protected:
    // The threadsafe style starts the test binary anew for each death test and runs it up to the
    // EXPECT_EXIT, rather than going on from a bare fork.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    // Mode, presenter and hook outlast a test, while the presenters are locals of the test bodies.
    // Clearing the pointer here keeps a later report from calling a destroyed one.
    void TearDown() override {
        TvSetAssertionMode(kTvAssertShowAndExit);
        TvSetAssertionPresenter(nullptr);
        TvSetAssertionPreExitHook(nullptr);
    }
};

// Two pages: the first readable, the second not.
class GuardedPages {
public:
    GuardedPages() {
        // mprotect works on whole pages, so the size comes from the system and the guard starts
        // exactly at m_base + m_page.
        m_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* p =
            mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, which is not null. Turned into nullptr, it lets the
        // destructor skip munmap and the test check Readable().
        m_base = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
        if (m_base != nullptr)
            mprotect(m_base + m_page, m_page, PROT_NONE);
    }
    ~GuardedPages() {
        if (m_base != nullptr)
            munmap(m_base, 2 * m_page);
    }
    std::uint8_t* Readable() const { return m_base; }
    std::uint8_t* Guard() const { return m_base + m_page; }
    std::size_t Page() const { return m_page; }

private:
    std::size_t m_page = 0;
    std::uint8_t* m_base = nullptr;
};

// Fills up with spaces and leaves longer text as it is: "42" at width 32 gets 30 spaces. The sizes
// are unsigned, so they are compared first; a bare subtraction could wrap.
std::string Padded(const std::string& text, std::size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

} // namespace

TEST(AssertionReportText, LayoutOfTheReport) {
    TvAssertionContext context;
    context.program = "/usr/bin/qst-control";
    context.errorText = "No such file or directory";
    // Only two frames are filled in. The other three keep their defaults and still get a line
    // each, so five lines are expected.
    context.frames[0] = {"/usr/bin/qst-control", 0x5555000012AB, 0x12AB};
    context.frames[1] = {"/lib/libc.so.6", 0x7F0000001000, 0x1000};
    const std::string report =
        TvFormatAssertionReport("a < b", "app/File.cpp", 42, "what went wrong\n", context);
    // Fields are padded to a fixed width, 32 for the line number and 128 for the others. The
    // description's own newline is followed by one more, which makes the blank line before the
    // stack. Addresses have at least eight hex digits, as the zero frames show.
    const std::string expected =
        "**WARNING**: Assertion failed in: " + Padded("/usr/bin/qst-control", 128) + "\n" +
        "\tCond:\t" + Padded("a < b", 128) + "\n" + "\tFile:\t" + Padded("app/File.cpp", 128) +
        "\n" + "\tLine:\t" + Padded("42", 32) + "\n" + "\tWin32:\t" +
        Padded("No such file or directory", 128) + "\n" +
        "\tDescriptions:\nwhat went wrong\n\nAssertion Call Stack:\n" +
        "\t/usr/bin/qst-control:0x5555000012AB (+0x12AB)\n" +
        "\t/lib/libc.so.6:0x7F0000001000 (+0x1000)\n" + "\t:0x00000000 (+0x0)\n" +
        "\t:0x00000000 (+0x0)\n" + "\t:0x00000000 (+0x0)\n" + "\n";
    EXPECT_EQ(report, expected);

    // Long fields are cut at 128 characters; no description leaves the line after the heading.
    const std::string longCondition(200, 'c');
    const std::string cut =
        TvFormatAssertionReport(longCondition.c_str(), nullptr, -1, nullptr, TvAssertionContext{});
    // The newline straight after the 128th c proves the cut.
    EXPECT_NE(cut.find("\tCond:\t" + std::string(128, 'c') + "\n"), std::string::npos);
    EXPECT_NE(cut.find("\tLine:\t-1"), std::string::npos);
    EXPECT_NE(cut.find("\tDescriptions:\n\nAssertion Call Stack:\n"), std::string::npos);
}

// An exit status keeps only the low eight bits, so -1 arrives as 255. The pattern also fixes the
// order: the fields, the description, the stack, and the hook last.
TEST_F(AssertionTest, TheDefaultModeShowsTheReportAndEndsWithMinusOne) {
    EXPECT_EXIT(
        {
            TvSetAssertionPreExitHook(&PreExitHook);
            AssertionReport("x != 0", "here.cpp", 7, "because\n");
        },
        ::testing::ExitedWithCode(255),
        "Assertion failed in:.*Cond:\tx != 0.*File:\there.cpp.*Line:\t7 .*because.*"
        "Assertion Call Stack:.*pre-exit hook ran");
}

// The mode stays at its default; setting a presenter is enough to bring up the box. The two marks
// must be on adjacent lines, so nothing may be printed between the box and the hook.
TEST_F(AssertionTest, AMessageBoxWithOKComesBeforeTheEnd) {
    EXPECT_EXIT(
        {
            FakePresenter presenter(ITvAssertionPresenter::kOK);
            TvSetAssertionPresenter(&presenter);
            TvSetAssertionPreExitHook(&PreExitHook);
            AssertionReport("ok box", "here.cpp", 8, nullptr);
        },
        ::testing::ExitedWithCode(255), "Cond:\tok box.*presented\npre-exit hook ran");
}

// The pattern matches only an empty stderr, so the report itself must stay away too, not just the
// box.
TEST_F(AssertionTest, ModeThreeEndsWithoutAWord) {
    EXPECT_EXIT(
        {
            TvSetAssertionMode(kTvAssertExitSilently);
            AssertionReport("silent", "here.cpp", 9, nullptr);
        },
        ::testing::ExitedWithCode(255), "^$");
}

// ExitedWithCode accepts a normal exit only; a process ended by SIGABRT would not pass.
TEST_F(AssertionTest, AbortEndsTheProcess) {
    EXPECT_EXIT(
        {
            FakePresenter presenter(ITvAssertionPresenter::kAbort);
            TvSetAssertionPresenter(&presenter);
            TvSetAssertionMode(kTvAssertAskAbortRetryIgnore);
            AssertionReport("abort", "here.cpp", 10, nullptr);
        },
        ::testing::ExitedWithCode(255), "presented");
}

// Retry and Ignore go on, as does a report nobody could be asked about; other modes go on
// without a word. The last system error survives every report that returns.
TEST_F(AssertionTest, ReportsThatReturnKeepTheSystemError) {
    struct Case {
        const char* name;
        int mode;
        ITvAssertionPresenter::Choice answer;
        int presented;
    };
    // kNotShown still counts one call, as the presenter is asked before it can decline. The last
    // two rows answer kAbort, so a box shown in those modes would end the test process.
    const Case kCases[] = {
        {"retry", kTvAssertAskAbortRetryIgnore, ITvAssertionPresenter::kRetry, 1},
        {"ignore", kTvAssertAskAbortRetryIgnore, ITvAssertionPresenter::kIgnore, 1},
        {"no message box here", kTvAssertAskAbortRetryIgnore, ITvAssertionPresenter::kNotShown, 1},
        {"mode 2", 2, ITvAssertionPresenter::kAbort, 0},
        {"mode -5", -5, ITvAssertionPresenter::kAbort, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FakePresenter presenter(c.answer);
        TvSetAssertionPresenter(&presenter);
        TvSetAssertionMode(c.mode);
        // Capturing works with files and may change errno, so it starts before errno is set, and
        // errno is copied out before the capture is read.
        testing::internal::CaptureStderr();
        errno = ENOENT;
        AssertionReport("goes on", "here.cpp", 11, "still here\n");
        const int error = errno;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, ENOENT);
        EXPECT_EQ(presenter.calls, c.presented);
        if (c.presented) {
            EXPECT_EQ(presenter.title, "Assertion Failed!");
            EXPECT_TRUE(presenter.asked);
            EXPECT_NE(presenter.report.find("\tCond:\tgoes on"), std::string::npos);
            EXPECT_NE(presenter.report.find("\tWin32:\tNo such file or directory"),
                      std::string::npos);
            EXPECT_NE(err.find(presenter.report), std::string::npos); // on stderr as well
        } else {
            // Present writes to stderr too, so an empty capture rules out the box as well as the
            // report.
            EXPECT_EQ(err, "");
        }
    }
}

// The stack starts at the caller of AssertionReport, named by its module's file.
TEST_F(AssertionTest, TheStackStartsAtTheCaller) {
    FakePresenter presenter(ITvAssertionPresenter::kIgnore);
    TvSetAssertionPresenter(&presenter);
    TvSetAssertionMode(kTvAssertAskAbortRetryIgnore);
    testing::internal::CaptureStderr();
    AssertionReport("where", "here.cpp", 12, nullptr);
    (void)testing::internal::GetCapturedStderr();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    const std::size_t stack = presenter.report.find("Assertion Call Stack:\n\t");
    ASSERT_NE(stack, std::string::npos);
    // 23 is the length of the text searched for: 21 characters of heading, the newline and the
    // tab. The piece runs from there to the next newline, which is the whole first frame.
    const std::string first =
        presenter.report.substr(stack + 23, presenter.report.find('\n', stack + 23) - stack - 23);
    EXPECT_NE(first.find(self + ":0x"), std::string::npos) << first;
    EXPECT_EQ(presenter.report.find("libsupport"), std::string::npos);
}

TEST_F(AssertionTest, CheckReadable) {
    GuardedPages pages;
    ASSERT_NE(pages.Readable(), nullptr);
    struct Case {
        const char* name;
        const void* pointer;
        std::size_t length;
        bool readable;
    };
    // With 4096-byte pages, the row one byte in covers offsets 1 to 4096, and 4096 is the guard
    // page's first byte. In the last row the end wraps round: UINTPTR_MAX - 1 plus 4 is 2, which
    // lies below the start. A length of zero touches nothing, so even null passes.
    const Case kCases[] = {
        {"a whole readable page", pages.Readable(), pages.Page(), true},
        {"an empty range anywhere", nullptr, 0, true},
        {"the guard page", pages.Guard(), 1, false},
        {"one byte into the guard page", pages.Readable() + 1, pages.Page(), false},
        {"null", nullptr, 4, false},
        {"past the top of memory", reinterpret_cast<const void*>(UINTPTR_MAX - 1), 4, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FakePresenter presenter(ITvAssertionPresenter::kIgnore);
        TvSetAssertionPresenter(&presenter);
        // This mode with the answer kIgnore lets a failed check return false instead of ending the
        // process.
        TvSetAssertionMode(kTvAssertAskAbortRetryIgnore);
        testing::internal::CaptureStderr();
        errno = EACCES;
        EXPECT_EQ(CheckReadable(c.pointer, c.length, "check.cpp", 3, "reading\n"), c.readable);
        EXPECT_EQ(errno, EACCES);
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(presenter.calls, c.readable ? 0 : 1);
        if (!c.readable) {
            // The longest text, with 16 hex digits and a 20-digit length, takes 71 characters and
            // the terminator.
            char condition[96];
            std::snprintf(condition, sizeof condition,
                          "Bad Read Pointer found! 0x%" PRIXPTR " (%zu bytes)",
                          reinterpret_cast<std::uintptr_t>(c.pointer), c.length);
            EXPECT_NE(presenter.report.find(std::string("\tCond:\t") + condition),
                      std::string::npos);
            EXPECT_NE(presenter.report.find("\tDescriptions:\nreading\n"), std::string::npos);
            // The caller's error, not the probe's own.
            EXPECT_NE(presenter.report.find("\tWin32:\tPermission denied"), std::string::npos);
        }
    }
}
