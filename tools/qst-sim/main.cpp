// qst-sim: a Dravik or Pellor foot controller simulated in its own process, on MIDI ports named
// like the real controller's, so the editor (or a test) can talk to it over JACK or ALSA; or on
// a raw MIDI device, where a USB MIDI device's firmware sits (the device side of a USB gadget).
//
//   qst-sim [--midi=jack|alsa | --rawmidi=DEVICE] [--jack-server=NAME]
//           [--version=MAJOR.TENS.UNITS[.LETTER]] [--sim-dump=FILE.syx] [--bad-checksum]
//           [--write-errors=N] [--silent] [--drop-writes=N[,N...]] [--log=FILE] [--hold-dump]
//           [--identity-delay=MS] [--name=NAME] dravik|pellor
//
// Prints one line when its ports exist, then runs until SIGINT or SIGTERM, or until its MIDI
// server or raw MIDI device goes away (exit status 1). With --log, every message it received is
// written to FILE when it ends, one line of hexadecimal bytes each. A line "press N" on standard
// input presses control N: the simulator sends what its record says, as the controller does when
// that switch or pedal is used; "press N V" moves it to V (0 to 127), as a pedal is moved: a
// control that sends MIDI CC sends V as the value. With --hold-dump it prints "qst-sim: settings requested" when a
// settings request comes and answers it only after a line "release", so a test knows that a reader
// waits for its dump.
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>

#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "device/sim/QSTUtilitySimulatorListener.h"
#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIInputCallback.h"
#include "midi/ITvMIDIOutPort.h"
#include "midi/ITvMIDISys.h"
#include "midi/TvMIDIStatus.h"
#include "midi/alsa/TvMIDIRawInPortALSA.h"
#include "midi/alsa/TvMIDIRawOutPortALSA.h"
#include "midi/alsa/TvMIDISys_ALSA.h"
#include "midi/jack/TvMIDISys_JACK.h"

