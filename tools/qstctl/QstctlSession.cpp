/*
 * Brings up the MIDI system of one run, puts a simulated controller behind it when asked, and
 * offers the scan, the settings request and the error texts the commands build on. Open comes
 * first: it starts the MIDI layer, acquires the chosen system, attaches the simulator and then
 * initialises the connection. Failures are explained by the MIDI system's health before the
 * controller is blamed. Messages from the controller reach the current handler under a lock, and
 * the destructor takes everything down again.
 */
#include "tools/qstctl/QstctlSession.h"

#include <cstdio>

#include "app/QSTUtilityMIDIChoice.h"
#include "app/TvPrefStorage.h"
#include "device/QSTSysEx.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "device/sim/QSTUtilitySimulatorLoopback.h"
#include "midi/ITvMIDISys.h"
#include "midi/TvMIDIStatus.h"
#include "midi/TvMIDISys.h"
#include "midi/alsa/TvMIDISys_ALSA.h"
#include "midi/jack/TvMIDISys_JACK.h"
#include "midi/loopback/TvMIDISys_Loopback.h"
#include "support/TvFileStatus.h"
#include "support/TvFileSystem.h"

namespace {

// A settings request gets no second chance in the editor; a script over a busy MIDI server
// is better served by a few.
constexpr int kSettingsAttempts = 3;

} // namespace

QstctlSession::QstctlSession(QstctlMidiOptions options) : m_options(std::move(options)) {}

// The connection stops first, then the plumbing goes while the system and the simulator it was
// built on still exist. The shutdown comes last, and only if Open got as far as the startup.
QstctlSession::~QstctlSession() {
    m_connection.Disconnect();
    m_plumbing.reset();
    if (m_system != nullptr)
        TvMIDISysRelease(m_system);
    m_connection.ReleaseMIDISystem();
    if (m_started)
        TvMIDISysShutdown();
}

// The settings file is opened only when neither --simulate nor --midi has decided, so its warnings
// do not appear in runs that have no use for it. Without a path to that file an empty choice
// stands in for it.
int QstctlSession::ChooseKind() const {
    const bool simulate = m_options.simulate.has_value();
    TvStringEx path;
    if (simulate || !m_options.midi.empty() ||
        TvFailed(TvPrefStorage::GetProgramSettingsPath(path)))
        return ChooseMIDISystemKind(m_options.midi, std::string_view{}, simulate);
    TvPrefStorage settings(path);
    settings.SetNoticeHandler(
        [](const TvStringEx& text) { std::fprintf(stderr, "qstctl: warning: %s\n", text.CStr()); });
    return ChooseMIDISystemKind(m_options.midi, settings, simulate);
}

bool QstctlSession::Open(std::string& error) {
    TvMIDISysStartup();
    m_started = true;
    const int kind = ChooseKind();
    // Kept before anything can fail, because RunWithController asks UsesJack even after a failed
    // Open.
    m_kind = kind;
    if (kind == kTvMIDISysJACK)
        TvMIDISysInstallJACK(m_options.jackServer);
    else if (kind == kTvMIDISysALSA)
        TvMIDISysInstallALSA();
    TvMIDISysSetPreferredKind(kind);
    const TvStatus acquired = TvMIDISysAcquireStatus(kind, &m_system);
    // The pointer decides whether there is a system; the status only picks the words.
    if (m_system == nullptr) {
        error = acquired == kTvMIDIErrServerNotResponding ? kServerNotResponding
                : kind == kTvMIDISysJACK ? "cannot reach a JACK server (is one running?)"
                                         : "cannot open the ALSA sequencer (no MIDI system)";
        return false;
    }
    // The simulator's ports are made before the connection is initialised, so they exist by the
    // time a scan looks for them.
    if (m_options.simulate && !StartSimulator(error))
        return false;
    if (TvFailed(m_connection.Init(this))) {
        error = "the device connection found no MIDI system";
        return false;
    }
    return true;
}

