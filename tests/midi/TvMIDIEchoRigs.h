#pragma once
// Echo devices for port tests, one per MIDI system: a port pair whose far end sends back
// whatever it receives.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/JackTestServer.h"
#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIInputCallback.h"
#include "midi/ITvMIDIOutPort.h"
#include "midi/ITvMIDISys.h"
#include "midi/TvMIDIStatus.h"
#include "midi/jack/TvMIDISys_JACK.h"
#include "midi/loopback/TvMIDISys_Loopback.h"

class EchoRig {
public:
    virtual ~EchoRig() = default;
    // Empty when the rig is ready, else why the back end cannot be tested here.
    virtual std::string Unavailable() { return {}; }
    virtual ITvMIDISys* System() = 0;
    virtual std::string InName() = 0;  // our input: receives the echo
    virtual std::string OutName() = 0; // our output: goes to the echo device
    // JACK drops the events of a cycle that a client could not finish in time, which happens
    // on a loaded machine and under the thread checker.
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
class JackRig : public EchoRig, private ITvMIDIInputCallback {
public:
    JackRig() {
        JackTestServer& server = JackTestServer::Shared();
        if (!server.IsRunning()) {
            m_unavailable = "no JACK server for the test: " + server.Problem();
            return;
        }
        TvMIDISys_JACK* made = nullptr;
        EXPECT_EQ(TvMIDISys_JACK::Create(server.Name(), kTvMIDIJackClientName, &made), kTvOK);
        m_system.reset(made);
        EXPECT_EQ(TvMIDISys_JACK::Create(server.Name(), "QST Echo", &made), kTvOK);
        m_echo.reset(made);
        if (!m_system || !m_echo)
            return;
        m_echoOut = m_echo->CreateOwnOutputPort("out");
        m_echoIn = m_echo->CreateOwnInputPort("in");
        EXPECT_EQ(m_echoOut->Open(), kTvOK);
        EXPECT_EQ(m_echoIn->Open(this), kTvOK);
        EXPECT_EQ(m_echoIn->Start(), kTvOK);
    }
    ~JackRig() override {
        if (!m_echo)
            return;
        m_echo->ReleaseInputPort(&m_echoIn);
        m_echo->ReleaseOutputPort(&m_echoOut);
    }
    std::string Unavailable() override { return m_unavailable; }
    ITvMIDISys* System() override { return m_system.get(); }
    std::string InName() override { return m_echo->ClientName() + ":out"; }
    std::string OutName() override { return m_echo->ClientName() + ":in"; }
    bool Lossless() const override { return false; }

private:
    TvStatus OnSysExData(ITvMIDIInPort*, const std::uint8_t* bytes, std::uint32_t length) override {
        // Retried like the device I/O does while the previous message is on its way.
        for (int attempt = 0; attempt < 200; ++attempt)
            if (m_echoOut->SendLong(bytes, length) != kTvMIDIOutputBusy)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return kTvOK;
    }
    TvStatus OnShortMessage(ITvMIDIInPort*, const std::uint8_t* bytes) override {
        (void)m_echoOut->SendShort(bytes);
        return kTvOK;
    }

    std::string m_unavailable;
    std::unique_ptr<TvMIDISys_JACK> m_system;
    std::unique_ptr<TvMIDISys_JACK> m_echo;
    ITvMIDIOutPort* m_echoOut = nullptr;
    ITvMIDIInPort* m_echoIn = nullptr;
};

struct RigKind {
    const char* name;
    std::unique_ptr<EchoRig> (*make)();
};

inline const RigKind kRigs[] = {
    {"Loopback", [] { return std::unique_ptr<EchoRig>(new LoopbackRig()); }},
    {"JACK", [] { return std::unique_ptr<EchoRig>(new JackRig()); }},
};
