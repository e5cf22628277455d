// The loopback system's test knobs and the system registry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TvMIDITestListener.h"
#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIOutPort.h"
#include "midi/TvMIDIStatus.h"
#include "midi/TvMIDISys.h"
#include "midi/loopback/TvMIDISys_Loopback.h"
#include "support/TvArray.h"
#include "support/TvStringEx.h"

namespace {

// One name stands for both ends of a pair: an output and an input port created with it are joined,
// so what goes out of the one comes in at the other unless a peer is set.
const std::string kPair = "Dravik:Dravik MIDI 1";

// Each test gets a system of its own with one pair, both ends open: Send goes into m_out and comes
// back through m_in to m_listener, on a thread of the system's. The knobs are set on m_system by
// the pair's name.
class LoopbackKnobs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_system.AddPair(kPair), kTvOK);
        m_out = m_system.CreateOutputPort(TvStringEx(kPair.c_str()));
        m_in = m_system.CreateInputPort(TvStringEx(kPair.c_str()));
        ASSERT_EQ(m_out->Open(), kTvOK);
        ASSERT_EQ(m_in->Open(&m_listener), kTvOK);
        ASSERT_EQ(m_in->Start(), kTvOK);
    }
    void TearDown() override {
        // The input goes first, while its listener still exists: m_listener is declared last and
        // so destroyed first, before m_system.
        m_system.ReleaseInputPort(&m_in);
        m_system.ReleaseOutputPort(&m_out);
    }
    TvStatus Send(const std::vector<std::uint8_t>& bytes) {
        return m_out->SendLong(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }

    TvMIDISys_Loopback m_system;
    // Null until SetUp gets that far; GoogleTest runs TearDown even after an ASSERT has ended
    // SetUp early.
    ITvMIDIOutPort* m_out = nullptr;
    ITvMIDIInPort* m_in = nullptr;
    TvMIDITestListener m_listener;
};

TEST_F(LoopbackKnobs, PairsAreListedInOrderAndNamesMustBeNewAndNonEmpty) {
    // SetUp has added kPair already, so this is the second pair and the list below must hold kPair
    // at 0 and this one at 1.
    EXPECT_EQ(m_system.AddPair("Pellor:Pellor MIDI 1"), kTvOK);
    EXPECT_EQ(m_system.AddPair(kPair), kTvMIDIErrBadArgument);
    EXPECT_EQ(m_system.AddPair(""), kTvMIDIErrBadArgument);
    TvArray<TvStringEx> names;
    EXPECT_EQ(m_system.EnumInputNames(names), kTvOK);
    ASSERT_EQ(names.GetCount(), 2u);
    EXPECT_TRUE(names.GetAt(0) == kPair.c_str());
    EXPECT_TRUE(names.GetAt(1) == "Pellor:Pellor MIDI 1");
}

TEST_F(LoopbackKnobs, RemovedPairLeavesTheListsAndItsPortsFail) {
    // Both ports are open at this moment. The port objects outlive the pair: they answer
    // kTvMIDIErrNoDevice until they are opened on a pair of that name again.
    ASSERT_EQ(m_system.RemovePair(kPair), kTvOK);
    TvArray<TvStringEx> names;
    EXPECT_EQ(m_system.EnumOutputNames(names), kTvOK);
    EXPECT_EQ(names.GetCount(), 0u);
    // A new port for a missing pair is refused with a null pointer, while the port made earlier
    // reports a status.
    EXPECT_EQ(m_system.CreateOutputPort(TvStringEx(kPair.c_str())), nullptr);

    const std::uint8_t cc[] = {0xB0, 0x07, 0x64};
    EXPECT_EQ(Send(TvMIDITestSysEx(6)), kTvMIDIErrNoDevice);
    EXPECT_EQ(m_out->SendShort(cc), kTvMIDIErrNoDevice);
    EXPECT_EQ(m_system.Inject(kPair, cc, 3), kTvMIDIErrNoDevice);
    EXPECT_EQ(m_system.RemovePair(kPair), kTvMIDIErrNoDevice);
    EXPECT_EQ(m_out->Open(), kTvMIDIErrNoDevice);
    EXPECT_EQ(m_in->Open(&m_listener), kTvMIDIErrNoDevice);

    // Plugged in again: the same port objects open on the new pair.
    ASSERT_EQ(m_system.AddPair(kPair), kTvOK);
    ASSERT_EQ(m_out->Open(), kTvOK);
    ASSERT_EQ(m_in->Open(&m_listener), kTvOK);
    // Start is not called again after the reopening: the input must deliver with Open alone.
    // Nothing reached the listener before, so one short message can only be this one.
    EXPECT_EQ(m_out->SendShort(cc), kTvOK);
    EXPECT_TRUE(m_listener.WaitShorts(1));
}