// The --sim-dump file holds the simulated controller's settings as the dump it sends. A file
// that is no such dump is sent as it stands, to try the editor against broken replies.
bool QstctlSession::StartSimulator(std::string& error) {
    const ControllerModel model = *m_options.simulate;
    m_simulator = std::make_unique<QSTUtilityDeviceSimulator>(model);
    if (!m_options.simDump.empty()) {
        std::string bytes;
        const TvStatus read =
            TvFileSystem::Get().ReadWholeFile(TvStringEx(m_options.simDump.c_str()), bytes,
                                              QSTUtilityDeviceSimulator::kMaxDumpFileSize);
        const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
        // The read status and the exact length are tested first, which keeps the accesses to the
        // last byte and the model byte inside the buffer. Anything that fails a test gets a
        // default action and is left to the branches below.
        const DeviceMessageAction parsed =
            TvSucceeded(read) && bytes.size() == MinDeviceMessageLength(IdentityOfModel(model)) &&
                    raw[bytes.size() - 1] == kTvMIDISysExEnd && IsQSTMessage(raw, bytes.size()) &&
                    raw[QSTProtocol::kOffsetModel] == model
                ? ParseDeviceMessage(raw, bytes.size(), IdentityOfModel(model), model)
                : DeviceMessageAction{};
        if (parsed.kind == DeviceMessageAction::kDumpAccepted) {
            // The dump is laid over the simulator's own records rather than replacing the whole
            // set.
            ControllerSettings records = m_simulator->Records();
            StoreDumpRecords(records, parsed.records);
            m_simulator->SetRecords(records);
            // Only an accepted dump or a file that does not exist yet makes the file the
            // simulator's memory. A file replayed as it stands leaves this false, so SaveSimulator
            // does not overwrite it.
            m_simulatorMemory = true;
        } else if (read == kTvFileErrNotFound) {
            m_simulatorMemory = true; // made at the end
        } else if (TvFailed(m_simulator->LoadDumpOverride(m_options.simDump))) {
            error = "cannot read the simulator's dump file \"" + m_options.simDump + "\"";
            return false;
        }
    }
    m_plumbing = std::make_unique<QSTUtilitySimulatorLoopback>(
        *TvMIDISys_Loopback::FromSystem(m_system), *m_simulator);
    if (TvFailed(m_plumbing->Attach())) {
        error = "cannot make the simulator's ports";
        return false;
    }
    return true;
}

bool QstctlSession::SaveSimulator(std::string& error) {
    if (!m_simulator || !m_simulatorMemory)
        return true;
    // The simulator is asked with the same request a controller gets, and its first reply becomes
    // the file, in the form StartSimulator reads back. Without a reply the file is left alone.
    const auto request = BuildSettingsRequest(m_simulator->Model());
    const auto replies = m_simulator->OnMessage(request.data(), request.size());
    if (replies.empty())
        return true;
    if (TvFailed(TvFileSystem::Get().WriteFileAtomically(TvStringEx(m_options.simDump.c_str()),
                                                         replies[0].data(), replies[0].size()))) {
        error = "cannot write the simulator's dump file \"" + m_options.simDump + "\"";
        return false;
    }
    return true;
}

bool QstctlSession::FindController(std::string& error) {
    // A scan can succeed and still find nothing, so both are tested.
    if (TvSucceeded(m_connection.ScanPorts()) && m_connection.IsDevicePresent())
        return true;
    error = Explained("no controller found on any MIDI port");
    return false;
}

bool QstctlSession::ReadSettings(std::string& error) {
    // The health is looked at before each attempt, so a server that went away ends the loop
    // instead of using up the three tries.
    for (int i = 0; i < kSettingsAttempts && MidiProblem().empty(); ++i)
        if (TvSucceeded(m_connection.RequestSettings()))
            return true;
    error = Explained("the controller sent no valid settings dump");
    return false;
}

// Without a system there is no problem to report, and other health codes than these two give an
// empty text as well.
std::string QstctlSession::MidiProblem() const {
    const TvStatus health = m_system != nullptr ? m_system->Health() : kTvOK;
    if (health == kTvMIDIErrServerGone)
        return "the JACK server went away";
    if (health == kTvMIDIErrServerNotResponding)
        return kServerNotResponding;
    return {};
}

std::string QstctlSession::Explained(const char* controllerProblem) const {
    const std::string problem = MidiProblem();
    return problem.empty() ? controllerProblem : problem;
}

void QstctlSession::SetMessageHandler(MessageHandler handler) {
    // OnControllerMessage holds this lock during the call, so the exchange waits for a running
    // handler to return. For the same reason a handler must not call SetMessageHandler: the mutex
    // is not recursive.
    std::lock_guard lock(m_handlerLock);
    m_onMessage = std::move(handler);
}

void QstctlSession::OnControllerMessage(const std::uint8_t* bytes, std::size_t length) {
    std::lock_guard lock(m_handlerLock);
    if (m_onMessage)
        m_onMessage(bytes, length);
}
