// qst:alsa *OverAlsa
// qst:usb *OverUsb
// The qstctl binary as a user runs it: against its built-in simulated controller, and across
// processes against qst-sim on a JACK server of the test's own, on the kernel's ALSA sequencer
// and as a USB MIDI device (these two in the test guest).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/FileText.h"
#include "common/QstSimProcess.h"
#include "common/QstctlProcess.h"
#include "common/TempFolder.h"
#include "common/UsbGadget.h"
#include "common/jack/JackTestServer.h"

namespace {

namespace fs = std::filesystem;

using Result = QstctlResult;

// Counts newline characters, so a last line without its newline is not counted: "a\nb" gives 1.
// Tests that expect exactly one line therefore also check that the message ends in a newline.
std::size_t CountLines(const std::string& text) {
    std::size_t n = 0;
    // The comparison adds 1 for a newline and 0 for anything else.
    for (char c : text)
        n += c == '\n';
    return n;
}

// Gives each test a temporary folder and a way to run qstctl in it. googletest builds a new
// fixture object for every test, so state passes between qstctl runs only through files named with
// PathOf, and each Run is a separate process that starts with nothing in memory.
class QstctlTest : public testing::Test {
protected:
    // Gives the full path of a file in the test's folder and creates nothing, so it also serves
    // for files that must not exist.
    std::string PathOf(const char* name) const { return (m_dir / name).string(); }

    // Runs qstctl with the arguments; `meanwhile` runs once qstctl has started.
    Result Run(const std::vector<std::string>& args, const std::function<void()>& meanwhile = {}) {
        // A meanwhile left out arrives as an empty std::function and is handed on as it is. The
        // two cross-process helpers and the JACK failure test all go through here, so the exit
        // code, stdout and stderr are collected in the same way for each of them.
        QstctlRun run;
        run.folder = m_dir.string();
        run.meanwhile = meanwhile;
        return RunQstctl(run, args);
    }

    // qst-sim started with simArgs; qstctl with `midi` finds it on inputPort. `then` gets the
    // simulator once qstctl is done.
    void DriveTheControllerInAnotherProcess(const std::vector<std::string>& simArgs,
                                            const std::string& midi, const std::string& inputPort,
                                            const std::function<void(QstSimProcess&)>& then = {});
    // qst-sim started with simArgs: diff against it, and monitor its presses.
    void DiffAndMonitorAControllerInAnotherProcess(const std::vector<std::string>& simArgs,
                                                   const std::string& midi);

