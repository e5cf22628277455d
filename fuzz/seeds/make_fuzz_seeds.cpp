// Writes the seed corpus of every fuzz target: fuzz/corpus/<target>/<seed>, made with the
// program's own builders, so each target starts from inputs that reach deep into its code.
// The output depends on nothing but this source and the builders: running it again gives the
// same files. Usage: make-fuzz-seeds <corpus folder>
//
// A new target: one line in kTargets (and a seed function when its input is a new kind).
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/QSTUtilityAppEvents.h"
#include "app/TvIniDocument.h"
#include "device/QSTPatch.h"
#include "device/QSTSysEx.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "support/TvAppEventBlock.h"
#include "xg/XGImageBundleWriter.h"
#include "xg/XGPngEncoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Seeds = std::vector<std::pair<std::string, Bytes>>;

// A literal arrives here as a string_view, measured up to its first zero byte, so a seed written
// as a literal cannot contain one.
Bytes FromText(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Turns whatever byte container a builder returns into the vector type that the seed lists hold.
template <class Container> Bytes FromBytes(const Container& c) {
    return Bytes(c.begin(), c.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The simulator's answers to a request, as one stream.
Bytes Answer(ControllerModel model, const Bytes& request) {
    // One simulator object serves one request, so a seed does not depend on which seeds were made
    // before it.
    QSTUtilityDeviceSimulator sim(model);
    Bytes out;
    // A request may get several replies; they are joined in order with nothing between them.
    for (const auto& reply : sim.OnMessage(request.data(), request.size()))
        out.insert(out.end(), reply.begin(), reply.end());
    return out;
}

Bytes Dump(ControllerModel model) {
    return Answer(model, FromBytes(BuildSettingsRequest(model)));
}

Bytes IdentityReplyOf(ControllerModel model) {
    return Answer(model, FromBytes(BuildIdentityRequest()));
}

// Uses the second default record; WriteAll sends the whole set.
Bytes WriteOne(ControllerModel model) {
    return FromBytes(BuildWriteControl(model, QSTUtilityDeviceSimulator::DefaultRecords()[1]));
}

Bytes WriteAll(ControllerModel model) {
    return FromBytes(BuildWriteAllControls(model, QSTUtilityDeviceSimulator::DefaultRecords()));
}

Bytes Patch(ControllerModel model) {
    const auto image =
        QSTPatch::Build(QSTUtilityDeviceSimulator::DefaultRecords(), IdentityOfModel(model),
                        0x01000000u, QSTPatch::ProgramVersion());
    return FromBytes(image);
}

// Cuts a stream into pieces of the fuzz_midi_deviceio layout: each piece after a length byte
// (1 + byte % 200); the first byte picks the ring size.
Bytes Pieces(std::uint8_t ringSelector, const Bytes& stream, std::size_t pieceSize) {
    // pieceSize must be 1 to 200: with 0 the loop would not advance, and the reader's modulo would
    // turn a length byte of 200 back into 1.
    Bytes out{ringSelector};
    for (std::size_t at = 0; at < stream.size(); at += pieceSize) {
        // The last piece takes what is left: 30 bytes cut by 13 give pieces of 13, 13 and 4.
        const std::size_t n = std::min(pieceSize, stream.size() - at);
        // Stored as length minus one because the reader adds one: 200 is written as 199, and 1 +
        // 199 % 200 is 200 again.
        out.push_back(static_cast<std::uint8_t>(n - 1));
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                   stream.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    return out;
}

Seeds PatchSeeds() {
    Bytes shortPatch = Patch(kModelDravik);
    // Cuts a longer image to its first 100 bytes; a shorter one would be padded with zeros.
    shortPatch.resize(100);
    return {{"dravik.qst", Patch(kModelDravik)},
            {"pellor.qst", Patch(kModelPellor)},
            {"short.qst", shortPatch}};
}

Seeds ControllerMessageSeeds() {
    return {{"dravik-dump.syx", Dump(kModelDravik)},
            {"pellor-dump.syx", Dump(kModelPellor)},
            {"dravik-write-one.syx", WriteOne(kModelDravik)},
            {"dravik-write-all.syx", WriteAll(kModelDravik)},
            {"settings-request.syx", FromBytes(BuildSettingsRequest(kModelDravik))},
            {"status.syx", FromBytes(BuildStatusMessage(kModelDravik, 0x01))},
            {"identity-request.syx", FromBytes(BuildIdentityRequest())},
            {"identity-reply.syx", IdentityReplyOf(kModelPellor)}};
}

// fuzz_devicemessage and fuzz_sysex_stream: the first byte picks the model (odd: Pellor).
Seeds ConnectionSeeds(bool stream) {
    // Only the stream target has a second lead byte before its data; for the other one the chunk
    // argument is ignored.
    const auto lead = [stream](std::uint8_t model, std::uint8_t chunk) {
        return stream ? Bytes{model, chunk} : Bytes{model};
    };
    // The model byte has to agree with the model that made the data: 0 goes with Dravik, 1 with
    // Pellor.
    return {{"dravik-dump", Concat({lead(0, 0), Dump(kModelDravik)})},
            {"pellor-dump", Concat({lead(1, 7), Dump(kModelPellor)})},
            {"status-error", Concat({lead(0, 3), FromBytes(BuildStatusMessage(kModelDravik, 1))})},
            {"identity-reply", Concat({lead(0, 0), IdentityReplyOf(kModelDravik)})}};
}

Seeds DeviceIOSeeds() {
    const Bytes stream = Concat({IdentityReplyOf(kModelDravik), Dump(kModelDravik)});
    // The first two seeds carry the same stream. Pieces of 200 are the longest the layout allows,
    // while pieces of 13 cut it at fixed distances, wherever its messages end.
    return {{"whole-messages", Pieces(63, stream, 200)},
            {"small-ring", Pieces(2, stream, 13)},
            {"pellor", Pieces(20, Dump(kModelPellor), 64)}};
}

Seeds EventBlockSeeds() {
    // The path has both a space and a two-byte UTF-8 letter. It is declared before the event that
    // takes its address, so it outlives that event.
    const TvStringEx path("/home/user/Documents/Tavrin/QST/Presets/Live set \xC3\xA4.qst");
    const TvAppEvent open(kQSTAppEventOpenFile, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0, &path);
    TvAppEvent started(kTvAppEventProgramStarted, 0x51535455, 2, 3, 1.5f);
    const std::uint8_t data[] = {1, 2, 3, 4, 5};
    // Five bytes, so the attached data is not a multiple of four long.
    started.SetData(data, sizeof data);
    return {{"open-file", TvAppEventBlock::Build(open)},
            {"program-started", TvAppEventBlock::Build(started)}};
}

Seeds IniSeeds() {
    // Parsing a lone comment line gives a document without any settings, which the calls below
    // fill in.
    TvIniDocument doc = TvIniDocument::Parse("; Tavrin QST Control\r\n");
    doc.Set("Device", "Pref_InPort", "Dravik MIDI 1");
    doc.Set("Device", "Pref_OutPort", "Dravik MIDI 1");
    doc.Set("Device", "PromptIfNoHW", "1");
    doc.Set("Device", "PrefDevice", "1114114");
    doc.Set("Dialogs", "StartMsg", "0");
    // The spaces at both ends of the value are intended input for the reader.
    doc.Set("FileDialogs", "Cur_Dir", " /home/user/Documents/Tavrin/QST/Presets ");
    doc.Set("Patches", "RecentPatch_0", "/home/user/a.qst");
    // Number 1 is left out, so the list of recent patches has a gap.
    doc.Set("Patches", "RecentPatch_2", "/home/user/b.qst");
    // The second seed is written by hand to differ from what Serialize gives: a byte order mark,
    // plain LF line ends, lower-case names and a quoted value.
    return {{"settings.ini", FromText(doc.Serialize())},
            {"bom.ini", FromText("\xEF\xBB\xBF[device]\nmidisystem = \"JACK\"\n")}};
}

Bytes Png(std::int32_t width, std::int32_t height) {
    // Four bytes for each pixel; the product is computed in 32 bits, which is ample for the few
    // pixels asked for here.
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width * height * 4));
    // Gives a repeatable pattern that varies from byte to byte, the fourth one of each pixel
    // included: index 7 gives 259, stored as 3.
    for (std::size_t i = 0; i < bgra.size(); ++i)
        bgra[i] = static_cast<std::uint8_t>(i * 37);
    Bytes png;
    // A failed encoding returns no bytes; for picture.png, main then reports the seed and stops.
    if (TvFailed(XGPngEncoder::Encode(bgra.data(), width, height, png)))
        png.clear();
    return png;
}

Seeds ImageSeeds() {
    XGImageBundleWriter writer;
    // The two pictures differ in size and number, and the second number does not fit 16 bits.
    writer.Add(1, Png(8, 4), 1, 2);
    writer.Add(0x10002, Png(3, 3), 1, 1);
    return {{"bundle.imb", writer.Build()}, {"picture.png", Png(5, 2)}};
}

Seeds TextSeeds() {
    // The last text holds UTF-8 sequences of two, three and four bytes, next to plain ASCII.
    return {{"version", FromText("1.30.5b")},
            {"version-four", FromText("1.2.3.4")},
            {"hex", FromText("0x1F")},
            {"utf8", FromText("Pedal W\xC3\xA4h \xE2\x82\xAC \xF0\x9F\x8E\xB8")}};
}

// Alignment byte, width + 16, character width, then the text.
Seeds TextLayoutSeeds() {
    // In the first seed 0x4c is 76, so the width is 60, and at 10 per character six fit: the eight
    // of "aa bb cc" must wrap. In the third, 0x20 gives width 16, room for one character. The text
    // is a separate literal because a hex escape takes every hex digit that follows: "\x0a" would
    // swallow the "aa".
    return {{"wrap-three-words", FromText("\x80\x4c\x0a"
                                          "aa bb cc")},
            {"wrap-newlines", FromText("\x91\x74\x0a"
                                       "ab\ncd\n\nef gh")},
            {"long-word", FromText("\xa2\x20\x0a"
                                   "a wordtoolong b")},
            {"number", FromText("\x01\x40\x05"
                                " +12.9e1")}};
}

Bytes ReadSource(const std::string& relativePath) {
    Bytes bytes;
    // A file that cannot be opened gives no bytes, which main treats as a failed seed, so a wrong
    // source folder does not go unnoticed.
    if (std::FILE* f =
            std::fopen((std::string(QST_SOURCE_DIR) + "/" + relativePath).c_str(), "rb")) {
        std::uint8_t chunk[4096];
        // fread returns 0 at the end of the file; a shorter last block is still added with its
        // true length.
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

// The program's own string files, and a short piece of the English one that runs faster.
Seeds StringFileSeeds() {
    const Bytes english = ReadSource("resources/strings/qst-control.eng.lang");
    const std::string text(english.begin(), english.end());
    // The short piece ends at the first group's closing tag. That tag and the outer one are added
    // again so the piece stays well formed; without a closing tag the piece is empty and main
    // stops.
    const std::size_t groupEnd = text.find("</TvStringGroup>");
    const std::string piece = groupEnd == std::string::npos
                                  ? std::string()
                                  : text.substr(0, groupEnd) + "</TvStringGroup></TvStringBox>\n";
    // The last seed is written by hand: one entry is marked as encoded, the other has doubled,
    // stray and unclosed brackets in its text.
    return {
        {"eng.lang", english},
        {"deu.lang", ReadSource("resources/strings/qst-control.deu.lang")},
        {"dialogs.lang", FromText(piece)},
        {"encoded.lang", FromText("<TvStringBox Version='1.10'><TvStringGroup ID='0x10'>"
                                  "<TvStringEntry ID='1234' Encoded='T' eng='d1e4d0e3a5' fra='x'/>"
                                  "<TvStringEntry ID='SAVe' deu='[1] [[2]] a]b [3'/>"
                                  "</TvStringGroup></TvStringBox>")}};
}

struct Target {
    // Also the name of the target's folder below the corpus folder.
    const char* name;
    // A std::function, so that the table can hold plain functions as well as the lambdas that fix
    // the argument of ConnectionSeeds.
    std::function<Seeds()> seeds;
};

const Target kTargets[] = {
    {"fuzz_loadpatch", PatchSeeds},
    {"fuzz_qst_sysex", ControllerMessageSeeds},
    {"fuzz_devicemessage", [] { return ConnectionSeeds(false); }},
    {"fuzz_sysex_stream", [] { return ConnectionSeeds(true); }},
    {"fuzz_midi_deviceio", DeviceIOSeeds},
    {"fuzz_eventblock", EventBlockSeeds},
    {"fuzz_ini", IniSeeds},
    {"fuzz_imagebundle", ImageSeeds},
    {"fuzz_text", TextSeeds},
    {"fuzz_stringfile", StringFileSeeds},
    {"fuzz_textlayout", TextLayoutSeeds},
};

bool WriteSeed(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // An incomplete write, as on a full disk, counts as a failure.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that it runs even after a failed write; it also reports data that
    // could not be flushed.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds CORPUS-FOLDER\n");
        return 2;
    }
    const std::string root = argv[1];
    // The result is ignored because the folder normally exists on a second run. A folder that
    // really cannot be made shows up when the first file in it fails to open. Parent folders are
    // not created.
    mkdir(root.c_str(), 0777);
    for (const Target& target : kTargets) {
        const std::string folder = root + "/" + target.name;
        mkdir(folder.c_str(), 0777);
        for (const auto& [name, bytes] : target.seeds()) {
            // An empty seed means that a builder or a source file failed, so it is an error and
            // not written.
            if (bytes.empty() || !WriteSeed(folder + "/" + name, bytes)) {
                std::fprintf(stderr, "make-fuzz-seeds: cannot make %s/%s\n", target.name,
                             name.c_str());
                // Stops at the first failure with exit code 1 and leaves the seeds already written
                // in place; wrong usage gives 2.
                return 1;
            }
        }
    }
    return 0;
}