namespace {

struct Options {
    std::string midi = "jack";
    std::string jackServer;
    std::string rawMidi;
    std::array<std::uint8_t, 4> firmware = QSTUtilityDeviceSimulator::kDefaultFirmware;
    std::string dumpFile;
    std::string logFile;
    bool badChecksum = false;
    unsigned writeErrors = 0;
    bool silent = false;
    bool holdDump = false;
    std::vector<std::uint8_t> droppedControls;
    unsigned identityDelayMs = 0;
    std::string name; // of the client and its ports; empty: the model's name
    std::optional<ControllerModel> model;
};

// Ten minutes is far more than any program waits for an answer.
constexpr unsigned kMaxIdentityDelayMs = 600000;

constexpr const char* kUsage =
    "usage: qst-sim [--midi=jack|alsa | --rawmidi=DEVICE] [--jack-server=NAME]\n"
    "               [--version=1.2.0.0] [--sim-dump=FILE.syx] [--bad-checksum]\n"
    "               [--write-errors=N] [--silent] [--drop-writes=N[,N...]] [--log=FILE]\n"
    "               [--hold-dump] [--identity-delay=MS] [--name=NAME] dravik|pellor\n"
    "  --rawmidi  read and write this ALSA raw MIDI device (hw:CARD,DEVICE) instead of\n"
    "             making MIDI ports: the device side of a USB MIDI gadget, where the\n"
    "             controller's firmware would be\n"
    "  --drop-writes  accept writes to these controls (0 to 16) but keep their old settings,\n"
    "             so the settings read back after a write differ\n"
    "  --log      at the end, every message received, in hexadecimal, one per line\n"
    "  --hold-dump  print \"qst-sim: settings requested\" when a settings request comes and\n"
    "             answer it only after a line \"release\" on standard input (for tests)\n"
    "  --identity-delay  answer each identity request MS milliseconds late, as a controller\n"
    "             slow to wake up would; everything else is answered at once\n"
    "  --name     the name of the MIDI client and its ports (\"NAME MIDI 1 out\" and\n"
    "             \"NAME MIDI 1 in\"); \"QST Dravik MkII\" names them as the real controller's\n"
    "On standard input, a line \"press N\" presses control N (0 to 16): the simulator\n"
    "sends what that control's record says (a CC, program or bank change, MMC command or\n"
    "Mackie note) and prints \"qst-sim: pressed N\"; \"press N V\" moves it to V (0 to\n"
    "127), as a pedal is moved: a control that sends MIDI CC sends V as its value; a\n"
    "line \"release\" sends the held\n"
    "replies and prints \"qst-sim: released\".\n"
    "  --version  firmware in the identity reply: major.tens.units[.letter], where the\n"
    "             letter is a-z or its number (1 = a, 0 = none); 1.2.0.0 reports 1.20\n";

bool ParseNumber(std::string_view text, unsigned max, unsigned& value) {
    if (text.empty() || text.size() > 6)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= max;
}

bool ParseControlList(std::string_view text, std::vector<std::uint8_t>& controls) {
    controls.clear();
    while (true) {
        const std::size_t comma = text.find(',');
        unsigned control = 0;
        if (!ParseNumber(text.substr(0, comma), kControllerSettingsCount - 1, control))
            return false;
        controls.push_back(static_cast<std::uint8_t>(control));
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

// Identity-reply bytes are sent as numbers, so every field stays below "0" (0x30): three
// bytes at or above it would be read as digit characters.
bool ParseFirmware(std::string_view text, std::array<std::uint8_t, 4>& firmware) {
    unsigned fields[4] = {0, 0, 0, 0};
    const unsigned limits[3] = {0x2F, 9, 9};
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (i == 3 && part.size() == 1 && part[0] >= 'a' && part[0] <= 'z')
            fields[3] = static_cast<unsigned>(part[0] - 'a' + 1);
        else if (!ParseNumber(part, i < 3 ? limits[i] : 26, fields[i]))
            return false;
        if (dot == std::string_view::npos) {
            if (i < 2)
                return false; // at least major.tens.units
            break;
        }
        text.remove_prefix(dot + 1);
        if (i == 3)
            return false;
    }
    firmware = {static_cast<std::uint8_t>(fields[3]), static_cast<std::uint8_t>(fields[0]),
                static_cast<std::uint8_t>(fields[1]), static_cast<std::uint8_t>(fields[2])};
    return true;
}

bool ParseArguments(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string_view prefix, std::string_view& out) {
            if (arg.substr(0, prefix.size()) != prefix)
                return false;
            out = arg.substr(prefix.size());
            return true;
        };
        std::string_view v;
        if (value("--midi=", v)) {
            if (v != "jack" && v != "alsa") {
                error = "--midi takes jack or alsa";
                return false;
            }
            o.midi = v;
        } else if (value("--rawmidi=", v)) {
            if (v.empty()) {
                error = "--rawmidi takes a raw MIDI device, e.g. hw:1,0";
                return false;
            }
            o.rawMidi = v;
        } else if (value("--jack-server=", v)) {
            o.jackServer = v;
        } else if (value("--version=", v)) {
            if (!ParseFirmware(v, o.firmware)) {
                error = "bad --version (expected e.g. 1.2.0.0)";
                return false;
            }
        } else if (value("--sim-dump=", v)) {
            o.dumpFile = v;
        } else if (value("--log=", v)) {
            o.logFile = v;
        } else if (arg == "--bad-checksum") {
            o.badChecksum = true;
        } else if (value("--write-errors=", v)) {
            if (!ParseNumber(v, 100000, o.writeErrors)) {
                error = "bad --write-errors (expected a count)";
                return false;
            }
        } else if (value("--drop-writes=", v)) {
            if (!ParseControlList(v, o.droppedControls)) {
                error = "bad --drop-writes (expected control numbers 0 to 16, e.g. 3,16)";
                return false;
            }
        } else if (arg == "--silent") {
            o.silent = true;
        } else if (arg == "--hold-dump") {
            o.holdDump = true;
        } else if (value("--identity-delay=", v)) {
            if (!ParseNumber(v, kMaxIdentityDelayMs, o.identityDelayMs)) {
                error = "bad --identity-delay (expected milliseconds)";
                return false;
            }
        } else if (value("--name=", v)) {
            if (v.empty() || v.find(':') != std::string_view::npos) {
                error = "bad --name (expected a name without \":\")";
                return false;
            }
            o.name = v;
        } else if ((arg == "dravik" || arg == "pellor") && !o.model) {
            o.model = arg == "dravik" ? kModelDravik : kModelPellor;
        } else {
            error = "unexpected argument \"" + std::string(arg) + "\"";
            return false;
        }
    }
    if (!o.model) {
        error = "name the model: dravik or pellor";
        return false;
    }
    return true;
}