TEST_F(LoopbackKnobs, RemovalDropsInputStillQueued) {
    // The 100 ms keep the message in the queue until RemovePair has run; without them the input
    // thread might deliver it first.
    ASSERT_EQ(m_system.SetDelay(kPair, 100), kTvOK);
    ASSERT_EQ(Send(TvMIDITestSysEx(10)), kTvOK);
    ASSERT_EQ(m_system.RemovePair(kPair), kTvOK);
    // Waiting for idle makes the empty check below mean something: dropped input must count as
    // done, or this would run into its 2000 ms limit and return false.
    EXPECT_TRUE(m_system.WaitIdle(2000));
    EXPECT_TRUE(m_listener.SysEx().empty());
}

TEST_F(LoopbackKnobs, BusyPortRefusesLongMessagesOnly) {
    // The knob holds until it is set back, not for a single message, so the same Send is refused
    // before and accepted after.
    ASSERT_EQ(m_system.SetBusy(kPair, true), kTvOK);
    EXPECT_EQ(Send(TvMIDITestSysEx(6)), kTvMIDIOutputBusy);
    const std::uint8_t cc[] = {0xB0, 0x07, 0x64};
    EXPECT_EQ(m_out->SendShort(cc), kTvOK);
    ASSERT_EQ(m_system.SetBusy(kPair, false), kTvOK);
    EXPECT_EQ(Send(TvMIDITestSysEx(6)), kTvOK);
    EXPECT_EQ(m_system.SetBusy("unknown", true), kTvMIDIErrNoDevice);
}

TEST_F(LoopbackKnobs, ChunkSizeCutsSysExIntoPieces) {
    ASSERT_EQ(m_system.SetChunkSize(kPair, 64), kTvOK);
    const auto dump = TvMIDITestSysEx(181);
    ASSERT_EQ(Send(dump), kTvOK);
    // The pieces arrive one by one, so the wait is for the full byte count; waiting for the first
    // piece only would let the count of three fail at random.
    ASSERT_TRUE(m_listener.WaitSysExBytes(181));
    const auto pieces = m_listener.Pieces();
    // 181 bytes in pieces of at most 64: 64 + 64 leaves 53 for the last. Joined again they must
    // equal the dump.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 64u);
    EXPECT_EQ(pieces[1].size(), 64u);
    EXPECT_EQ(pieces[2].size(), 53u);
    EXPECT_EQ(m_listener.SysEx(), dump);
}

TEST_F(LoopbackKnobs, DelayHoldsDeliveryBack) {
    ASSERT_EQ(m_system.SetDelay(kPair, 80), kTvOK);
    // Taken before Send, so that the measured time holds the whole delay. Only the lower bound is
    // checked, since a loaded machine may deliver later than 80 ms.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Send(TvMIDITestSysEx(6)), kTvOK);
    ASSERT_TRUE(m_listener.WaitSysExBytes(6));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
}

