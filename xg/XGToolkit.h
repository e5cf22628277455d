#pragma once
// Start-up and shut-down of the widget toolkit, attaching native windows, and the registry that
// maps attached windows to their ports. Used only on the user-interface thread.
#include <cstdint>

class XGRootWidget;
class XGWindowPort;

// Toolkit flags given to XGInitialize.
constexpr std::uint32_t kXGToolkitDragAndDrop = 0x001;  // set up drag and drop at start-up
constexpr std::uint32_t kXGToolkitNoKeyboard = 0x002;   // keys are not forwarded to widgets
constexpr std::uint32_t kXGToolkitKeepRenderer = 0x100; // leave the renderer running at exit
constexpr std::uint32_t kXGToolkitKeepDragOnDestroy = 0x200;
constexpr std::uint32_t kXGToolkitKeepDragOnExit = 0x400;

// Creates a port for window and attaches it; returns the attached port, or null (having cleaned
// up) when the window does not exist or cannot be attached. The back end supplies it.
using XGWindowPortFactory = XGWindowPort* (*)(void* window, std::uint32_t toolkitFlags);

// Only the first of nested calls does the work; every call counts. Returns true.
bool XGInitialize(void* instance, std::uint32_t flags);
// The last call releases the image database.
void XGTerminate();
bool XGIsInitialized();
std::uint32_t XGGetToolkitFlags();
void* XGGetInstance();

// The back end that XGAttachWindow uses (the GTK port in the program, a test port in tests).
void XGSetWindowPortFactory(XGWindowPortFactory factory);
// Attaches a port to window, which the application created; returns its root widget or null.
XGRootWidget* XGAttachWindow(void* window);

// Window -> port registry; ports register at attach and unregister at detach.
void XGRegisterWindowPort(void* window, XGWindowPort* port);
void XGUnregisterWindowPort(void* window);
XGWindowPort* XGFindWindowPort(void* window); // null when not attached

// Milliseconds of a monotonic clock (the time base of widget ticks).
std::uint64_t XGGetMilliseconds();
