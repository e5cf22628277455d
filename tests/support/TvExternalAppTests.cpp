// The registry of known programs: the editor's own row, and reaching a running copy through its
// hand-over socket (the activation and the event arrive there as transfer blocks).
#include <gtest/gtest.h>

#include <poll.h>

#include <future>
#include <vector>

#include "common/PrivateRuntimeFolder.h"
#include "support/TvAppEventBlock.h"
#include "support/TvExternalApp.h"
#include "support/TvExternalAppRegistry.h"
#include "support/TvHandOverSocket.h"

namespace {

// The editor's open-file event; the support layer knows no event numbers of the program's.
constexpr std::uint32_t kOpenFileEvent = 4;

TEST(TvExternalApp, TheEditorsRowAndTheClassItsSocketIsNamedAfter) {
    PrivateRuntimeFolder runtime;
    TvExternalAppRegistry& registry = TvExternalAppRegistry::GetRegistry(true);
    TvExternalApp* own = registry.FindProgram(kTvQSTUtilityProgramId);
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->GetDescriptor().semaphoreName, "QSTUtilityMutex");
    EXPECT_EQ(TvExternalApp::WindowClassOf(own->GetDescriptor()), "QSTUTILITY");
    EXPECT_EQ(registry.FindProgram(0x12345678), nullptr);

    // The class is the part of the title before the colon, or all of it if there is none. The wide
    // title counts only when the narrow one is empty, and with both empty the class is empty too.
    const struct {
        TvProgramDescriptor descriptor;
        const char* windowClass;
    } kCases[] = {
        {{1, "", "Dialog:Title", u"", ""}, "Dialog"},
        {{2, "", "Dialog:", u"", ""}, "Dialog"},
        {{3, "", "", u"Wide:W", ""}, "Wide"},
        {{4, "", "Narrow", u"Wide", ""}, "Narrow"},
        {{5, "", "", u"", ""}, ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(TvExternalApp::WindowClassOf(c.descriptor), c.windowClass) << c.windowClass;
}

// What a running copy's listener receives while the other side calls into TvExternalApp.
std::vector<TvAppEvent> Serve(TvHandOverListener& listener, int connections) {
    std::vector<TvAppEvent> events;
    for (int i = 0; i < connections; ++i) {
        pollfd p{listener.GetDescriptor(), POLLIN, 0};
        TvHandOverConnection connection;
        // Both waits give up after five seconds, so a caller that never connects makes the test
        // fail instead of leaving it stuck in served.get().
        if (poll(&p, 1, 5000) != 1 || TvFailed(listener.Accept(&connection)))
            break;
        pollfd q{connection.GetDescriptor(), POLLIN, 0};
        std::vector<std::uint8_t> block;
        TvAppEvent event;
        // Parse may only look at bytes that Receive has delivered, hence the order. A connection
        // that brings no block is answered with false and adds no event, but still uses up one of
        // the connections.
        const bool read = poll(&q, 1, 5000) == 1 && TvSucceeded(connection.Receive(&block)) &&
                          TvAppEventBlock::Parse(block.data(), block.size(), &event);
        if (read)
            events.push_back(event);
        connection.Answer(read);
    }
    return events;
}

TEST(TvExternalApp, ActivateAndSendEventReachTheRunningCopy) {
    PrivateRuntimeFolder runtime;
    TvExternalApp copy(kTvKnownPrograms[0]);
    EXPECT_FALSE(copy.HasWindow());
    EXPECT_FALSE(copy.Activate()) << "nobody listens yet";

    std::string path;
    // The name is the class that WindowClassOf gives for the editor's row; under another one, copy
    // would not find this listener.
    ASSERT_TRUE(TvSucceeded(TvHandOver::SocketPath("QSTUTILITY", &path)));
    TvHandOverListener listener;
    ASSERT_TRUE(TvSucceeded(listener.Listen(path)));
    // Three connections are served, one each for HasWindow, Activate and SendEvent. The socket
    // listens before the thread starts, so an early call can already connect. The thread uses
    // listener by reference: served is declared after it, and a future from std::async waits in
    // its destructor, so the thread ends before listener goes.
    auto served = std::async(std::launch::async, [&] { return Serve(listener, 3); });
    EXPECT_TRUE(copy.HasWindow());
    EXPECT_TRUE(copy.Activate());
    const TvStringEx patch("/home/u/a.qst");
    EXPECT_TRUE(copy.SendEvent(TvAppEvent(kOpenFileEvent, 0, 0, 0, 0, 0, 0, 0, &patch)));
    const std::vector<TvAppEvent> events = served.get();
    ASSERT_EQ(events.size(), 2u) << "the probe carries no event";
    EXPECT_EQ(events[0].GetType(), 0u) << "activation is a block of no event";
    EXPECT_EQ(events[1].GetType(), kOpenFileEvent);
    ASSERT_NE(events[1].GetS1(), nullptr);
    EXPECT_TRUE(events[1].GetS1()->Equals("/home/u/a.qst"));
}

} // namespace
