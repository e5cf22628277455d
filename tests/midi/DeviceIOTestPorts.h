/*
 * Stands in for a pair of MIDI ports so that a test decides what each send returns and which input
 * arrives. SendLong stores a message in m_sent and then calls m_respond before it returns, so a
 * responder that calls Deliver on the input port hands its reply to the listener while the sender
 * is still inside its send. Input gets through only once the port has both a listener from Open
 * and a Start.
 */
#pragma once
// Scripted ports for the device I/O tests: the output records what is sent and lets a
// responder answer at once through the input's listener, on the sender's thread.
#include <cstdint>
#include <functional>
#include <vector>

#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIInputCallback.h"
#include "midi/ITvMIDIOutPort.h"
#include "midi/TvMIDIStatus.h"
#include "support/TvStringEx.h"

class ScriptedInPort : public ITvMIDIInPort {
public:
    void GetName(TvStringEx& name) const override { name = "Scripted In"; }
    bool IsOpen() const override { return m_open; }
    TvStatus Open(ITvMIDIInputCallback* listener) override {
        m_listener = listener;
        m_open = true;
        return kTvOK;
    }
    TvStatus Close() override {
        m_open = false;
        m_started = false;
        m_listener = nullptr;
        return kTvOK;
    }
    TvStatus Start() override {
        m_started = true;
        return m_open ? kTvOK : kTvMIDIErrNotOpen;
    }
    TvStatus Stop() override {
        m_started = false;
        return m_open ? kTvOK : kTvMIDIErrNotOpen;
    }
    std::uint32_t GetFlags() const override { return 0; }

    // Drops the bytes silently without a listener or before Start, so a reply scripted too early
    // is simply lost.
    void Deliver(const std::vector<std::uint8_t>& bytes) {
        if (m_listener && m_started)
            m_listener->OnSysExData(this, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }

private:
    ITvMIDIInputCallback* m_listener = nullptr;
    bool m_open = false;
    bool m_started = false;
};

class ScriptedOutPort : public ITvMIDIOutPort {
public:
    using Responder = std::function<void(const std::vector<std::uint8_t>& sent)>;

    void GetName(TvStringEx& name) const override { name = "Scripted Out"; }
    bool IsOpen() const override { return m_open; }
    TvStatus Open() override {
        m_open = true;
        return kTvOK;
    }
    TvStatus Close() override {
        m_open = false;
        return kTvOK;
    }
    TvStatus SendLong(const std::uint8_t* bytes, std::uint32_t length) override {
        // Counted before the checks below, so refused sends show up here although m_sent stays
        // unchanged.
        ++m_sendCalls;
        if (!m_open)
            return kTvMIDIErrNotOpen;
        if (m_busy || m_busyCalls > 0) {
            // With m_busyCalls at 3, three sends are refused and the fourth goes through. While
            // m_busy is set the count may fall below zero, which the test above reads as not busy.
            --m_busyCalls;
            return kTvMIDIOutputBusy;
        }
        if (TvFailed(m_result))
            return m_result;
        std::vector<std::uint8_t> message(bytes, bytes + length);
        m_sent.push_back(message);
        if (m_respond)
            m_respond(message);
        return kTvOK;
    }
    TvStatus SendShort(const std::uint8_t* bytes) override {
        // Takes three bytes whatever the status byte says, so the caller must pass at least three.
        m_sent.push_back({bytes[0], bytes[1], bytes[2]});
        return kTvOK;
    }
    std::uint32_t GetFlags() const override { return m_flags; }

    bool m_open = false;
    bool m_busy = false;
    int m_busyCalls = 0;       // busy for this many more sends
    TvStatus m_result = kTvOK; // a failure to report instead of sending
    std::uint32_t m_flags = 0;
    int m_sendCalls = 0;
    std::vector<std::vector<std::uint8_t>> m_sent;
    Responder m_respond;
};