// Reads "press N" and "release" lines from standard input on a thread of its own, for as long
// as the process runs; the ports' listener is attached only while the ports are open.
class PressReader {
public:
    void Attach(QSTUtilitySimulatorListener* listener) {
        std::lock_guard lock(m_mutex);
        m_listener = listener;
    }
    void Run() {
        char line[128];
        while (std::fgets(line, sizeof line, stdin) != nullptr)
            Handle(line);
    }

private:
    void Handle(const char* line) {
        unsigned control = 0, value = 0;
        char extra = 0;
        if (std::strcmp(line, "release\n") == 0 || std::strcmp(line, "release") == 0) {
            Release();
            return;
        }
        const int fields = std::sscanf(line, " press %u %u %c", &control, &value, &extra);
        if (fields < 1 || fields > 2 || control > 16 || value > 127) {
            std::fprintf(stderr, "qst-sim: expected \"press N\" with N from 0 to 16, \"press N "
                                 "V\" with V from 0 to 127, or \"release\"\n");
            return;
        }
        std::optional<std::uint8_t> position;
        if (fields == 2)
            position = static_cast<std::uint8_t>(value);
        std::lock_guard lock(m_mutex);
        if (m_listener != nullptr &&
            m_listener->Press(static_cast<std::uint8_t>(control), position))
            std::printf("qst-sim: pressed %u\n", control);
        else
            std::fprintf(stderr, "qst-sim: control %u sends nothing\n", control);
        std::fflush(stdout);
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        if (m_listener != nullptr && m_listener->ReleaseHeldReplies())
            std::printf("qst-sim: released\n");
        else
            std::fprintf(stderr, "qst-sim: no replies are held\n");
        std::fflush(stdout);
    }

    std::mutex m_mutex;
    QSTUtilitySimulatorListener* m_listener = nullptr;
};

// Never destroyed: its thread may still wait for a line when the process ends.
PressReader& Presses() {
    static PressReader* reader = new PressReader;
    return *reader;
}

// Blocks the stop signals in every thread (JACK's included) and waits for one here.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}

// What the ports depend on, asked while the simulator runs: why it went (a message), or null.
using LostCheck = std::function<const char*()>;

// Until a stop signal (true), or until what the ports depend on goes away (false).
bool WaitForStop(const sigset_t& stop, const LostCheck& lost) {
    const timespec poll = {0, 250 * 1000 * 1000};
    for (;;) {
        const int signal = sigtimedwait(&stop, nullptr, &poll);
        if (signal == SIGINT || signal == SIGTERM)
            return true;
        if (const char* why = lost()) {
            std::fprintf(stderr, "qst-sim: %s\n", why);
            return false;
        }
    }
}

// Serves the simulator on the ports until a stop signal (0) or the end of what they depend on
// (1); `ready` is the line printed once they are open.
int Serve(ITvMIDIOutPort& out, ITvMIDIInPort& in, QSTUtilityDeviceSimulator& simulator,
          const Options& o, const std::string& ready, const LostCheck& lost, const sigset_t& stop) {
    QSTUtilitySimulatorListener listener(simulator, out);
    listener.SetIdentityDelay(std::chrono::milliseconds(o.identityDelayMs));
    if (o.holdDump)
        listener.HoldSettingsReplies([] {
            std::printf("qst-sim: settings requested\n");
            std::fflush(stdout);
        });
    int result = 1;
    TvStatus status = out.Open();
    if (TvSucceeded(status))
        status = in.Open(&listener);
    if (TvSucceeded(status))
        status = in.Start();
    if (TvFailed(status)) {
        std::fprintf(stderr, "qst-sim: cannot open the MIDI ports (status 0x%08X)\n",
                     static_cast<unsigned>(status));
    } else {
        std::printf("qst-sim: %s\n", ready.c_str());
        std::fflush(stdout);
        Presses().Attach(&listener);
        if (WaitForStop(stop, lost))
            result = 0;
        Presses().Attach(nullptr);
        if (listener.DroppedReplies() > 0)
            std::fprintf(stderr, "qst-sim: %u replies could not be sent\n",
                         listener.DroppedReplies());
    }
    // The listener goes before the ports it sends on.
    (void)in.Stop();
    (void)in.Close();
    return result;
}

