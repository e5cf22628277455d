/*
 * Shows the controller's messages while they come in. The MIDI input thread puts raw bytes into a
 * ring and raises a flag; the main thread sleeps on that flag, takes the ring's content as a
 * batch, and decodes and prints it. A detached thread waits for a stop signal and ends the loop
 * through the same shared object, so the loop sleeps in one place. The stop signals have to be
 * blocked before other threads start, or one of those could receive them with their default
 * action, which ends the process.
 */
#include "tools/qstctl/QstctlMonitor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

#include "tools/qstctl/QstctlSession.h"
#include "tools/qstctl/QstctlText.h"

namespace {

// How often a quiet monitor looks whether its MIDI server is still there.
constexpr std::chrono::seconds kHealthInterval{1};

// BlockStopSignals and the sigwait in RunMonitor both use this set: sigwait can only be relied on
// for signals that are blocked.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// What the MIDI input thread hands over and the main thread waits for.
class Handover {
public:
    // The message enters the ring before the flag goes up, so a waiter that sees the flag finds
    // the message. Only the push that turns the flag from false to true notifies: three quick
    // pushes cost one wake-up.
    void Push(const std::uint8_t* bytes, std::size_t length) {
        m_ring.Push(bytes, length, QSTUtilityMessageRing::Now());
        if (!m_waiting.exchange(true))
            Wake();
    }
    void Stop() {
        m_stop = true;
        Wake();
    }
    // True when messages wait; false on a stop or after the interval.
    bool Wait(std::chrono::seconds interval) {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, interval, [this] { return m_stop.load() || m_waiting.load(); });
        // The flag is cleared before the caller empties the ring. A message pushed in between
        // raises it again and causes another round, so at worst a batch is empty and no message is
        // left waiting unseen.
        return m_waiting.exchange(false);
    }
    bool Stopped() const { return m_stop; }
    std::size_t Take(std::vector<QSTUtilityMessageRing::Message>& out) {
        return m_ring.TakeAll(out);
    }

private:
    // The flags change outside the mutex, so a waiter may have tested them and not be asleep yet.
    // Taking the mutex once lets it get to sleep first; without that the notify could be missed
    // until the interval ends.
    void Wake() {
        { std::lock_guard lock(m_mutex); }
        m_wake.notify_one();
    }

    QSTUtilityMessageRing m_ring;
    std::atomic<bool> m_waiting{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

void Print(const std::vector<QSTUtilityMessageRing::Message>& messages, std::size_t lost,
           QstctlSession& session, bool json) {
    if (lost > 0)
        std::fprintf(stderr, "qstctl: %zu messages came too fast to be shown\n", lost);
    // One snapshot serves the whole batch, so its lines are all matched to controls by the same
    // settings.
    const ControllerSettings settings = session.Settings().Snapshot();
    for (const QSTUtilityMessageRing::Message& message : messages) {
        const auto line = QSTUtilityDescribeMonitorMessage(message, session.Model(), settings);
        if (line)
            std::printf("%s\n", (json ? MonitorJson(*line, message) : MonitorText(*line)).c_str());
    }
    // Output into a pipe is buffered in blocks; without the flush a reader would see the lines
    // late.
    std::fflush(stdout);
}

std::string OrNull(bool present, const std::string& value) {
    return present ? value : "null";
}

} // namespace

std::string MonitorText(const QSTUtilityMonitorLine& line) {
    std::string text =
        std::string(QSTUtilityMonitorTimeText(line.timeMs).CStr()) + "  " + line.words.CStr();
    if (line.control)
        text += "  from " + std::string(line.control->defaultName) + " (" +
                std::to_string(line.control->control) + ")";
    return text;
}

std::string MonitorJson(const QSTUtilityMonitorLine& line,
                        const QSTUtilityMessageRing::Message& message) {
    const DecodedMIDIMessage& d = line.decoded;
    std::string bytes;
    for (std::size_t i = 0; i < message.length; ++i)
        bytes += (i ? ", " : "") + std::to_string(message.bytes[i]);
    // Both arguments of OrNull are evaluated before it runs, so the control has to be tested again
    // inside them before it is dereferenced.
    const bool control = line.control.has_value();
    return "{\"time\": " + JsonString(QSTUtilityMonitorTimeText(line.timeMs).CStr()) +
           ", \"timeMs\": " + std::to_string(line.timeMs) +
           ", \"message\": " + JsonString(line.words.CStr()) +
           ", \"kind\": " + JsonString(std::string(MIDIMessageKindName(d.kind))) +
           ", \"channel\": " + OrNull(d.channel != 0, std::to_string(d.channel)) +
           ", \"number\": " + std::to_string(d.number) + ", \"value\": " + std::to_string(d.value) +
           ", \"bytes\": [" + bytes + "]" + ", \"control\": " +
           OrNull(control, control ? std::to_string(line.control->control) : "") + ", \"name\": " +
           OrNull(control, control ? JsonString(std::string(line.control->defaultName)) : "") + "}";
}

void BlockStopSignals() {
    const sigset_t stop = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
}

int RunMonitor(QstctlSession& session, bool json, std::string& error) {
    // Shared with the signal thread, which may outlive this call when the MIDI system goes.
    const auto handover = std::make_shared<Handover>();
    session.SetMessageHandler([handover](const std::uint8_t* bytes, std::size_t length) {
        handover->Push(bytes, length);
    });
    // Only a signal ends this thread. Joining it after the MIDI server went away would hang until
    // the user pressed Ctrl+C.
    std::thread([handover] {
        const sigset_t stop = StopSignals();
        int signal = 0;
        sigwait(&stop, &signal);
        handover->Stop();
    }).detach();
    TvStringEx in, out;
    session.Connection().GetPortNames(in, out);
    std::fprintf(stderr, "qstctl: listening to the %s on \"%s\" (Ctrl+C ends)\n",
                 ModelName(session.Model()).c_str(), PrintableText(in.CStr()).c_str());
    std::vector<QSTUtilityMessageRing::Message> messages;
    while (!handover->Stopped()) {
        // False means a stop or a quiet interval. After a stop without a MIDI problem, continue
        // leads to the loop condition, which ends the loop; messages still waiting at a stop are
        // printed first.
        if (!handover->Wait(kHealthInterval)) {
            error = session.MidiProblem();
            if (!error.empty())
                break;
            continue;
        }
        messages.clear();
        const std::size_t lost = handover->Take(messages);
        Print(messages, lost, session, json);
    }
    // No message reaches the handover once the session stops listening.
    session.SetMessageHandler({});
    return error.empty() ? 0 : 1;
}