TEST_F(LoopbackKnobs, InjectedStreamIsSplitIntoMessages) {
    // A short message, a dump, an unfinished dump cut by a new status byte, running on.
    const std::vector<std::uint8_t> stream = {0x90, 0x40, 0x7F, 0xF0, 0x01, 0x02, 0xF7,
                                              0xF0, 0x05, 0xC5, 0x10, 0xF0, 0x03, 0xF7};
    ASSERT_EQ(m_system.Inject(kPair, stream.data(), static_cast<std::uint32_t>(stream.size())),
              kTvOK);
    ASSERT_TRUE(m_system.WaitIdle(2000));
    using Bytes = std::vector<std::uint8_t>;
    // Short messages reach the listener as four bytes, filled up with zeros. 0xC5 takes a single
    // data byte, so 0xC5 0x10 is complete and the 0xF0 after it starts a new dump.
    EXPECT_EQ(m_listener.Shorts(), (std::vector<Bytes>{{0x90, 0x40, 0x7F, 0}, {0xC5, 0x10, 0, 0}}));
    // The dump cut by 0xC5 is handed on as it stands, 0xF0 0x05, with no 0xF7 added; the listener
    // must not count on an end byte.
    EXPECT_EQ(m_listener.Pieces(),
              (std::vector<Bytes>{{0xF0, 0x01, 0x02, 0xF7}, {0xF0, 0x05}, {0xF0, 0x03, 0xF7}}));
    // A null buffer with a length above zero is refused before anything is read.
    EXPECT_EQ(m_system.Inject(kPair, nullptr, 3), kTvMIDIErrBadArgument);
}

