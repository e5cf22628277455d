// qstctl: the foot controller from the command line: list MIDI ports, find the controller,
// save its settings as a patch, send a patch to it, print a patch, change one control, compare
// patches (or a patch and the controller), and watch what the controller sends.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/IQSTUtilityDocumentView.h"
#include "app/QSTUtilityPatchDocument.h"
#include "app/QSTUtilityVerboseTrace.h"
#include "device/ControllerModel.h"
#include "device/QSTDeviceStatus.h"
#include "device/QSTPatch.h"
#include "device/QSTSysEx.h"
#include "midi/ITvMIDISys.h"
#include "support/TvArray.h"
#include "support/TvVersion.h"
#include "tools/qstctl/QstctlDiff.h"
#include "tools/qstctl/QstctlEdit.h"
#include "tools/qstctl/QstctlMonitor.h"
#include "tools/qstctl/QstctlSession.h"
#include "tools/qstctl/QstctlText.h"

namespace {

constexpr int kExitFailure = 1;
// Every command that talks to a controller ends by then, whatever the MIDI system does.
constexpr std::chrono::seconds kCommandDeadline{30};
constexpr int kExitUsage = 2;
// diff: 0 the same, 1 different, 2 it could not compare (as diff(1) and cmp(1) answer).
constexpr int kExitDiffers = 1;
constexpr int kExitDiffTrouble = 2;
// A stopped monitor has this long to let go of the MIDI system.
constexpr std::chrono::seconds kStopDeadline{10};

constexpr const char* kUsage =
    "usage: qstctl [--midi=alsa|jack] [--jack-server=NAME] [--simulate=dravik|pellor]\n"
    "              [--sim-dump=FILE.syx] [--verbose] COMMAND ...\n"
    "commands:\n"
    "  ports                  list the MIDI input and output ports\n"
    "  detect                 find the controller: model, firmware version, port names\n"
    "  dump -o FILE.qst       read the controller's settings and save them as a patch\n"
    "  load FILE.qst          send a patch to the controller (all 17 controls at once)\n"
    "  show FILE.qst [--json] print every control of a patch (no controller needed)\n"
    "  set CONTROL OPTIONS    change one control on the controller; CONTROL is its name\n"
    "                         (\"Bank Up\") or its number (0-16)\n"
    "  diff A.qst [B.qst]     the controls two patches set differently, or (with one patch)\n"
    "                         those a load of A.qst would change on the controller; exit\n"
    "                         status 0 when none differ, 1 when some do, 2 on an error\n"
    "  monitor [--json]       one line per message the controller sends (time, message,\n"
    "                         the control that sends it) until Ctrl+C; --json: JSON lines\n"
    "options of every command:\n"
    "  --midi=alsa|jack       the MIDI system (default: \"Device\"/\"MIDISystem\" of the\n"
    "                         editor's settings file, \"JACK\" for JACK; otherwise alsa)\n"
    "  --jack-server=NAME     a JACK server other than the default one\n"
    "  --simulate=dravik|pellor  talk to a built-in simulated controller instead\n"
    "  --sim-dump=FILE.syx    the simulated controller's memory: its settings dump is read\n"
    "                         from FILE when it exists and written back after the command;\n"
    "                         a FILE that is no settings dump is sent as the reply as it is\n"
    "  --verbose              trace every System Exclusive message in and out (with its\n"
    "                         port) in hexadecimal on standard error, for a bug report\n";

// The name stays empty until ParseGlobal meets the first word without a dash. The arguments keep
// their order and are checked by the command itself.
struct Command {
    std::string name;
    std::vector<std::string> args;
};

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal:
// "-" does not start with "--".
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Returns the exit code so that a command can end with it. Callers for which 1 means something
// else, as in diff, ignore it and return their own.
int Fail(const std::string& message) {
    std::fprintf(stderr, "qstctl: %s\n", message.c_str());
    return kExitFailure;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "qstctl: %s (see qstctl --help)\n", message.c_str());
    return kExitUsage;
}

