#pragma once
// Echo devices for port tests, one per MIDI system: a port pair whose far end sends back
// whatever it receives.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "TvMIDITestListener.h"
#include "common/WaitUntil.h"
#include "common/jack/JackTestServer.h"
#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIInputCallback.h"
#include "midi/ITvMIDIOutPort.h"
#include "midi/ITvMIDISys.h"
#include "midi/TvMIDIStatus.h"
#include "midi/alsa/TvMIDISys_ALSA.h"
#include "midi/jack/TvMIDISys_JACK.h"
#include "midi/loopback/TvMIDISys_Loopback.h"
#include "support/TvStringEx.h"

class EchoRig {
public:
    virtual ~EchoRig() = default;
    // Empty when the rig is ready, else why the back end cannot be tested here.
    virtual std::string Unavailable() { return {}; }
    virtual ITvMIDISys* System() = 0;
    virtual std::string InName() = 0;  // our input: receives the echo
    virtual std::string OutName() = 0; // our output: goes to the echo device
    // False where the back end may drop events under load.
    virtual bool Lossless() const { return true; }
};

class LoopbackRig : public EchoRig {
public:
    LoopbackRig() { EXPECT_EQ(m_system.AddPair("Echo:Echo MIDI 1"), kTvOK); }
    ITvMIDISys* System() override { return &m_system; }
    std::string InName() override { return "Echo:Echo MIDI 1"; }
    std::string OutName() override { return "Echo:Echo MIDI 1"; }

private:
    TvMIDISys_Loopback m_system;
};

// The echo device is a second client of ours with two ports of its own.
template <class MIDISys> class TwoClientRig : public EchoRig, private ITvMIDIInputCallback {
public:
    TwoClientRig(std::string unavailable, MIDISys* program, MIDISys* echo, bool lossless)
        : m_unavailable(std::move(unavailable)), m_system(program), m_echo(echo),
          m_lossless(lossless) {
        if (!m_unavailable.empty())
            return;
        EXPECT_TRUE(m_system && m_echo);
        if (!m_system || !m_echo)
            return;
        m_echoOut = m_echo->CreateOwnOutputPort("out");
        m_echoIn = m_echo->CreateOwnInputPort("in");
        EXPECT_EQ(m_echoOut->Open(), kTvOK);
        EXPECT_EQ(m_echoIn->Open(this), kTvOK);
        EXPECT_EQ(m_echoIn->Start(), kTvOK);
    }
    ~TwoClientRig() override {
        if (!m_echo)
            return;
        m_echo->ReleaseInputPort(&m_echoIn);
        m_echo->ReleaseOutputPort(&m_echoOut);
    }
    std::string Unavailable() override { return m_unavailable; }
    ITvMIDISys* System() override { return m_system.get(); }
    std::string InName() override { return m_echo->ClientName() + ":out"; }
    std::string OutName() override { return m_echo->ClientName() + ":in"; }
    bool Lossless() const override { return m_lossless; }

private:
    TvStatus OnSysExData(ITvMIDIInPort*, const std::uint8_t* bytes, std::uint32_t length) override {
        // Retried like the device I/O does while the previous message is on its way.
        WaitUntil([&] { return m_echoOut->SendLong(bytes, length) != kTvMIDIOutputBusy; });
        return kTvOK;
    }
    TvStatus OnShortMessage(ITvMIDIInPort*, const std::uint8_t* bytes) override {
        (void)m_echoOut->SendShort(bytes);
        return kTvOK;
    }

    std::string m_unavailable;
    std::unique_ptr<MIDISys> m_system;
    std::unique_ptr<MIDISys> m_echo;
    bool m_lossless;
    ITvMIDIOutPort* m_echoOut = nullptr;
    ITvMIDIInPort* m_echoIn = nullptr;
};

inline std::unique_ptr<EchoRig> MakeJackRig() {
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning())
        return std::make_unique<TwoClientRig<TvMIDISys_JACK>>(
            "no JACK server for the test: " + server.Problem(), nullptr, nullptr, false);
    TvMIDISys_JACK* program = nullptr;
    TvMIDISys_JACK* echo = nullptr;
    EXPECT_EQ(TvMIDISys_JACK::Create(server.Name(), kTvMIDIJackClientName, &program), kTvOK);
    EXPECT_EQ(TvMIDISys_JACK::Create(server.Name(), "Echo Device", &echo), kTvOK);
    // JACK drops the events of a cycle that a client could not finish in time, which happens
    // on a loaded machine and under the thread checker.
    return std::make_unique<TwoClientRig<TvMIDISys_JACK>>("", program, echo, false);
}

inline std::unique_ptr<EchoRig> MakeAlsaRig() {
    TvMIDISys_ALSA* program = nullptr;
    if (TvFailed(TvMIDISys_ALSA::Create(kTvMIDIAlsaClientName, &program)))
        return std::make_unique<TwoClientRig<TvMIDISys_ALSA>>("no ALSA sequencer on this machine",
                                                              nullptr, nullptr, true);
    TvMIDISys_ALSA* echo = nullptr;
    EXPECT_EQ(TvMIDISys_ALSA::Create("Echo Device", &echo), kTvOK);
    return std::make_unique<TwoClientRig<TvMIDISys_ALSA>>("", program, echo, true);
}

struct RigKind {
    const char* name;
    std::unique_ptr<EchoRig> (*make)();
};

inline const RigKind kRigs[] = {
    {"Loopback", [] { return std::unique_ptr<EchoRig>(new LoopbackRig()); }},
    {"JACK", MakeJackRig},
    {"ALSA", MakeAlsaRig},
};

// A case over each echo rig with an output port to the echo device and an input port from it,
// neither open yet; the case is skipped where the rig's MIDI system is not there.
class EchoRigPortsTest : public ::testing::TestWithParam<RigKind> {
protected:
    void SetUp() override {
        m_rig = GetParam().make();
        const std::string why = m_rig->Unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        m_system = m_rig->System();
        m_out = m_system->CreateOutputPort(TvStringEx(m_rig->OutName().c_str()));
        m_in = m_system->CreateInputPort(TvStringEx(m_rig->InName().c_str()));
        ASSERT_NE(m_out, nullptr);
        ASSERT_NE(m_in, nullptr);
    }
    void TearDown() override {
        if (!m_system)
            return;
        m_system->ReleaseInputPort(&m_in);
        m_system->ReleaseOutputPort(&m_out);
    }

    std::unique_ptr<EchoRig> m_rig;
    ITvMIDISys* m_system = nullptr;
    TvMIDITestListener m_listener; // outlives the ports, which TearDown releases
    ITvMIDIOutPort* m_out = nullptr;
    ITvMIDIInPort* m_in = nullptr;
};