TEST_F(LoopbackKnobs, PeerGetsWhatIsSentAndItsRepliesArriveOnTheInputThread) {
    std::vector<std::vector<std::uint8_t>> seen;
    std::thread::id peerThread;
    // With a peer set, output goes to this callback instead of the pair's input; only what the
    // peer injects gets there. The callback runs inside the send call, on the sender's thread, so
    // seen and peerThread need no lock.
    ASSERT_EQ(m_system.SetPeer(kPair,
                               [&](const std::uint8_t* bytes, std::uint32_t length) {
                                   seen.emplace_back(bytes, bytes + length);
                                   peerThread = std::this_thread::get_id();
                                   const auto reply = TvMIDITestSysEx(12, 5);
                                   EXPECT_EQ(m_system.Inject(kPair, reply.data(), 12), kTvOK);
                               }),
              kTvOK);
    const auto request = TvMIDITestSysEx(6);
    ASSERT_EQ(Send(request), kTvOK);
    const std::uint8_t cc[] = {0xB0, 0x07, 0x64};
    ASSERT_EQ(m_out->SendShort(cc), kTvOK);
    // The peer answers the dump and the short message alike with 12 bytes: 2 x 12 = 24.
    ASSERT_TRUE(m_listener.WaitSysExBytes(24));
    ASSERT_TRUE(m_system.WaitIdle(2000));
    // The peer sees a short message at its real length of three bytes, not filled up to four as
    // the listener does.
    EXPECT_EQ(seen, (std::vector<std::vector<std::uint8_t>>{request, {0xB0, 0x07, 0x64}}));
    EXPECT_EQ(peerThread, std::this_thread::get_id());
    EXPECT_TRUE(m_listener.Shorts().empty()); // the peer swallowed it: no loop back
    for (std::thread::id id : m_listener.Threads())
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(LoopbackKnobs, PeerMayRemoveOrReplaceItsOwnPair) {
    // The simulator's "disappear" unplugs from inside the peer call.
    ASSERT_EQ(m_system.SetPeer(kPair,
                               [&](const std::uint8_t*, std::uint32_t) {
                                   EXPECT_EQ(m_system.SetPeer(kPair, nullptr), kTvOK);
                               }),
              kTvOK);
    const std::uint8_t cc[] = {0xB0, 0x07, 0x64};
    // The first message is swallowed by the peer, which takes itself away; the second finds none
    // and loops back, so exactly the second one reaches the listener.
    ASSERT_EQ(m_out->SendShort(cc), kTvOK);
    ASSERT_EQ(m_out->SendShort(cc), kTvOK); // no peer any more: loops back
    EXPECT_TRUE(m_listener.WaitShorts(1));

    ASSERT_EQ(m_system.SetPeer(kPair,
                               [&](const std::uint8_t*, std::uint32_t) {
                                   EXPECT_EQ(m_system.RemovePair(kPair), kTvOK);
                               }),
              kTvOK);
    // This send succeeds although the pair vanishes during it, because the peer had already been
    // given the message; the next one finds no device.
    ASSERT_EQ(Send(TvMIDITestSysEx(6)), kTvOK);
    EXPECT_EQ(Send(TvMIDITestSysEx(6)), kTvMIDIErrNoDevice);
}

// Closes its own port, or destroys the whole system, from inside the listener call.
class SelfDestroyingListener : public TvMIDITestListener {
public:
    TvMIDISys_Loopback* system = nullptr;
    // Set by the test before the port is opened; null means there is nothing to release.
    ITvMIDIInPort* port = nullptr;
    bool destroySystem = false;
    TvStatus OnShortMessage(ITvMIDIInPort* from, const std::uint8_t* bytes) override {
        // Recorded first, since the test waits for this entry. It may therefore wake before the
        // release below is done, which is why it waits once more before counting.
        TvMIDITestListener::OnShortMessage(from, bytes);
        if (port)
            system->ReleaseInputPort(&port);
        if (destroySystem) {
            // This runs on the thread that delivers input, so a destructor that simply waited for
            // that thread to end would never return.
            delete system;
            system = nullptr;
        }
        return kTvOK;
    }
};

TEST(TvMIDISysLoopbackTeardown, ListenerMayReleaseItsPortOrTheSystem) {
    for (bool destroySystem : {false, true}) {
        SCOPED_TRACE(destroySystem ? "system" : "port");
        auto* system = new TvMIDISys_Loopback();
        ASSERT_EQ(system->AddPair(kPair), kTvOK);
        SelfDestroyingListener listener;
        listener.system = system;
        listener.destroySystem = destroySystem;
        listener.port = system->CreateInputPort(TvStringEx(kPair.c_str()));
        // A second input on the same pair: injected input goes to both, so this one shows what
        // happens to the others when a listener lets go of its own port.
        ITvMIDIInPort* other = system->CreateInputPort(TvStringEx(kPair.c_str()));
        TvMIDITestListener otherListener;
        ASSERT_EQ(listener.port->Open(&listener), kTvOK);
        ASSERT_EQ(other->Open(&otherListener), kTvOK);
        // Two messages in one delivery: the second must not reach the released port.
        const std::uint8_t notes[] = {0x90, 0x40, 0x7F, 0x80, 0x40, 0x00};
        // Six bytes, two messages of three: 0x90 0x40 0x7F and 0x80 0x40 0x00.
        ASSERT_EQ(system->Inject(kPair, notes, sizeof notes), kTvOK);
        ASSERT_TRUE(listener.WaitShorts(1));
        if (destroySystem) // gone, and with it what tells when its delivery is over
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // time for a wrong call
        else
            EXPECT_TRUE(system->WaitIdle(TvMIDITestListener::kPatienceMs));
        // One of the two messages: the second was already in the delivery when the port went.
        EXPECT_EQ(listener.Shorts().size(), 1u);
        if (destroySystem) {
            delete other; // outlives its system: fails quietly
        } else {
            // The neighbour still gets both messages; releasing one port must not cut the delivery
            // short for the rest.
            EXPECT_TRUE(otherListener.WaitShorts(2));
            system->ReleaseInputPort(&other);
            delete system;
        }
    }
}

TEST(TvMIDIWakeUpBurst, QSTPortsGetOneHundredIdentityRequestsAndAPauseAtEveryOpen) {
    struct Case {
        const char* name;
        bool burst; // the system sends bursts (the program's own systems do)
        bool busy;
        int requests; // per Open
        bool pause;   // the 567 ms pause after the burst (nobody answers here)
    };
    // The rows fix the rule: the name must hold "QST" in capitals, and the client part before the
    // colon must not be "Tavrin QST Control", alone or with a number such as "-01". "-x" is no
    // such number, and the text after the colon does not make a port one of ours.
    const Case cases[] = {
        {"QST Dravik:QST Dravik MIDI 1", true, false, 100, true},
        {"QST busy", true, true, 0, true}, // each request meets the busy port and is skipped
        {"qst lower case", true, false, 0, false},
        {"QST made directly", false, false, 0, false},
        // Our own programs' ports (another editor, qstctl) never answer; a controller named
        // nearly like them still gets its burst.
        {"Tavrin QST Control:in 1", true, false, 0, false},
        {"Tavrin QST Control-01:in 2", true, false, 0, false},
        {"Tavrin QST Control:out QST Dravik MkII:QST Dravik MkII MIDI 1", true, false, 0, false},
        {"Tavrin QST Control-x:in 1", true, false, 100, true},
        {"QST Dravik MkII:Tavrin QST Control", true, false, 100, true},
    };
    const std::vector<std::uint8_t> request = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TvMIDISys_Loopback direct;
        // The registry's system sends bursts, one made directly does not; direct stays unused in
        // the rows that acquire.
        ITvMIDISys* made = c.burst ? TvMIDISysAcquire(kTvMIDISysLoopback) : &direct;
        TvMIDISys_Loopback& system = *TvMIDISys_Loopback::FromSystem(made);
        ASSERT_EQ(system.AddPair(c.name), kTvOK);
        ASSERT_EQ(system.SetBusy(c.name, c.busy), kTvOK);
        int requests = 0;
        // Open sends the burst through this callback on the test's own thread, so the plain
        // counter is complete when Open returns.
        ASSERT_EQ(system.SetPeer(c.name,
                                 [&](const std::uint8_t* bytes, std::uint32_t length) {
                                     requests += std::vector<std::uint8_t>(bytes, bytes + length) ==
                                                 request;
                                 }),
                  kTvOK);
        ITvMIDIOutPort* out = system.CreateOutputPort(TvStringEx(c.name));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(out->Open(), kTvOK);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(out->Open(), kTvOK); // again on a reopen
        // Two opens without a close between them: 2 x 100 = 200 for a row with a burst. The busy
        // row stays at 0 yet still pauses.
        EXPECT_EQ(requests, 2 * c.requests);
        // took covers the first Open only.
        if (c.pause) {
            EXPECT_GE(took, std::chrono::milliseconds(567));
        }
        // Before the system is released below: that is the last reference and destroys it.
        system.ReleaseOutputPort(&out);
        if (c.burst)
            TvMIDISysRelease(made);
    }
}