// Takes the options every command shares out of the arguments; the rest form the command.
bool ParseGlobal(int argc, char** argv, QstctlMidiOptions& midi, Command& command,
                 std::string& error) {
    // Shared options may stand before or after the command, and when one is repeated the last one
    // counts.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (StartsWith(arg, "--midi=")) {
            // 7 is the length of "--midi=", and the other substr offsets are counted the same way.
            // An empty value is refused here, since it is neither of the two names.
            midi.midi = arg.substr(7);
            if (midi.midi != "alsa" && midi.midi != "jack") {
                error = "--midi takes alsa or jack";
                return false;
            }
        } else if (StartsWith(arg, "--jack-server=")) {
            midi.jackServer = arg.substr(14);
        } else if (StartsWith(arg, "--simulate=")) {
            const std::string_view model = arg.substr(11);
            if (model != "dravik" && model != "pellor") {
                error = "--simulate takes dravik or pellor";
                return false;
            }
            midi.simulate = model == "dravik" ? kModelDravik : kModelPellor;
        } else if (StartsWith(arg, "--sim-dump=")) {
            midi.simDump = arg.substr(11);
        } else if (arg == kQSTUtilityVerboseOption) {
            // taken by main before the command runs
        } else if (command.name.empty() && !StartsWith(arg, "-")) {
            // Only the first word without a dash names the command; later ones are its operands.
            command.name = arg;
        } else {
            // Unknown options land here too, even those in front of the command, so "--json show
            // A.qst" works like "show A.qst --json". The command refuses what it does not know.
            command.args.emplace_back(arg);
        }
    }
    // Tested after the loop, so the two options may come in either order.
    if (!midi.simDump.empty() && !midi.simulate) {
        error = "--sim-dump needs --simulate";
        return false;
    }
    if (command.name.empty()) {
        error = "name a command";
        return false;
    }
    return true;
}

// "Bank Up (1), Tap (9)": every control has its name in the Dravik's table.
std::string NameControls(const std::vector<std::uint8_t>& controls) {
    // The separator depends on whether a name is there already, so an empty list gives an empty
    // text.
    std::string names;
    for (std::uint8_t control : controls)
        names += (names.empty() ? "" : ", ") + std::string(ControlName(kModelDravik, control)) +
                 " (" + std::to_string(control) + ")";
    return names;
}

// One line on stderr naming the file. The document's messages about writes to the controller
// are left to the command, which says them in its own words.
class ConsoleDocumentView : public IQSTUtilityDocumentView {
public:
    explicit ConsoleDocumentView(std::string path) : m_path(std::move(path)) {}
    void ShowDocumentMessage(const QSTUtilityDocumentMessage& message) override {
        // These messages are dropped here, so a command that causes one has to report the failure
        // itself, as Load and Set do through WriteFailure.
        if (message.entry == QSTUtilityPatchDocument::kWriteRefused.entry ||
            message.entry == QSTUtilityPatchDocument::kNotSendable.entry ||
            message.entry == QSTUtilityPatchDocument::kPatchRefused.entry ||
            message.entry == QSTUtilityPatchDocument::kPatchLost.entry ||
            message.entry == QSTUtilityPatchDocument::kControllerLost.entry)
            return;
        std::string text = message.defaultText;
        if (!message.controls.empty())
            text += " " + NameControls(message.controls);
        if (!message.cause.IsEmpty())
            text += " " + std::string(message.cause.View());
        std::fprintf(stderr, "qstctl: %s: %s\n", PrintableText(m_path).c_str(), text.c_str());
    }
    // The console has neither rows nor a window title, so there is nothing to update.
    void RefreshRow(const ControlRecord&) override {}
    void ShowTitle(const TvStringEx&) override {}

private:
    std::string m_path;
};

// Reads a patch without any controller; false after its message.
bool ReadPatch(const std::string& path, QSTPatch::Contents& contents) {
    const TvStatus status = QSTPatch::Read(TvStringEx(path.c_str()), contents);
    if (TvSucceeded(status))
        return true;
    // The wording comes from the document class, so a bad file is reported in the same words here
    // as by LoadPatch's own failures.
    ConsoleDocumentView(path).ShowDocumentMessage(
        QSTUtilityPatchDocument::LoadFailureMessage(status, TvStringEx(path.c_str())));
    return false;
}

// The settings a load of the patch gives when the controller held nothing else.
ControllerSettings SettingsOf(const QSTPatch::Contents& contents) {
    // Starts from default settings, so controls without a record in the patch show those defaults.
    // LoadedOver is the counterpart that starts from the controller's settings.
    ControllerSettings settings;
    for (const ControlRecord& record : contents.records)
        StoreRecord(settings, record);
    return settings;
}

