/*
 * Keeps the toolkit's process-wide state in one static object: a start-up count, the settings of
 * the first start-up, the port factory and a hash table from windows to ports. Attaching a window
 * only calls the factory; the table is filled by the separate register call.
 */
#include "xg/XGToolkit.h"

#include <chrono>
#include <cstdint>

#include "xg/XGImageDB.h"
#include "xg/XGWindowPort.h"

namespace {

// Attached windows hash into 32 buckets of singly linked nodes, new nodes at the head.
constexpr std::uintptr_t kBucketCount = 32;

struct RegistryNode {
    void* window;
    XGWindowPort* port;
    RegistryNode* next;
};

struct ToolkitState {
    std::int32_t startupCount = 0;
    std::uint32_t flags = 0;
    void* instance = nullptr;
    XGWindowPortFactory factory = nullptr;
    RegistryNode* buckets[kBucketCount] = {};
};

// Built on first use, so it is ready even for calls made during static initialisation.
ToolkitState& State() {
    static ToolkitState state;
    return state;
}

// Returns the slot itself, so callers can relink it. Address 0x1234 is 4660, and 4660 % 32 gives
// bucket 20.
RegistryNode*& Bucket(void* window) {
    return State().buckets[reinterpret_cast<std::uintptr_t>(window) % kBucketCount];
}

} // namespace

bool XGInitialize(void* instance, std::uint32_t flags) {
    ToolkitState& state = State();
    // Nested calls only count: their flags and instance are ignored.
    if (state.startupCount++ == 0) {
        state.flags = flags;
        state.instance = instance;
    }
    return true;
}

void XGTerminate() {
    ToolkitState& state = State();
    if (state.startupCount <= 0)
        return; // unbalanced call: nothing is running
    if (--state.startupCount == 0)
        XGImageDB::ReleaseInstance();
}

bool XGIsInitialized() {
    return State().startupCount > 0;
}

std::uint32_t XGGetToolkitFlags() {
    return State().flags;
}

void* XGGetInstance() {
    return State().instance;
}

void XGSetWindowPortFactory(XGWindowPortFactory factory) {
    State().factory = factory;
}

XGRootWidget* XGAttachWindow(void* window) {
    ToolkitState& state = State();
    if (!window || !state.factory)
        return nullptr;
    XGWindowPort* port = state.factory(window, state.flags);
    return port ? port->GetRootWidget() : nullptr;
}

void XGRegisterWindowPort(void* window, XGWindowPort* port) {
    if (!window)
        return;
    // Drops an older entry first, so a window has at most one node and registering again replaces
    // its port.
    XGUnregisterWindowPort(window);
    RegistryNode*& head = Bucket(window);
    // The new node takes the old head as its next before the head is overwritten.
    head = new RegistryNode{window, port, head};
}

void XGUnregisterWindowPort(void* window) {
    // Walks the links rather than the nodes, so the head and a middle node are unlinked alike. The
    // node is deleted, the port is not.
    for (RegistryNode** link = &Bucket(window); *link; link = &(*link)->next) {
        if ((*link)->window == window) {
            RegistryNode* node = *link;
            *link = node->next;
            delete node;
            return;
        }
    }
}

XGWindowPort* XGFindWindowPort(void* window) {
    for (RegistryNode* node = Bucket(window); node; node = node->next) {
        if (node->window == window)
            return node->port;
    }
    return nullptr;
}

std::uint64_t XGGetMilliseconds() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