// The controller answers the burst on the pair's input: the pause ends there, well within its
// 567 ms. An identity reply that came before the burst does not count.
TEST(TvMIDIWakeUpBurst, ThePauseEndsOnceTheDeviceAnswers) {
    const std::string name = "QST Dravik MkII:QST Dravik MkII MIDI 1";
    const std::vector<std::uint8_t> request = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    const std::vector<std::uint8_t> reply = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x01, 0x0C, 0x11,
                                             0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0xF7};
    ITvMIDISys* made = TvMIDISysAcquire(kTvMIDISysLoopback);
    TvMIDISys_Loopback& system = *TvMIDISys_Loopback::FromSystem(made);
    ASSERT_EQ(system.AddPair(name), kTvOK);
    int requests = 0;
    // Off for the first Open, so that the device is silent there; switched on for the second.
    bool answer = false;
    ASSERT_EQ(system.SetPeer(name,
                             [&](const std::uint8_t* bytes, std::uint32_t length) {
                                 if (std::vector<std::uint8_t>(bytes, bytes + length) != request)
                                     return;
                                 ++requests;
                                 if (answer)
                                     (void)system.Inject(name, reply.data(), 17);
                             }),
              kTvOK);
    ITvMIDIInPort* in = system.CreateInputPort(TvStringEx(name.c_str()));
    TvMIDITestListener listener;
    ASSERT_EQ(in->Open(&listener), kTvOK);
    ASSERT_EQ(in->Start(), kTvOK);
    ASSERT_EQ(system.Inject(name, reply.data(), 17), kTvOK);
    // The early reply must be through before the burst begins; still queued, it could arrive
    // during the pause and pass for an answer.
    ASSERT_TRUE(system.WaitIdle(5000));
    ITvMIDIOutPort* out = system.CreateOutputPort(TvStringEx(name.c_str()));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(out->Open(), kTvOK);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(567))
        << "a silent device: the whole pause";
    answer = true;
    // Measured anew, as the first Open has used up its full pause. The limit now covers the whole
    // burst and what is left of the pause.
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(out->Open(), kTvOK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(567));
    EXPECT_EQ(requests, 200) << "the burst itself is the same";
    system.ReleaseOutputPort(&out);
    (void)in->Close();
    system.ReleaseInputPort(&in);
    TvMIDISysRelease(made);
}