// What a failed write tells the user; empty when it needs no words of its own.
std::string WriteFailure(const QstctlSession& session, TvStatus status) {
    // The MIDI system comes first: when its server is gone, the write's status would blame the
    // controller for it.
    const std::string problem = session.MidiProblem();
    if (!problem.empty())
        return problem;
    if (status == kQSTErrWriteRefused)
        return "the controller refused the write: it answered every attempt with an error "
               "status, so its settings are not changed";
    if (status == kQSTErrControllerLost)
        return "the controller went away while it was being written";
    return "writing to the controller failed";
}

int Show(const Command& c) {
    std::string path;
    bool json = false;
    // All arguments are checked before the file is opened. A second file name fails the
    // path.empty() test and ends as a usage error.
    for (const std::string& arg : c.args) {
        if (arg == "--json")
            json = true;
        else if (path.empty() && !StartsWith(arg, "-"))
            path = arg;
        else
            return UsageError("show takes FILE.qst and --json, not \"" + arg + "\"");
    }
    if (path.empty())
        return UsageError("show needs a patch file");
    QSTPatch::Contents contents;
    if (!ReadPatch(path, contents))
        return kExitFailure;
    const ControllerSettings settings = SettingsOf(contents);
    const QstctlPatchHeader header{contents.identity, contents.deviceVersion,
                                   contents.programVersion};
    std::fputs(
        (json ? PatchJson(path, header, settings) : PatchText(path, header, settings)).c_str(),
        stdout);
    return 0;
}

void PrintNames(const char* heading, const TvArray<TvStringEx>& names) {
    std::printf("%s:\n", heading);
    if (names.GetCount() == 0)
        std::printf("  (none)\n");
    for (std::uint32_t i = 0; i < names.GetCount(); ++i)
        std::printf("  %s\n", names.GetAt(i).CStr());
}

int Ports(QstctlSession& session) {
    TvArray<TvStringEx> inputs, outputs;
    // Both lists are fetched before anything is printed, so a failure of either leaves no half
    // list on standard output.
    const TvStatus in = session.System()->EnumInputNames(inputs);
    const TvStatus out = session.System()->EnumOutputNames(outputs);
    if (TvFailed(in) || TvFailed(out)) {
        const std::string problem = session.MidiProblem();
        return Fail(problem.empty() ? "cannot list the MIDI ports" : problem);
    }
    PrintNames("inputs", inputs);
    PrintNames("outputs", outputs);
    return 0;
}

int Detect(QstctlSession& session) {
    std::string error;
    if (!session.FindController(error))
        return Fail(error);
    // Read only after FindController succeeded, as the record and the port names describe the
    // selected device.
    const _TvMIDI_DEVICE device = session.Connection().GetSelectedDeviceRecord();
    TvStringEx in, out;
    session.Connection().GetPortNames(in, out);
    std::printf("model: %s\nidentity: 0x%08X\nfirmware: %s\ninput port: %s\noutput port: %s\n",
                ModelName(session.Model()).c_str(), device.identity,
                FormatVersion(device.version, kTvVersionDropZeroBuild).CStr(), in.CStr(),
                out.CStr());
    return 0;
}

int Dump(QstctlSession& session, const Command& c) {
    std::string path;
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        // The test for a following argument makes a lone -o at the end a usage error instead of a
        // read past the list. A repeated -o replaces the earlier path.
        if (c.args[i] == "-o" && i + 1 < c.args.size())
            path = c.args[++i];
        else if (StartsWith(c.args[i], "--output="))
            path = c.args[i].substr(9);
        else
            return UsageError("dump takes -o FILE.qst, not \"" + c.args[i] + "\"");
    }
    if (path.empty())
        return UsageError("dump needs -o FILE.qst");
    std::string error;
    // The settings have to be read before the document saves, because it works on the session's
    // model, which this request fills. A controller that does not answer therefore leaves the
    // output file untouched.
    if (!session.FindController(error) || !session.ReadSettings(error))
        return Fail(error);
    // Declared before the document, so it is destroyed after it and the pointer the document holds
    // stays valid.
    ConsoleDocumentView view(path);
    QSTUtilityPatchDocument document(session.Settings());
    document.SetView(&view);
    document.SetDevice(&session.Connection());
    document.SetPath(TvStringEx(path.c_str()));
    // The view is there to report a failed save, so only the exit code is returned.
    if (TvFailed(document.SavePatch()))
        return kExitFailure;
    std::printf("saved the %s's settings to %s\n", ModelName(session.Model()).c_str(),
                path.c_str());
    return 0;
}