    // Must stay declared before m_dir: members are initialised in declaration order, and m_dir
    // takes its path from this one.
    const TempFolder m_temp{"qstctl"};
    const fs::path m_dir = m_temp.Path();
};

// Follows one simulated dump through both forms of show, text and JSON, then checks that a smaller
// model gives a shorter list.
TEST_F(QstctlTest, SimulatedDumpShowsEveryControlInRowOrder) {
    const std::string patch = PathOf("x.qst");
    const Result dump = Run({"--simulate=dravik", "dump", "-o", patch});
    ASSERT_EQ(dump.code, 0) << dump.err;
    // The size is a 48-byte start plus one 10-byte record for each of the 17 controls: 48 + 17 *
    // 10 = 218. Later tests use the same layout to edit single bytes.
    EXPECT_EQ(fs::file_size(patch), 218u);

    const Result show = Run({"show", patch});
    ASSERT_EQ(show.code, 0) << show.err;
    // One heading line for the patch, then one line per control.
    EXPECT_EQ(CountLines(show.out), 1u + 17u);
    EXPECT_NE(show.out.find("Dravik patch (identity 0x00110002, firmware 1.00"), std::string::npos);
    // Row order is not number order: control 11 has to come before control 15 here, while other
    // rows carry lower numbers such as 14 for Pedal Vol. Only these two rows are compared, not the
    // whole sequence.
    const std::size_t first = show.out.find("  Function 1 (11): ");
    const std::size_t last = show.out.find("  Pedal 2 (15): Unassigned");
    // Both finds are checked before they are compared, because npos is the largest size_t: if the
    // Pedal 2 row were absent, the less-than check alone would still pass.
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(last, std::string::npos);
    EXPECT_LT(first, last);
    EXPECT_NE(show.out.find("  Pedal Vol (14): MIDI CC, 007 - Channel Volume, channel 1, port "
                            "All, mode Pedal, data 07 7F 00 00\n"),
              std::string::npos)
        << show.out;

    const Result json = Run({"show", patch, "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins with"
    // and anything else is npos. The same idiom is used for messages throughout these tests.
    EXPECT_EQ(json.out.rfind("{\"file\": ", 0), 0u);
    std::size_t names = 0;
    // Counts the name keys by searching again one character past each hit, which gives one per
    // control without needing a JSON parser.
    for (std::size_t at = json.out.find("\"name\": "); at != std::string::npos;
         at = json.out.find("\"name\": ", at + 1))
        ++names;
    EXPECT_EQ(names, 17u);

    // A Pellor's patch lists its seven controls.
    const std::string pellor = PathOf("p.qst");
    ASSERT_EQ(Run({"--simulate=pellor", "dump", "-o", pellor}).code, 0);
    const Result shown = Run({"show", pellor});
    EXPECT_EQ(CountLines(shown.out), 1u + 7u);
    EXPECT_NE(shown.out.find("Pellor patch (identity 0x00110001"), std::string::npos);
}

// --verbose logs the settings request and the controller's dump in hexadecimal on stderr,
// with direction and port; without it stderr stays empty.
TEST_F(QstctlTest, VerboseShowsTheRequestAndTheDumpInHex) {
    const std::string patch = PathOf("x.qst");
    const Result quiet = Run({"--simulate=dravik", "dump", "-o", patch});
    ASSERT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");

    // Dumps to the same path as the quiet run, so the two stdout texts can be compared whole: the
    // trace must add nothing there.
    const Result verbose = Run({"--verbose", "--simulate=dravik", "dump", "-o", patch});
    ASSERT_EQ(verbose.code, 0) << verbose.err;
    EXPECT_EQ(verbose.out, quiet.out);
    const std::string& err = verbose.err;
    EXPECT_EQ(err.rfind("qstctl 1.03: verbose trace on standard error\n", 0), 0u) << err;
    const std::string port = "\"Dravik:Dravik MIDI 1\"";
    // The three messages share the bytes F0 00 01 0C 11 02 and differ in the seventh: 00 asks for
    // the settings, 01 is the dump that answers, and 07 is what qstctl sends back afterwards.
    const std::size_t request =
        err.find("MIDI out " + port + ": 8 bytes\n0000: F0 00 01 0C 11 02 00 F7 ");
    const std::size_t dump =
        err.find("MIDI in " + port + ": 181 bytes\n0000: F0 00 01 0C 11 02 01 ");
    const std::size_t reply =
        err.find("MIDI out " + port + ": 9 bytes\n0000: F0 00 01 0C 11 02 07 00 F7 ");
    // These have to be assertions that stop the test: the dump's position is the starting point of
    // a later search, and npos there would only produce a confusing second failure.
    ASSERT_NE(request, std::string::npos) << err;
    ASSERT_NE(dump, std::string::npos) << err;
    ASSERT_NE(reply, std::string::npos) << err;
    EXPECT_LT(request, dump);
    EXPECT_LT(dump, reply);
    // The dump's last line: 5 bytes at offset 0xB0, ending in F7.
    const std::size_t last = err.find("\n00b0: ", dump);
    ASSERT_NE(last, std::string::npos);
    // The match begins at the newline, and "\n00b0: " is 7 characters long. Each byte prints as
    // two digits and a space, so skipping 4 * 3 characters lands on the fifth byte, offset 0xB4 =
    // 180, the last of the 181.
    EXPECT_EQ(err.substr(last + 7 + 4 * 3, 3), "F7 ");
}

// Each case is a different way for a patch path to be unusable. The whole of stderr is compared,
// including the path, so a changed wording or an extra line fails.
TEST_F(QstctlTest, ShowOnABadFileFailsWithTheReadersMessage) {
    // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
    // the file closed before qstctl opens it.
    std::ofstream(PathOf("bad.qst")) << "QSTX and more";
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here.
    // qstctl has to notice the file type and report it instead of hanging.
    ASSERT_EQ(mkfifo(PathOf("pipe.qst").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {"missing", PathOf("none.qst"), "The path file you are attempting to open does not exist."},
        {"bad magic", PathOf("bad.qst"),
         "The file you are attempting to open does not appear to be a valid patch."},
        {"fifo", PathOf("pipe.qst"),
         "There was an error opening the patch file. It is not a regular file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Run({"show", c.path});
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(r.err, "qstctl: " + c.path + ": " + c.message + "\n");
    }
}

// Two patches: nothing printed and 0 when they are equal; the controls that differ, in row
// order, each with both settings, and 1 when not; 2 when a file cannot be read or the command
// line is wrong. With one patch the controller is the other side.
TEST_F(QstctlTest, DiffNamesTheControlsThatDifferWithBothSettings) {
    // Every command that passes this option works on the same simulated memory, so the two sets
    // below add up, and the second dump sees both of them.
    const std::string memory = "--sim-dump=" + PathOf("memory.syx");
    const std::string a = PathOf("a.qst"), b = PathOf("b.qst");
    // The first patch is taken before the changes and the second after them. Tap is changed before
    // Bank Up, so output that followed the order of the writes rather than the rows would be
    // caught below.
    ASSERT_EQ(Run({"--simulate=dravik", memory, "dump", "-o", a}).code, 0);
    ASSERT_EQ(Run({"--simulate=dravik", memory, "set", "Tap", "--cc=74", "--channel=3"}).code, 0);
    ASSERT_EQ(Run({"--simulate=dravik", memory, "set", "Bank Up", "--program=5"}).code, 0);
    ASSERT_EQ(Run({"--simulate=dravik", memory, "dump", "-o", b}).code, 0);

    const Result same = Run({"diff", a, a});
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(same.out, "");
    const Result differ = Run({"diff", a, b});
    EXPECT_EQ(differ.code, 1) << differ.err;
    EXPECT_EQ(differ.err, "");
    // Bank Up comes before Tap in the editor's rows.
    EXPECT_EQ(differ.out.rfind("Bank Up (1):\n  " + a + ": Bank Change, 1, channel 1", 0), 0u)
        << differ.out;
    EXPECT_NE(differ.out.find("\n  " + b + ": Program Change, 5, channel 1"), std::string::npos);
    EXPECT_NE(differ.out.find("Tap (9):\n  " + a + ": MIDI CC, 080"), std::string::npos);
    EXPECT_NE(differ.out.find("\n  " + b + ": MIDI CC, 074 - Snd Ctrl 5 Brightness, channel 3"),
              std::string::npos);
    // Two controls differ, and each takes three lines: its name, then its setting in each patch.
    EXPECT_EQ(CountLines(differ.out), 6u);

    // The simulated controller holds b now: a would change the same two controls.
    const Result controller = Run({"--simulate=dravik", memory, "diff", a});
    EXPECT_EQ(controller.code, 1) << controller.err;
    EXPECT_NE(controller.out.find("\n  controller: Program Change, 5"), std::string::npos)
        << controller.out;
    // The other half of the one-patch form: the controller was last changed just before b was
    // dumped, so b has to match it exactly.
    EXPECT_EQ(Run({"--simulate=dravik", memory, "diff", b}).code, 0);

    const std::string pellor = PathOf("pellor.qst");
    ASSERT_EQ(Run({"--simulate=pellor", "dump", "-o", pellor}).code, 0);
    // Patches of two models cannot be compared control by control. The output names both models
    // first, and the code is still 1, a difference, not the 2 kept for trouble.
    const Result models = Run({"diff", pellor, a});
    EXPECT_EQ(models.code, 1);
    EXPECT_EQ(models.out.rfind(pellor + ": Pellor patch, " + a + ": Dravik patch\n", 0), 0u)
        << models.out;

    // Each case must end with 2 and an empty stdout, so a script can tell "could not compare" from
    // "they differ", which is 1. The last case names a JACK server that does not exist, so the
    // failure comes from connecting and not from the arguments.
    struct Trouble {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };
    const Trouble troubles[] = {
        {"missing file", {"diff", a, PathOf("none.qst")}, "does not exist"},
        {"no file", {"diff"}, "diff takes one patch"},
        {"three files", {"diff", a, b, a}, "diff takes one patch"},
        {"an option", {"diff", a, "--json"}, "diff takes patch files"},
        {"no controller", {"--midi=jack", "--jack-server=qst-no-such-server", "diff", a}, "JACK"},
    };
    for (const Trouble& t : troubles) {
        SCOPED_TRACE(t.name);
        const Result r = Run(t.args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(t.says), std::string::npos) << r.err;
    }
}

// The simulated controller keeps its memory in the --sim-dump file between runs.
TEST_F(QstctlTest, SetThenDumpShowsTheChange) {
    const std::string memory = "--sim-dump=" + PathOf("memory.syx");
    // One list of arguments run twice: the first run has to change the control, and the second has
    // to find it already changed.
    const std::vector<std::string> set = {"--simulate=dravik", memory,       "set",
                                          "Bank Up",           "--type=cc",  "--cc=7",
                                          "--mode=toggle",     "--channel=4"};
    // The channel, mode and controller come from the options. No port is given, so "All" is what
    // the control had before. The same text is expected from set and, after two spaces, from show.
    const std::string expected = "Bank Up (1): MIDI CC, 007 - Channel Volume, channel 4, port "
                                 "All, mode Toggle, data 07 7F 07 00";
    const Result first = Run(set);
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, expected + "\n");
    // The first run left this very setting in the memory file, so set sees no difference. It still
    // prints the control and succeeds, but says that it sent nothing.
    const Result again = Run(set);
    EXPECT_EQ(again.out, expected + " (unchanged, nothing sent)\n");

    const std::string patch = PathOf("after.qst");
    // Reads the change back through a separate dump, so the test does not rely on what set itself
    // printed.
    ASSERT_EQ(Run({"--simulate=dravik", memory, "dump", "-o", patch}).code, 0);
    EXPECT_NE(Run({"show", patch}).out.find("  " + expected + "\n"), std::string::npos);

    // By number, changing only the port: the rest of the control stays.
    ASSERT_EQ(Run({"--simulate=dravik", memory, "set", "1", "--port=3"}).code, 0);
    ASSERT_EQ(Run({"--simulate=dravik", memory, "dump", "-o", patch}).code, 0);
    EXPECT_NE(Run({"show", patch})
                  .out.find("Bank Up (1): MIDI CC, 007 - Channel Volume, "
                            "channel 4, port 3, mode Toggle"),
              std::string::npos);
}

TEST_F(QstctlTest, LoadSendsAPatchThatADumpThenReturns) {
    const std::string memory = "--sim-dump=" + PathOf("memory.syx");
    const std::string original = PathOf("original.qst"), changed = PathOf("changed.qst");
    // This dump leaves out the memory option, so it shows the simulator's starting settings, and
    // the memory file used below does not influence it.
    ASSERT_EQ(Run({"--simulate=dravik", "dump", "-o", original}).code, 0);
    ASSERT_EQ(Run({"--simulate=dravik", memory, "set", "Tap", "--program=9"}).code, 0);
    ASSERT_EQ(Run({"--simulate=dravik", memory, "dump", "-o", changed}).code, 0);
    // Proves that the change took hold. If both patches were equal here, the comparison after the
    // load would pass even if load did nothing.
    ASSERT_NE(Run({"show", changed}).out, Run({"show", original}).out);

    const Result load = Run({"--simulate=dravik", memory, "load", original});
    ASSERT_EQ(load.code, 0) << load.err;
    ASSERT_EQ(Run({"--simulate=dravik", memory, "dump", "-o", changed}).code, 0);
    // Compares the complete files byte for byte, after the changed patch has been overwritten by a
    // new dump.
    EXPECT_EQ(ReadText(changed), ReadText(original));

    // A bad patch is refused before anything is sent.
    std::ofstream(PathOf("bad.qst")) << "nope";
    const Result bad = Run({"--simulate=dravik", memory, "load", PathOf("bad.qst")});
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.err.find("does not appear to be a valid patch"), std::string::npos);
}

// Every mistake has to give a failing code and exactly one line that starts with the program's
// name and holds the expected words. The cases range from parsing, such as a missing command, to
// rules that depend on the model or the kind of control, such as a program given to a pedal.
TEST_F(QstctlTest, MistakesAreOneLineOnStandardErrorWithAFailingCode) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {"no command", {}, "name a command"},
        {"unknown command", {"frob"}, "unknown command \"frob\""},
        {"bad midi system", {"--midi=oss", "ports"}, "--midi takes alsa or jack"},
        {"dump without a file", {"--simulate=dravik", "dump"}, "dump needs -o FILE.qst"},
        {"set with a bad channel",
         {"--simulate=dravik", "set", "Tap", "--channel=17"},
         "bad --channel \"17\""},
        {"set with nothing to change",
         {"--simulate=dravik", "set", "Tap"},
         "set needs at least one option"},
        {"set with two types",
         {"--simulate=dravik", "set", "Tap", "--cc=1", "--program=2"},
         "two different message types"},
        {"unknown control",
         {"--simulate=pellor", "set", "Bank Up", "--cc=1"},
         "the Pellor has no control \"Bank Up\""},
        {"pedal given a program",
         {"--simulate=dravik", "set", "Pedal Wah", "--program=1"},
         "a pedal sends only MIDI CC"},
        {"mode that does not fit",
         {"--simulate=dravik", "set", "A", "--program=1", "--mode=toggle"},
         "choose increment, decrement, fixed"},
        {"sim-dump alone", {"--sim-dump=x.syx", "ports"}, "--sim-dump needs --simulate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Run(c.args);
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(CountLines(r.err), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("qstctl: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Asking for help is not a mistake: it goes to stdout with code 0, and has to mention every
    // command and option in the list below.
    const Result help = Run({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* word :
         {"ports", "detect", "dump", "load", "show", "set", "diff", "monitor", "--json",
          "--cc=", "--mode=", "--channel=", "--sim-dump=", "--simulate="})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

// qstctl load used to start from all-zero settings, so a slot the patch skipped (or a short
// file) went out as control 0 set to Unassigned.
TEST_F(QstctlTest, LoadKeepsWhatThePatchDoesNotSetAndRefusesShortPatches) {
    const std::string memory = "--sim-dump=" + PathOf("memory.syx");
    const std::string original = PathOf("original.qst");
    ASSERT_EQ(Run({"--simulate=dravik", memory, "dump", "-o", original}).code, 0);
    const std::string shownBefore = Run({"show", original}).out;
    // Control 0 must start out as something other than Unassigned, or the later check that load
    // left it alone would prove nothing.
    ASSERT_NE(shownBefore.find("  Bank Down (0): Bank Change"), std::string::npos) << shownBefore;

    std::string bytes = ReadText(original);
    // Guards the edits below, which index straight into the string. The furthest is 48 + 10 * 9 +
    // 5 = 143.
    ASSERT_EQ(bytes.size(), 218u);
    // Two edits in one file: a record that load has to skip, and a real change that has to arrive.
    // The second shows that the load did write, so control 0 kept its setting through the skip and
    // not because nothing was sent. Channels are stored from zero, so 11 reads as 12.
    bytes[48] = 17;              // slot 0 names control 17: skipped
    bytes[48 + 10 * 9 + 5] = 11; // Tap on channel 12
    const std::string skipping = PathOf("skipping.qst");
    std::ofstream(skipping, std::ios::binary) << bytes;
    const Result load = Run({"--simulate=dravik", memory, "load", skipping});
    ASSERT_EQ(load.code, 0) << load.err;
    const std::string after = PathOf("after.qst");
    ASSERT_EQ(Run({"--simulate=dravik", memory, "dump", "-o", after}).code, 0);
    const std::string shownAfter = Run({"show", after}).out;
    EXPECT_NE(shownAfter.find("  Bank Down (0): Bank Change"), std::string::npos) << shownAfter;
    EXPECT_NE(shownAfter.find("  Tap (9): MIDI CC, 080 - General Control 5, channel 12"),
              std::string::npos)
        << shownAfter;

    const std::string cut = PathOf("cut.qst");
    // 200 bytes hold the 48-byte start, 15 whole records and 2 bytes of the sixteenth, so the file
    // has a good beginning but ends inside a record.
    std::ofstream(cut, std::ios::binary) << ReadText(original).substr(0, 200);
    const Result shortLoad = Run({"--simulate=dravik", memory, "load", cut});
    EXPECT_NE(shortLoad.code, 0);
    EXPECT_EQ(shortLoad.err,
              "qstctl: " + cut +
                  ": The file you are attempting to open does not appear to be a valid patch.\n");
    EXPECT_TRUE(shortLoad.out.empty());
    ASSERT_EQ(Run({"--simulate=dravik", memory, "dump", "-o", PathOf("again.qst")}).code, 0);
    // The comparison is with the dump made after the first load, not with the original, because
    // that load already moved Tap to channel 12. Equality means the refused file changed nothing.
    EXPECT_EQ(ReadText(PathOf("again.qst")), ReadText(after));
    EXPECT_NE(Run({"show", cut}).code, 0);
}

// A refused write used to print the new setting, or "sent", and exit 0.
TEST_F(QstctlTest, WritesTheControllerRefusesFailWithTheRefusalOverJack) {
    // An earlier test may already have started the shared server, so it is started only if it is
    // not running. Where it cannot start, the test is skipped, not failed.
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning() && !server.Start())
        GTEST_SKIP() << "no JACK server: " << server.Problem();
    QstSimProcess sim;
    // The simulator refuses writes but still answers dumps, so the test can read the settings
    // before and after the two attempts.
    ASSERT_TRUE(sim.StartAndWaitReady({"--midi=jack", "--write-errors=100000", "dravik"}));
    const std::string before = PathOf("before.qst"), after = PathOf("after.qst");
    ASSERT_EQ(Run({"--midi=jack", "dump", "-o", before}).code, 0);

    // A refusal must show in all three results: a failing code, nothing on stdout that could be
    // taken for success, and a single line on stderr.
    const Result set = Run({"--midi=jack", "set", "Tap", "--cc=74"});
    EXPECT_NE(set.code, 0);
    EXPECT_TRUE(set.out.empty()) << set.out;
    EXPECT_EQ(CountLines(set.err), 1u) << set.err;
    EXPECT_NE(set.err.find("qstctl: the controller refused the write"), std::string::npos)
        << set.err;

    std::string changed = ReadText(before);
    // Makes the patch differ from what the controller holds, so the load has a real change to
    // write and be refused.
    changed[48 + 10 * 9 + 5] = 11; // Tap on channel 12
    std::ofstream(PathOf("changed.qst"), std::ios::binary) << changed;
    const Result load = Run({"--midi=jack", "load", PathOf("changed.qst")});
    EXPECT_NE(load.code, 0);
    EXPECT_TRUE(load.out.empty()) << load.out;
    EXPECT_NE(load.err.find("qstctl: the controller refused the write"), std::string::npos)
        << load.err;

    // Dumping again shows that neither the set nor the load altered the controller.
    ASSERT_EQ(Run({"--midi=jack", "dump", "-o", after}).code, 0);
    EXPECT_EQ(ReadText(after), ReadText(before));
}

// Such records used to go out raw in the bulk write: F7 ends the message early, FF resets
// every device on the MIDI chain.
TEST_F(QstctlTest, APatchWithBytesOf0x80OrMoreIsRefusedAndNothingIsSentOverJack) {
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning() && !server.Start())
        GTEST_SKIP() << "no JACK server: " << server.Problem();
    // The simulator writes the messages it receives to this file, which lets the test check what
    // was sent and not only what qstctl reported.
    const std::string log = PathOf("received.txt");
    QstSimProcess sim;
    ASSERT_TRUE(sim.StartAndWaitReady({"--midi=jack", "--log=" + log, "dravik"}));
    const std::string before = PathOf("before.qst"), after = PathOf("after.qst");
    ASSERT_EQ(Run({"--midi=jack", "dump", "-o", before}).code, 0);

    std::string hostile = ReadText(before);
    // MIDI allows only 00 to 7F between the start and the end of a system exclusive message. The
    // two bytes sit in different records, slot 9 and slot 6, so the message has to name both
    // controls and not stop at the first.
    hostile[48 + 10 * 9 + 7] = '\xF7'; // Tap
    hostile[48 + 10 * 6 + 1] = '\xFF'; // Reverb
    std::ofstream(PathOf("hostile.qst"), std::ios::binary) << hostile;
    const Result load = Run({"--midi=jack", "load", PathOf("hostile.qst")});
    EXPECT_NE(load.code, 0);
    EXPECT_TRUE(load.out.empty()) << load.out;
    EXPECT_EQ(CountLines(load.err), 1u) << load.err;
    EXPECT_NE(load.err.find("cannot store"), std::string::npos) << load.err;
    EXPECT_NE(load.err.find("Reverb (6), Tap (9)"), std::string::npos) << load.err;

    ASSERT_EQ(Run({"--midi=jack", "dump", "-o", after}).code, 0);
    EXPECT_EQ(ReadText(after), ReadText(before));

    // The log is read only after the simulator has ended, so nothing can still be added to it.
    ASSERT_EQ(sim.Terminate(), 0);
    std::istringstream lines(ReadText(log));
    std::size_t messages = 0;
    for (std::string line; std::getline(lines, line); ++messages) {
        std::istringstream hex(line);
        std::vector<unsigned> bytes;
        // Reads into an unsigned, because extracting into a char would take one character instead
        // of a hexadecimal number. The loop ends when extraction fails at the end of the line.
        for (unsigned byte = 0; hex >> std::hex >> byte;)
            bytes.push_back(byte);
        // A line with fewer than two bytes would pass the loop below without a single check.
        ASSERT_GE(bytes.size(), 2u) << line;
        // Skips the first and last bytes, which frame the message and may be 80 or more.
        // Everything between them must be below 80.
        for (std::size_t i = 1; i + 1 < bytes.size(); ++i)
            EXPECT_LT(bytes[i], 0x80u) << line;
        // No write (function 06) of the family ever arrived.
        EXPECT_FALSE(bytes.size() > 6 && bytes[1] == 0x00 && bytes[2] == 0x01 && bytes[3] == 0x0C &&
                     bytes[6] == 0x06)
            << line;
    }
    // An empty log would pass the loop without checking anything, so at least one message is
    // required.
    EXPECT_GT(messages, 0u); // the two dumps' requests at least
}

// qst-sim runs as the controller; detect, dump, set (seen in the next dump) and load (the dump
// afterwards equals the file).
void QstctlTest::DriveTheControllerInAnotherProcess(
    const std::vector<std::string>& simArgs, const std::string& midi, const std::string& inputPort,
    const std::function<void(QstSimProcess&)>& then) {
    // The assertions below leave only this helper: the calling test carries on after it, and a
    // failure anywhere before the end means that the callback is not run.
    QstSimProcess sim;
    ASSERT_TRUE(sim.Start(simArgs));
    // Waits for the simulator to say it is ready before the first qstctl run, which could
    // otherwise look for a port that does not exist yet.
    const auto ready = sim.ReadLine(std::chrono::milliseconds(10000));
    ASSERT_TRUE(ready && ready->find("ready") != std::string::npos);

    const Result detect = Run({midi, "detect"});
    ASSERT_EQ(detect.code, 0) << detect.err;
    EXPECT_NE(detect.out.find("model: Dravik\n"), std::string::npos) << detect.out;
    EXPECT_NE(detect.out.find("firmware: 1.00\n"), std::string::npos);
    EXPECT_NE(detect.out.find("input port: " + inputPort + "\n"), std::string::npos);

    // The first dump serves twice: it is the patch loaded back later, and the reference for the
    // final comparison. The set in between makes the controller differ from it, so the load has
    // something to undo.
    const std::string before = PathOf("before.qst"), after = PathOf("after.qst");
    const Result dump = Run({midi, "dump", "-o", before});
    ASSERT_EQ(dump.code, 0) << dump.err;

    const Result set = Run({midi, "set", "Reverb", "--cc=74", "--channel=9"});
    ASSERT_EQ(set.code, 0) << set.err;
    ASSERT_EQ(Run({midi, "dump", "-o", after}).code, 0);
    EXPECT_NE(Run({"show", after})
                  .out.find("Reverb (6): MIDI CC, 074 - Snd Ctrl 5 Brightness, "
                            "channel 9"),
              std::string::npos);

    const Result load = Run({midi, "load", before});
    ASSERT_EQ(load.code, 0) << load.err;
    ASSERT_EQ(Run({midi, "dump", "-o", after}).code, 0);
    EXPECT_EQ(ReadText(after), ReadText(before));
    // Runs last, with the simulator still alive, so a callback may break the connection without
    // disturbing any of the commands above.
    if (then)
        then(sim);
}

TEST_F(QstctlTest, DrivesAControllerInAnotherProcessOverJack) {
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning() && !server.Start())
        GTEST_SKIP() << "no JACK server: " << server.Problem();
    DriveTheControllerInAnotherProcess({"--midi=jack", "dravik"}, "--midi=jack",
                                       "Dravik:Dravik MIDI 1 out");
}

// Checks that a dump cannot hang when the server fails while qstctl waits for the controller.
// SIGSTOP leaves the process in place but silent, SIGKILL removes it, and each has its own
// message.
TEST_F(QstctlTest, AJackServerThatFreezesOrDiesMidDumpIsSaidAndTheCommandEnds) {
    struct Case {
        const char* name;
        int signal;
        const char* message;
    };
    const Case cases[] = {
        {"frozen", SIGSTOP, "qstctl: the JACK server stopped responding\n"},
        {"killed", SIGKILL, "qstctl: the JACK server went away\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JackTestServer server; // of its own: the test stops it
        if (!server.Start())
            GTEST_SKIP() << "no JACK server: " << server.Problem();
        QstSimProcess sim; // holds its dump, so the server is touched while qstctl waits for it
        ASSERT_TRUE(sim.StartAndWaitReady(
            {"--midi=jack", "--jack-server=" + server.Name(), "--hold-dump", "dravik"}));
        const std::string patch = PathOf("x.qst");
        const auto start = std::chrono::steady_clock::now();
        std::optional<std::string> requested;
        // The callback runs once qstctl has started. It waits until the simulator reports the
        // settings request, and only then signals the server, so the failure falls between the
        // request and the held dump and not during connecting.
        const Result dump =
            Run({"--midi=jack", "--jack-server=" + server.Name(), "dump", "-o", patch}, [&] {
                requested = sim.ReadLine(std::chrono::seconds(30));
                kill(server.Pid(), c.signal);
            });
        const auto took = std::chrono::steady_clock::now() - start;
        // Wakes the frozen server once the time has been taken. A stopped process does not act on
        // an ordinary termination signal until it is continued, so stopping the server afterwards
        // could otherwise stall.
        kill(server.Pid(), SIGCONT);
        // An empty optional does not equal the text, so this also fails if the request was not
        // seen in time and the signal came at the wrong moment.
        EXPECT_EQ(requested, "qst-sim: settings requested");
        EXPECT_EQ(dump.code, 1);
        EXPECT_EQ(dump.err, c.message);
        // A dump that fails halfway must not leave a file that could be mistaken for a patch.
        EXPECT_FALSE(fs::exists(patch));
        EXPECT_LT(took, std::chrono::seconds(30)); // qstctl's deadline for any command
    }
}

void QstctlTest::DiffAndMonitorAControllerInAnotherProcess(const std::vector<std::string>& simArgs,
                                                           const std::string& midi) {
    QstSimProcess sim;
    ASSERT_TRUE(sim.StartAndWaitReady(simArgs));
    // Holds the settings as they were before any change, so the first diff has to be silent and
    // the second has to name only what the set below altered.
    const std::string patch = PathOf("held.qst");
    ASSERT_EQ(Run({midi, "dump", "-o", patch}).code, 0);
    const Result same = Run({midi, "diff", patch});
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(same.out, "");
    ASSERT_EQ(Run({midi, "set", "Reverb", "--cc=74"}).code, 0);
    const Result differ = Run({midi, "diff", patch});
    EXPECT_EQ(differ.code, 1) << differ.err;
    EXPECT_EQ(differ.out.rfind("Reverb (6):\n  " + patch + ": ", 0), 0u) << differ.out;
    EXPECT_NE(differ.out.find("\n  controller: MIDI CC, 074 - Snd Ctrl 5 Brightness"),
              std::string::npos)
        << differ.out;

    // The same two presses are expected in both output forms. In the JSON bytes, 176 is 0xB0, a
    // control change on channel 1, followed by controller 7 and value 64.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* pedal; // the line of "press 14 64"
        const char* program;
    };
    const Case cases[] = {
        {"text",
         {midi, "monitor"},
         "  CC 7 = 64, channel 1  from Pedal Vol (14)",
         "  Program Change 0, channel 1  from A (2)"},
        {"json",
         {midi, "monitor", "--json"},
         "\"message\": \"CC 7 = 64, channel 1\", \"kind\": \"cc\", \"channel\": 1, "
         "\"number\": 7, \"value\": 64, \"bytes\": [176, 7, 64], \"control\": 14, "
         "\"name\": \"Pedal Vol\"}",
         "\"kind\": \"program-change\", \"channel\": 1, \"number\": 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QstSimProcess monitor;
        // The process class is made for qst-sim but can run another program, and is used here to
        // keep qstctl running while the test reads its output line by line. Run would not do,
        // because it returns only when the command has ended.
        monitor.SetBinary(std::string(QST_BINARY_DIR) + "/tools/qstctl");
        ASSERT_TRUE(monitor.Start(c.args, true));
        // The presses are sent only after this line has come. A press made before monitor listens
        // would be missed, and the reads below would then wait in vain.
        const auto listening = monitor.ReadLine(std::chrono::seconds(20));
        ASSERT_TRUE(listening && listening->find("qstctl: listening to the Dravik") == 0)
            << listening.value_or("(nothing)");
        // Typed into the simulator's standard input: control 14 at value 64, then control 2 with
        // no value. Monitor has to print them in the same order, one line each, so the first line
        // read belongs to the pedal.
        ASSERT_TRUE(sim.WriteLine("press 14 64"));
        ASSERT_TRUE(sim.WriteLine("press 2"));
        const auto pedal = monitor.ReadLine(std::chrono::seconds(20));
        const auto program = monitor.ReadLine(std::chrono::seconds(20));
        ASSERT_TRUE(pedal && program);
        EXPECT_NE(pedal->find(c.pedal), std::string::npos) << *pedal;
        EXPECT_NE(program->find(c.program), std::string::npos) << *program;
        // An interrupt ends it cleanly, as Ctrl+C in a terminal does.
        EXPECT_EQ(monitor.Terminate(SIGINT), 0);
    }
}

TEST_F(QstctlTest, DiffsAndMonitorsAControllerInAnotherProcessOverJack) {
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning() && !server.Start())
        GTEST_SKIP() << "no JACK server: " << server.Problem();
    DiffAndMonitorAControllerInAnotherProcess({"--midi=jack", "dravik"}, "--midi=jack");
}

// Unlike the JACK tests, this one has no skip: on a machine without the ALSA sequencer it fails.
TEST_F(QstctlTest, DiffsAndMonitorsAControllerInAnotherProcessOverAlsa) {
    DiffAndMonitorAControllerInAnotherProcess({"--midi=alsa", "dravik"}, "--midi=alsa");
}

TEST_F(QstctlTest, DrivesAControllerInAnotherProcessOverAlsa) {
    DriveTheControllerInAnotherProcess({"--midi=alsa", "dravik"}, "--midi=alsa",
                                       "Dravik:Dravik MIDI 1 out");
}

// qst-sim on the device side of a USB MIDI gadget; qstctl finds the port the kernel's USB audio
// driver makes for it. Unplugged, the simulator ends, as it does when its JACK server goes.
TEST_F(QstctlTest, DrivesAControllerInAnotherProcessOverUsb) {
    // A missing gadget fails the test instead of skipping it, so a guest set up wrongly cannot
    // pass unnoticed.
    ASSERT_TRUE(UsbGadget::Available()) << "no USB gadget helper: not a guest with USB";
    UsbGadget gadget;
    ASSERT_TRUE(gadget.Up(0x0E41, 0x5055, "Dravik")) << gadget.Problem();
    // The two ends use different interfaces: the simulator talks to the gadget's raw device, while
    // qstctl goes through ALSA to the port on the host side. That port's name has no " out" at the
    // end, unlike in the JACK and ALSA sequencer runs.
    DriveTheControllerInAnotherProcess({"--rawmidi=" + gadget.RawDevice(), "dravik"}, "--midi=alsa",
                                       "Dravik:Dravik MIDI 1", [&gadget](QstSimProcess& sim) {
                                           // The unplugging is done in the callback because no
                                           // qstctl command could reach the controller afterwards.
                                           ASSERT_TRUE(gadget.Unplug()) << gadget.Problem();
                                           // The simulator is not told to stop: it has to notice
                                           // the lost device by itself within ten seconds and end
                                           // with 1, where a requested end gives 0.
                                           EXPECT_EQ(sim.WaitExit(std::chrono::seconds(10)), 1);
                                       });
}

} // namespace
