#pragma once
// The MIDI side of one qstctl run: the chosen MIDI system (ALSA, JACK, or the loopback one
// with a simulated controller behind it), the device connection, and the settings it fills.
// Nothing waits for the connection's reports: a command asks and waits itself.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "device/ControllerModel.h"
#include "device/ControllerSettingsModel.h"
#include "device/IQSTUtilityConnectionListener.h"
#include "device/QSTUtilityMIDIController.h"
#include "midi/TvMIDISys.h"
#include "support/TvStatus.h"

class ITvMIDISys;
class QSTUtilityDeviceSimulator;
class QSTUtilitySimulatorLoopback;

// The only MIDI server that can freeze under qstctl is JACK's.
inline constexpr const char* kServerNotResponding = "the JACK server stopped responding";

struct QstctlMidiOptions {
    std::string midi;       // "alsa" or "jack"; empty: the settings file's choice, else ALSA
    std::string jackServer; // empty: the default server
    std::optional<ControllerModel> simulate;
    std::string simDump; // the simulated controller's memory, as a settings dump file
};

class QstctlSession : private IQSTUtilityConnectionListener {
public:
    explicit QstctlSession(QstctlMidiOptions options);
    ~QstctlSession() override;
    QstctlSession(const QstctlSession&) = delete;
    QstctlSession& operator=(const QstctlSession&) = delete;

    // Starts the MIDI system (and the simulator); false with a message when there is none.
    bool Open(std::string& error);

    ITvMIDISys* System() const { return m_system; }
    // Scans every port pair for a controller.
    bool FindController(std::string& error);
    // Asks the controller for its settings; they land in Settings().
    bool ReadSettings(std::string& error);
    // Why the MIDI system cannot be used (its server went away or stopped responding); empty
    // while it can. It explains a failure better than the controller could.
    std::string MidiProblem() const;
    bool UsesJack() const { return m_kind == kTvMIDISysJACK; }
    // Writes the simulated controller's settings back to the --sim-dump file, when it is its
    // memory; true when there was nothing to do.
    bool SaveSimulator(std::string& error);

    // Messages the controller sends of its own (its switches and pedals), on the MIDI input
    // thread; an empty handler stops them, and once it is set no call of the old one is left.
    using MessageHandler = std::function<void(const std::uint8_t* bytes, std::size_t length)>;
    void SetMessageHandler(MessageHandler handler);

    ControllerSettingsModel& Settings() { return m_settings; }
    QSTUtilityMIDIController& Connection() { return m_connection; }
    ControllerModel Model() const { return static_cast<ControllerModel>(m_connection.GetModel()); }

private:
    void OnSettingsReceived() override {}
    void OnControllerAttached() override {}
    void OnControllerRemoved() override {}
    void OnControllerMessage(const std::uint8_t* bytes, std::size_t length) override;

    // The MIDI problem when there is one, else the controller's.
    std::string Explained(const char* controllerProblem) const;
    // The command line, then the settings file's "Device"/"MIDISystem", then ALSA.
    int ChooseKind() const;
    bool StartSimulator(std::string& error);

    QstctlMidiOptions m_options;
    ControllerSettingsModel m_settings;
    QSTUtilityMIDIController m_connection{m_settings};
    ITvMIDISys* m_system = nullptr;
    int m_kind = -1;
    bool m_started = false;
    std::unique_ptr<QSTUtilityDeviceSimulator> m_simulator;
    std::unique_ptr<QSTUtilitySimulatorLoopback> m_plumbing;
    bool m_simulatorMemory = false; // the --sim-dump file is written back at the end
    std::mutex m_handlerLock;
    MessageHandler m_onMessage;
};