TEST(TvMIDISysRegistry, SharesOneSystemPerKindUntilTheLastRelease) {
    ASSERT_EQ(TvMIDISysStartup(), kTvOK);
    ITvMIDISys* first = TvMIDISysAcquire(kTvMIDISysLoopback);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(TvMIDISys_Loopback::FromSystem(first), nullptr);
    // The same pointer with a second reference, so two releases are needed before the system goes.
    EXPECT_EQ(TvMIDISysAcquire(kTvMIDISysLoopback), first);
    // The pair marks this system: as long as it is listed, the system is still the first one.
    TvMIDISys_Loopback::FromSystem(first)->AddPair("kept");
    TvMIDISysRelease(first);
    TvArray<TvStringEx> names;
    EXPECT_EQ(first->EnumInputNames(names), kTvOK); // one reference left
    EXPECT_EQ(names.GetCount(), 1u);
    TvMIDISysRelease(first);
    ITvMIDISys* fresh = TvMIDISysAcquire(kTvMIDISysLoopback);
    ASSERT_NE(fresh, nullptr);
    // A new system may lie at the old address, so the pointers are not compared; the missing pair
    // tells them apart. names still held "kept", so the enumeration must also empty the array.
    EXPECT_EQ(fresh->EnumInputNames(names), kTvOK);
    EXPECT_EQ(names.GetCount(), 0u); // a new system after the last release
    TvMIDISysShutdown();             // destroys what is left
}

TEST(TvMIDISysRegistry, KindsWithoutFactoryGiveNoSystem) {
    TvMIDISysSetFactory(kTvMIDISysJACK, nullptr);
    // Any value but null, to show that a failing acquire clears the result itself.
    ITvMIDISys* system = reinterpret_cast<ITvMIDISys*>(1);
    EXPECT_EQ(TvMIDISysAcquireStatus(kTvMIDISysJACK, &system), kTvMIDIErrGeneral);
    EXPECT_EQ(system, nullptr);
    EXPECT_EQ(TvMIDISysAcquire(7), nullptr);
    EXPECT_EQ(TvMIDISysAcquire(-1), nullptr);
    // This factory fails without touching its result, and acquire must still give null.
    TvMIDISysSetFactory(kTvMIDISysJACK, [](ITvMIDISys**) { return kTvMIDIErrGeneral; });
    EXPECT_EQ(TvMIDISysAcquire(kTvMIDISysJACK), nullptr);
    // Factories are shared by the whole process; one left behind would be used by later tests.
    TvMIDISysSetFactory(kTvMIDISysJACK, nullptr);
    TvMIDISysRelease(nullptr);
}