int Load(QstctlSession& session, const Command& c) {
    if (c.args.size() != 1 || StartsWith(c.args[0], "-"))
        return UsageError("load takes one patch file");
    const std::string& path = c.args[0];
    // A bad file is reported before any port is touched.
    QSTPatch::Contents contents;
    if (!ReadPatch(path, contents))
        return kExitFailure;
    ConsoleDocumentView view(path);
    // The patch is tested alone, before the scan, so one with controls that cannot be sent is
    // refused with their names while the controller is still untouched.
    if (const auto bad = UnsendableControls(SettingsOf(contents)); !bad.empty()) {
        view.ShowDocumentMessage({QSTUtilityPatchDocument::kGroupDialogs,
                                  QSTUtilityPatchDocument::kPatchNotSendable.entry,
                                  QSTUtilityPatchDocument::kPatchNotSendable.text,
                                  kQSTErrRecordNotSendable, bad, TvStringEx()});
        return kExitFailure;
    }
    // The controller's own settings first, as the editor always holds them: a slot the patch
    // does not set keeps what the controller has.
    std::string error;
    if (!session.FindController(error) || !session.ReadSettings(error))
        return Fail(error);
    QSTUtilityPatchDocument document(session.Settings());
    document.SetView(&view);
    document.SetDevice(&session.Connection());
    // The document reads the file again by its path; the contents read above served only for the
    // early checks.
    const TvStatus status = document.LoadPatch(TvStringEx(path.c_str()));
    // The view drops the messages for these two results, so they are put into words here. Other
    // failures are left to the view.
    if (status == kQSTErrWriteRefused || status == kQSTErrControllerLost)
        return Fail(WriteFailure(session, status));
    if (TvFailed(status))
        return kExitFailure; // the view said why
    std::printf("sent %s to the %s\n", path.c_str(), ModelName(session.Model()).c_str());
    return 0;
}

int Set(QstctlSession& session, const Command& c) {
    if (c.args.empty() || StartsWith(c.args[0], "--"))
        return UsageError("set needs a control name or number first");
    QstctlEdit edit;
    std::string error;
    if (c.args.size() < 2)
        return UsageError("set needs at least one option saying what to change");
    // All options are parsed before the scan, so a mistyped one fails at once. They collect in one
    // edit, which is applied as a whole.
    for (std::size_t i = 1; i < c.args.size(); ++i)
        if (!ParseEditOption(c.args[i], edit, error))
            return UsageError(error);
    if (!session.FindController(error))
        return Fail(error);
    const ControllerModel model = session.Model();
    // The control is looked up only now because the names and numbers belong to the model, which
    // is unknown until the controller is found.
    const auto control = FindControl(model, c.args[0]);
    if (!control)
        return Fail("the " + ModelName(model) + " has no control \"" + c.args[0] + "\"");
    // The edit needs the control's present record: options left out keep its values, and the
    // document compares against it to see whether anything changes.
    if (!session.ReadSettings(error))
        return Fail(error);
    const ControlRecord current = session.Settings().Record(*control);
    const auto record = ApplyEdit(*control, current, edit, error);
    if (!record)
        return Fail(error);
    // This document gets no view; the status it returns is turned into words below.
    QSTUtilityPatchDocument document(session.Settings());
    document.SetDevice(&session.Connection());
    const TvStatus status = document.ApplyEdit(*record);
    // Built from the requested record, so it is right for both outcomes that print it: sent, or
    // equal to what the controller already held.
    const std::string line = ControlLine(ControlName(model, *control), *control, *record);
    if (status == QSTUtilityPatchDocument::kEditUnchanged) {
        std::printf("%s (unchanged, nothing sent)\n", line.c_str());
        return 0;
    }
    if (TvFailed(status))
        return Fail(WriteFailure(session, status));
    std::printf("%s\n", line.c_str());
    return 0;
}

// A frozen MIDI server can hold a call past every wait of ours (the MIDI layer bounds its
// own); a command still running at its deadline ends here, saying so, without clean-up, as
// threads may be stuck inside the MIDI library. A later deadline replaces an earlier one, and
// CancelDeadline calls it off (a monitor runs as long as the user wants).
std::atomic<std::uint64_t> g_deadline{0};

