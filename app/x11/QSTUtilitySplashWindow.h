#pragma once
// The splash: a borderless picture with the program's version, in the middle of the screen
// while start-up runs. It lives on a thread of its own with an X connection of its own, so it
// stays up however busy the user-interface thread is. Without an X display there is no splash.
//
// The user-interface thread calls Start, MakeTopMost, Close and the destructor; the splash
// thread does everything else.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class QSTUtilitySplashWindow {
public:
    // The PNG bytes of the picture; empty when there is none.
    using PictureSource = std::function<std::vector<std::uint8_t>()>;
    static constexpr TvStatus kErrNoThread = TvCode(0x8000D000u);
    static constexpr std::int32_t kDefaultTextTop = 230;
    static constexpr std::int32_t kDefaultTargetWidth = 350;

    // Before any other X connection of the process (GTK's): two threads talk to X.
    static void PrepareThreads();

    QSTUtilitySplashWindow(const TvStringEx& drawnText, const TvStringEx& windowTitle,
                           const TvStringEx& className);
    virtual ~QSTUtilitySplashWindow();
    QSTUtilitySplashWindow(const QSTUtilitySplashWindow&) = delete;
    QSTUtilitySplashWindow& operator=(const QSTUtilitySplashWindow&) = delete;

    // The program's picture (resource 119) unless replaced, before Start.
    void SetPictureSource(PictureSource source) { m_source = std::move(source); }
    void SetTextTop(std::int32_t top) { m_textTop = top; }
    void SetTargetWidth(std::int32_t width) { m_targetWidth = width; }

    // Starts the splash thread (closing an earlier splash first) and waits until it runs, at
    // most 5 s. kErrNoThread when no thread can be started; a missing picture or display is no
    // error: the thread simply shows nothing.
    [[nodiscard]] TvStatus Start();
    // Raises the splash above every window, without waiting for it.
    void MakeTopMost();
    // Takes the splash down and ends its thread, waiting at most 10 s for it.
    TvStatus Close();

    // The splash's X window once it is on the screen, else 0. (Read without a lock: the
    // user-interface thread may see no window yet.)
    unsigned long GetWindow() const;
    // Waits until the splash is on the screen or its thread gave up; true when it is shown.
    bool WaitUntilShown(std::uint32_t timeoutMs);

    struct State;

private:
    TvStringEx m_className;
    TvStringEx m_windowTitle;
    TvStringEx m_drawnText;
    std::int32_t m_textTop = kDefaultTextTop;
    std::int32_t m_targetWidth = kDefaultTargetWidth;
    PictureSource m_source;
    std::shared_ptr<State> m_state;
    std::uint32_t m_thread = 0;
};

// The program's splash picture (resource 119): PNG bytes, empty when it is missing.
std::vector<std::uint8_t> QSTUtilitySplashPicture();