// A system prepared ahead is made once, off the caller's thread, and handed to the next acquire;
// a failure is that acquire's answer and the one after tries again; one never acquired is
// destroyed by the discard.
TEST(TvMIDISysRegistry, APreparedSystemIsMadeAheadAndHandedToTheNextAcquire) {
    // Held by the test and by the factory's callable together. The factory runs on another thread,
    // hence the atomics; thread is read only after an acquire has returned with the finished
    // system.
    struct Factory {
        std::atomic<int> made{0};
        std::atomic<bool> fail{false};
        std::thread::id thread;
    };
    auto factory = std::make_shared<Factory>();
    TvMIDISysSetFactory(kTvMIDISysJACK, [factory](ITvMIDISys** system) {
        factory->thread = std::this_thread::get_id();
        // Counted before the failure check, so made tells the tries and not the systems.
        ++factory->made;
        if (factory->fail)
            return kTvMIDIErrServerNotResponding;
        *system = new TvMIDISys_Loopback();
        return kTvOK;
    });
    ASSERT_EQ(TvMIDISysStartup(), kTvOK);
    TvMIDISysPrepare(kTvMIDISysJACK);
    TvMIDISysPrepare(kTvMIDISysJACK); // once is enough
    // Acquire has to wait for the making begun by Prepare rather than start a second one, or made
    // would be 2.
    ITvMIDISys* system = TvMIDISysAcquire(kTvMIDISysJACK);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(factory->made, 1);
    EXPECT_NE(factory->thread, std::this_thread::get_id());
    EXPECT_EQ(TvMIDISysAcquire(kTvMIDISysJACK), system);
    TvMIDISysRelease(system);
    TvMIDISysRelease(system);

    factory->fail = true;
    TvMIDISysPrepare(kTvMIDISysJACK);
    ITvMIDISys* none = nullptr;
    // The factory's own code comes through, not the general error that a kind without a factory
    // gives.
    EXPECT_EQ(TvMIDISysAcquireStatus(kTvMIDISysJACK, &none), kTvMIDIErrServerNotResponding);
    EXPECT_EQ(none, nullptr);
    factory->fail = false;
    system = TvMIDISysAcquire(kTvMIDISysJACK);
    EXPECT_NE(system, nullptr) << "made anew";
    // One prepared, one failed, one made by this acquire on the retry: 3.
    EXPECT_EQ(factory->made, 3);
    TvMIDISysRelease(system);

    TvMIDISysPrepare(kTvMIDISysJACK);
    TvMIDISysDiscardPrepared();
    // Read right after the discard: a making under way is not called off unnoticed, it has counted
    // by the time the discard returns.
    EXPECT_EQ(factory->made, 4);
    system = TvMIDISysAcquire(kTvMIDISysJACK);
    EXPECT_EQ(factory->made, 5) << "the discarded one was not kept";
    TvMIDISysRelease(system);
    TvMIDISysShutdown();
    TvMIDISysSetFactory(kTvMIDISysJACK, nullptr);
}

TEST(TvMIDISysRegistry, PreferredKindDefaultsToALSAAndIgnoresUnknownKinds) {
    // The preferred kind belongs to the process: this holds only if no earlier test has left
    // another one set, and so the test puts ALSA back at its end.
    EXPECT_EQ(TvMIDISysGetPreferredKind(), kTvMIDISysALSA);
    TvMIDISysSetPreferredKind(kTvMIDISysLoopback);
    // 9 is no known kind; the setting made just before must survive it.
    TvMIDISysSetPreferredKind(9);
    EXPECT_EQ(TvMIDISysGetPreferredKind(), kTvMIDISysLoopback);
    TvMIDISysSetPreferredKind(kTvMIDISysALSA);
}

} // namespace