void ArmDeadline(std::chrono::seconds deadline, const std::atomic<bool>& jack, int exitCode) {
    // Each arming takes a new number, and a thread acts only if its number is still the current
    // one. For a monitor, the first deadline is 1, the cancel makes it 2 and the stop deadline 3,
    // so the first thread wakes, finds another number and returns.
    const std::uint64_t armed = ++g_deadline;
    // The thread is detached and keeps a reference to the flag, so the flag must live until the
    // process ends. The other values are copied.
    std::thread([deadline, &jack, exitCode, armed] {
        std::this_thread::sleep_for(deadline);
        if (g_deadline.load() != armed)
            return;
        // The flag is read when the time is up, not when the deadline is armed, since the MIDI
        // system is chosen only after the first arming.
        const std::string message = jack ? std::string(kServerNotResponding)
                                         : "the command did not finish within " +
                                               std::to_string(deadline.count()) + " seconds";
        std::fprintf(stderr, "qstctl: %s\n", message.c_str());
        std::fflush(stderr);
        // Unlike exit, this runs no destructors of static objects and no exit handlers, which
        // could block on the very call that is stuck.
        _exit(exitCode);
    }).detach();
}

void CancelDeadline() {
    // Sleeping threads are not woken; they find a number other than their own when their time is
    // up, and return.
    ++g_deadline;
}

// The settings a load of the patch gives over what the controller holds.
ControllerSettings LoadedOver(ControllerSettings held, const QSTPatch::Contents& contents) {
    // The settings come in by value, so the caller's copy stays as it was and can serve as the
    // other side of a comparison.
    for (const ControlRecord& record : contents.records)
        StoreRecord(held, record);
    return held;
}

// Prints the differences; 0 when there are none, else 1.
int PrintDiff(ControllerModel model, const QstctlDiffSide& a, const QstctlDiffSide& b,
              bool modelsDiffer = false) {
    // Filled by DiffText through the reference, so it may be read only after that call.
    std::size_t differing = 0;
    std::fputs(DiffText(model, a, b, differing).c_str(), stdout);
    // Patches of different models count as different even when no control differs.
    return differing > 0 || modelsDiffer ? kExitDiffers : 0;
}

bool DiffPaths(const Command& c, std::vector<std::string>& paths, std::string& error) {
    for (const std::string& arg : c.args) {
        if (StartsWith(arg, "-")) {
            error = "diff takes patch files, not \"" + arg + "\"";
            return false;
        }
        paths.push_back(arg);
    }
    // One path means a comparison with the controller, two mean one between files; main decides by
    // this count.
    if (paths.empty() || paths.size() > 2) {
        error = "diff takes one patch (to compare with the controller) or two";
        return false;
    }
    return true;
}

// Two patches, without any controller. Patches of different models are compared control by
// control over all 17, after a line that says so.
int DiffPatches(const std::string& pathA, const std::string& pathB) {
    QSTPatch::Contents a, b;
    // When the first file fails the second is not read, so the user gets one message.
    if (!ReadPatch(pathA, a) || !ReadPatch(pathB, b))
        return kExitDiffTrouble;
    const ControllerModel modelA = ModelFromIdentity(a.identity);
    const ControllerModel modelB = ModelFromIdentity(b.identity);
    const bool modelsDiffer = modelA != modelB;
    if (modelsDiffer)
        std::printf("%s: %s patch, %s: %s patch\n", PrintableText(pathA).c_str(),
                    ModelName(modelA).c_str(), PrintableText(pathB).c_str(),
                    ModelName(modelB).c_str());
    // With different models the Dravik's table is used, as it has a name for every control. With
    // equal models the patch's own table leaves out what that model does not have.
    return PrintDiff(modelsDiffer ? kModelDravik : modelA, {pathA, SettingsOf(a)},
                     {pathB, SettingsOf(b)}, modelsDiffer);
}

// What loading the patch would change on the controller.
int DiffWithController(QstctlSession& session, const std::string& path) {
    QSTPatch::Contents contents;
    if (!ReadPatch(path, contents))
        return kExitDiffTrouble;
    std::string error;
    // Written out instead of calling Fail, whose exit code 1 would tell a script that the settings
    // differ.
    if (!session.FindController(error) || !session.ReadSettings(error)) {
        std::fprintf(stderr, "qstctl: %s\n", error.c_str());
        return kExitDiffTrouble;
    }
    // One snapshot serves both sides: the patch is laid over a copy of it, so only records the
    // patch sets can show up as differences.
    const ControllerSettings held = session.Settings().Snapshot();
    return PrintDiff(session.Model(), {path, LoadedOver(held, contents)}, {"controller", held});
}