// Runs the simulator on ports of its own client of a JACK or ALSA system until a stop signal.
template <class System>
int RunOnPorts(System& system, const std::string& name, QSTUtilityDeviceSimulator& simulator,
               const Options& o, const sigset_t& stop) {
    // Named from the controller's side: the editor reads "out" and writes to "in".
    ITvMIDIOutPort* out = system.CreateOwnOutputPort(name + " MIDI 1 out");
    ITvMIDIInPort* in = system.CreateOwnInputPort(name + " MIDI 1 in");
    int result = 1;
    if (!out || !in) {
        std::fprintf(stderr, "qst-sim: cannot make the MIDI ports\n");
    } else {
        const std::string client = system.ClientName();
        const std::string ready = name + " ready: editor input \"" + client + ":" + name +
                                  " MIDI 1 out\", editor output \"" + client + ":" + name +
                                  " MIDI 1 in\"";
        // A frozen server may come back; one that went away does not (only JACK has one).
        const LostCheck lost = [&system] {
            return system.Health() == kTvMIDIErrServerGone ? "the JACK server went away" : nullptr;
        };
        result = Serve(*out, *in, simulator, o, ready, lost, stop);
    }
    system.ReleaseInputPort(&in);
    system.ReleaseOutputPort(&out);
    return result;
}

// On a raw MIDI device; it goes away with its card (a USB gadget unplugged).
int RunOnRawMidi(const std::string& name, QSTUtilityDeviceSimulator& simulator, const Options& o,
                 const sigset_t& stop) {
    TvMIDIRawOutPortALSA out(o.rawMidi);
    TvMIDIRawInPortALSA in(o.rawMidi);
    const LostCheck lost = [&in] {
        return in.IsDeviceGone() ? "the raw MIDI device went away" : nullptr;
    };
    return Serve(out, in, simulator, o, name + " ready on the raw MIDI device " + o.rawMidi, lost,
                 stop);
}

int Run(const Options& o, QSTUtilityDeviceSimulator& simulator, const sigset_t& stop) {
    const std::string name = !o.name.empty()            ? o.name
                             : *o.model == kModelDravik ? "Dravik"
                                                        : "Pellor";
    if (!o.rawMidi.empty())
        return RunOnRawMidi(name, simulator, o, stop);
    if (o.midi == "alsa") {
        TvMIDISys_ALSA* alsa = nullptr;
        if (TvFailed(TvMIDISys_ALSA::Create(name, &alsa))) {
            std::fprintf(stderr, "qst-sim: there is no ALSA sequencer on this machine\n");
            return 1;
        }
        const std::unique_ptr<TvMIDISys_ALSA> system(alsa);
        return RunOnPorts(*system, name, simulator, o, stop);
    }
    TvMIDISys_JACK* jack = nullptr;
    if (TvFailed(TvMIDISys_JACK::Create(o.jackServer, name, &jack))) {
        std::fprintf(stderr, "qst-sim: cannot join the JACK server%s%s%s (is it running?)\n",
                     o.jackServer.empty() ? "" : " \"", o.jackServer.c_str(),
                     o.jackServer.empty() ? "" : "\"");
        return 1;
    }
    const std::unique_ptr<TvMIDISys_JACK> system(jack);
    return RunOnPorts(*system, name, simulator, o, stop);
}

bool WriteLog(const std::string& path, const QSTUtilityDeviceSimulator& simulator) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    for (const QSTUtilityDeviceSimulator::Message& message : simulator.ReceivedLog()) {
        for (std::size_t i = 0; i < message.size(); ++i)
            std::fprintf(file, i == 0 ? "%02X" : " %02X", message[i]);
        std::fputc('\n', file);
    }
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!ParseArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "qst-sim: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    const sigset_t stop = StopSignals();
    std::thread([] { Presses().Run(); }).detach();
    QSTUtilityDeviceSimulator simulator(*options.model, options.firmware);
    if (!options.dumpFile.empty() && TvFailed(simulator.LoadDumpOverride(options.dumpFile))) {
        std::fprintf(stderr, "qst-sim: cannot read the dump file \"%s\"\n",
                     options.dumpFile.c_str());
        return 1;
    }
    simulator.SetBadDumpChecksum(options.badChecksum);
    simulator.FailNextWrites(options.writeErrors);
    simulator.SetSilent(options.silent);
    simulator.SetDroppedControls(options.droppedControls);
    const int result = Run(options, simulator, stop);
    if (!options.logFile.empty() && !WriteLog(options.logFile, simulator))
        std::fprintf(stderr, "qst-sim: cannot write the log \"%s\"\n", options.logFile.c_str());
    return result;
}
