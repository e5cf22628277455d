// A library the program-frame test preloads into qst-control: the program's first
// gtk_window_present waits until the file named by QST_TEST_HOLD_FILE exists (at most 30 s),
// so the test sees start-up held with the splash up and the main window not yet shown.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

struct _GtkWindow;

extern "C" void gtk_window_present(_GtkWindow* window) {
    using Present = void (*)(_GtkWindow*);
    static const auto next = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "gtk_window_present"));
    static bool held = false;
    if (!held) {
        held = true;
        const char* release = std::getenv("QST_TEST_HOLD_FILE");
        for (int i = 0; release != nullptr && i < 3000 && access(release, F_OK) != 0; ++i)
            usleep(10000);
    }
    next(window);
}