int Monitor(QstctlSession& session, const Command& c, const std::atomic<bool>& jack) {
    bool json = false;
    for (const std::string& arg : c.args) {
        if (arg != "--json")
            return UsageError("monitor takes --json, not \"" + arg + "\"");
        json = true;
    }
    std::string error;
    // The settings are needed before listening starts, because each message is matched against
    // them to name the control that sent it.
    if (!session.FindController(error) || !session.ReadSettings(error))
        return Fail(error);
    // The scan and the settings request still fall under the command's deadline; only the
    // open-ended listening is freed from it.
    CancelDeadline();
    const int result = RunMonitor(session, json, error);
    // The session is taken down after this returns, and a frozen server could hold that up, so a
    // new and shorter deadline covers it.
    ArmDeadline(kStopDeadline, jack, kExitFailure);
    return result == 0 ? 0 : Fail(error);
}

int RunWithController(const QstctlMidiOptions& midi, const Command& c) {
    static std::atomic<bool> jack{false}; // outlives main: the deadline may come during exit
    const bool diff = c.name == "diff";
    const int failure = diff ? kExitDiffTrouble : kExitFailure;
    // Armed before the session exists, because opening the MIDI system may itself hang. The
    // session's destructor, which runs on return, is covered as well.
    ArmDeadline(kCommandDeadline, jack, failure);
    QstctlSession session(midi);
    std::string error;
    const bool opened = session.Open(error);
    // Set after failed openings too, since the clean-up that follows can still run into the
    // deadline.
    jack = session.UsesJack();
    if (!opened) {
        Fail(error);
        return failure;
    }
    // Main lets only the names of its device command list through, so one of the branches below
    // replaces this value. For diff it has also made sure that exactly one path is there.
    int result = kExitUsage;
    if (c.name == "ports")
        result = c.args.empty() ? Ports(session) : UsageError("ports takes no arguments");
    else if (c.name == "detect")
        result = c.args.empty() ? Detect(session) : UsageError("detect takes no arguments");
    else if (c.name == "dump")
        result = Dump(session, c);
    else if (c.name == "load")
        result = Load(session, c);
    else if (c.name == "set")
        result = Set(session, c);
    else if (diff)
        result = DiffWithController(session, c.args[0]);
    else if (c.name == "monitor")
        result = Monitor(session, c, jack);
    // Done whatever the command's result was, so changes made before a failure are kept. A failed
    // write-back replaces the result, even a successful one.
    if (!session.SaveSimulator(error)) {
        Fail(error);
        return failure;
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // Past a file size limit a write fails with "too large" instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Help is looked for before anything is parsed, so it wins anywhere on the line: "load A.qst
    // --help" prints the help and sends nothing.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            std::fputs(kEditHelp, stdout);
            return 0;
        }
    }
    QstctlMidiOptions midi;
    Command command;
    std::string error;
    if (!ParseGlobal(argc, argv, midi, command, error))
        return UsageError(error);
    // Started once the options are known to be good and before a command can open the MIDI system,
    // so the trace covers the first messages too.
    QSTUtilityStartVerboseTraceIfAsked(argc, argv, "qstctl");
    // Show, and diff with two files, finish before a session is made, so they work on a machine
    // without any MIDI system.
    if (command.name == "show")
        return Show(command);
    if (command.name == "diff") {
        std::vector<std::string> paths;
        if (!DiffPaths(command, paths, error))
            return UsageError(error);
        // With a single path the run goes on to the device commands below.
        if (paths.size() == 2)
            return DiffPatches(paths[0], paths[1]);
    }
    // Before the MIDI system starts threads: they inherit the mask, so the monitor hears the
    // stop signals itself and ends cleanly.
    if (command.name == "monitor")
        BlockStopSignals();
    // A new device command needs its name here and a branch in RunWithController; with the name
    // alone it would end with the usage exit code and no message.
    static const char* const kDeviceCommands[] = {"ports", "detect", "dump",   "load",
                                                  "set",   "diff",   "monitor"};
    for (const char* name : kDeviceCommands)
        if (command.name == name)
            return RunWithController(midi, command);
    return UsageError("unknown command \"" + command.name + "\"");
}
