// qst:tsan
#include "device/QSTSysEx.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

using Message = QSTUtilityDeviceSimulator::Message;

namespace {

// The builders' results are copied into the simulator's own Message type, so the tests can flip
// and erase bytes in them and compare them with logged messages.
template <class C> Message Bytes(const C& c) {
    return Message(c.begin(), c.end());
}

// One entry per reply comes back; an empty vector means the simulator gave no answer.
std::vector<Message> Send(QSTUtilityDeviceSimulator& sim, const Message& msg) {
    return sim.OnMessage(msg.data(), msg.size());
}

// What the editor's connection makes of one reply.
DeviceMessageAction EditorParse(const Message& reply, ControllerModel model) {
    // Identity and model are taken from the same argument, so a reply is judged as by an editor
    // connected to exactly that model.
    return ParseDeviceMessage(reply.data(), reply.size(), IdentityOfModel(model), model);
}

// Only the control number varies between calls. The other values must stay different from the
// simulator's default record for control 2: the tests that expect a write to be dropped compare
// against that default and would prove nothing if both were equal.
ControlRecord SomeRecord(std::uint8_t control) {
    ControlRecord r;
    r.control = control;
    r.type = kMsgMidiCC;
    r.switchMode = kModeToggle;
    r.selector = 3;
    r.channel = 9;
    r.data = {20, 100, 21, 5};
    return r;
}

std::string TempFile(const char* name, const Message& contents) {
    const std::string path = testing::TempDir() + name;
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // out and closed before the caller opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(contents.data()),
               static_cast<std::streamsize>(contents.size()));
    return path;
}

class SimulatorByModel : public testing::TestWithParam<ControllerModel> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Models, SimulatorByModel, testing::Values(kModelPellor, kModelDravik));

TEST_P(SimulatorByModel, AnswersIdentityRequestsAddressedToIt) {
    QSTUtilityDeviceSimulator sim(GetParam(), {'a', '1', '2', '3'}, 0x10);
    // 0x7F is the MIDI device number that addresses every device; 0x10 is the number given to the
    // constructor above. Both requests must bring back 0x10, the simulator's own number, not the
    // one asked for.
    for (std::uint8_t device : {std::uint8_t{0x7F}, std::uint8_t{0x10}}) {
        const auto replies = Send(sim, Bytes(BuildIdentityRequest(device)));
        ASSERT_EQ(replies.size(), 1u);
        const auto id = ParseIdentityReply(replies[0].data(), replies[0].size());
        ASSERT_TRUE(id);
        EXPECT_EQ(id->Identity(), IdentityOfModel(GetParam()));
        EXPECT_EQ(id->deviceNumber, 0x10);
        EXPECT_EQ(id->version, (std::array<std::uint8_t, 4>{'a', '1', '2', '3'}));
    }
    EXPECT_TRUE(Send(sim, Bytes(BuildIdentityRequest(0x11))).empty());
}

TEST_P(SimulatorByModel, DumpIsAcceptedByTheEditorAndHoldsItsControls) {
    const ControllerModel model = GetParam();
    QSTUtilityDeviceSimulator sim(model);
    const auto replies = Send(sim, Bytes(BuildSettingsRequest(model)));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].size(), model == kModelPellor ? 81u : 181u);
    const auto action = EditorParse(replies[0], model);
    ASSERT_EQ(action.kind, DeviceMessageAction::kDumpAccepted);

    ControllerSettings editor;
    // Cleared first, so a control missing from the dump stays cleared instead of holding leftover
    // values when it is compared below.
    ClearSettings(editor);
    StoreDumpRecords(editor, action.records);
    const auto defaults = QSTUtilityDeviceSimulator::DefaultRecords();
    for (const ControlDescriptor& d : ControlsOfModel(model))
        EXPECT_TRUE(RecordsEqual(editor[d.control], defaults[d.control])) << int(d.control);
    // The loop above finds missing or wrong controls; the count also finds extra or repeated
    // records.
    EXPECT_EQ(action.records.size(), ControlsOfModel(model).size());

    // The editor's acceptance is noted, and a request with the other model byte is ignored.
    Send(sim, Bytes(action.reply));
    EXPECT_EQ(sim.LastEditorStatus(), QSTProtocol::kStatusAccepted);
    const auto other = model == kModelPellor ? kModelDravik : kModelPellor;
    EXPECT_TRUE(Send(sim, Bytes(BuildSettingsRequest(other))).empty());
}

TEST_P(SimulatorByModel, WritesAreStoredAndAcknowledged) {
    const ControllerModel model = GetParam();
    QSTUtilityDeviceSimulator sim(model);
    auto replies = Send(sim, Bytes(BuildWriteControl(model, SomeRecord(5))));
    ASSERT_EQ(replies.size(), 1u);
    auto status = EditorParse(replies[0], model);
    EXPECT_EQ(status.kind, DeviceMessageAction::kControllerStatus);
    EXPECT_FALSE(status.writeError);
    EXPECT_TRUE(RecordsEqual(sim.Records()[5], SomeRecord(5)));

    ControllerSettings all;
    // Index and control number agree in each entry; the dump check at the end depends on this when
    // it looks up records by r.control.
    for (std::uint8_t c = 0; c < kControllerSettingsCount; ++c)
        all[c] = SomeRecord(c);
    replies = Send(sim, Bytes(BuildWriteAllControls(model, all)));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(EditorParse(replies[0], model).writeError);
    for (std::uint8_t c = 0; c < kControllerSettingsCount; ++c)
        EXPECT_TRUE(RecordsEqual(sim.Records()[c], all[c])) << int(c);

    // The written settings come back in the next dump.
    const auto dump = Send(sim, Bytes(BuildSettingsRequest(model)));
    ASSERT_EQ(dump.size(), 1u);
    for (const ControlRecord& r : EditorParse(dump[0], model).records)
        EXPECT_TRUE(RecordsEqual(r, all[r.control]));
}

TEST(QSTUtilityDeviceSimulator, BadWritesAndInjectedErrorsStoreNothing) {
    QSTUtilityDeviceSimulator sim(kModelDravik);
    // A copy, so the writes that follow cannot change what they are compared with.
    const auto before = sim.Records();
    auto write = Bytes(BuildWriteControl(kModelDravik, SomeRecord(2)));
    Message badSum = write;
    // Flipping the lowest bit keeps the length and leaves a 7-bit value 7-bit, so the message
    // still has the form of a SysEx write and only its contents no longer add up.
    badSum[19] ^= 1;
    auto replies = Send(sim, badSum);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(EditorParse(replies[0], kModelDravik).writeError);
    Message truncated = write;
    // Takes bytes 15 and 16 out of the middle: the header and the closing byte remain, and the
    // message is two bytes short. It must be answered with an error, not ignored.
    truncated.erase(truncated.begin() + 15, truncated.begin() + 17);
    replies = Send(sim, truncated);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(EditorParse(replies[0], kModelDravik).writeError);
    EXPECT_TRUE(RecordsEqual(sim.Records()[2], before[2]));

    // The same valid message goes out three times, so only this count decides the result: writes 0
    // and 1 are refused and leave the old record, write 2 is stored.
    sim.FailNextWrites(2);
    std::vector<bool> errors;
    for (int i = 0; i < 3; ++i) {
        replies = Send(sim, write);
        ASSERT_EQ(replies.size(), 1u);
        errors.push_back(EditorParse(replies[0], kModelDravik).writeError);
        if (i < 2) {
            EXPECT_TRUE(RecordsEqual(sim.Records()[2], before[2]));
        }
    }
    EXPECT_EQ(errors, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(RecordsEqual(sim.Records()[2], SomeRecord(2)));
}

TEST(QSTUtilityDeviceSimulator, ShortStatusIsTheBareMessageTheEditorIgnores) {
    QSTUtilityDeviceSimulator sim(kModelDravik);
    sim.SetShortStatus(true);
    sim.FailNextWrites(1);
    const auto replies = Send(sim, Bytes(BuildWriteControl(kModelDravik, SomeRecord(2))));
    ASSERT_EQ(replies.size(), 1u);
    // The bytes are compared in full because a kIgnore from the editor alone would not show which
    // message was sent.
    EXPECT_EQ(replies[0], (Message{0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x07, 0x01, 0xF7}));
    EXPECT_EQ(EditorParse(replies[0], kModelDravik).kind, DeviceMessageAction::kIgnore);
}

TEST(QSTUtilityDeviceSimulator, BadChecksumDumpIsRefusedByTheEditor) {
    QSTUtilityDeviceSimulator sim(kModelPellor);
    sim.SetBadDumpChecksum(true);
    const auto replies = Send(sim, Bytes(BuildSettingsRequest(kModelPellor)));
    ASSERT_EQ(replies.size(), 1u);
    const auto action = EditorParse(replies[0], kModelPellor);
    EXPECT_EQ(action.kind, DeviceMessageAction::kDumpBadChecksum);
    // The editor's refusal goes back to the simulator, which must note it as a checksum error.
    Send(sim, Bytes(action.reply));
    EXPECT_EQ(sim.LastEditorStatus(), QSTProtocol::kStatusChecksumError);
}

TEST(QSTUtilityDeviceSimulator, SilentAndDisappearedAnswerNothingButLog) {
    QSTUtilityDeviceSimulator sim(kModelDravik);
    const auto write = Bytes(BuildWriteControl(kModelDravik, SomeRecord(2)));
    sim.SetSilent(true);
    EXPECT_TRUE(Send(sim, Bytes(BuildIdentityRequest())).empty());
    EXPECT_TRUE(Send(sim, write).empty());
    // Silence drops the write itself, not just the reply to it.
    EXPECT_FALSE(RecordsEqual(sim.Records()[2], SomeRecord(2)));
    sim.SetSilent(false);

    sim.SetDisappeared(true);
    EXPECT_TRUE(sim.IsDisappeared());
    EXPECT_TRUE(Send(sim, Bytes(BuildSettingsRequest(kModelDravik))).empty());
    sim.SetDisappeared(false);
    EXPECT_EQ(Send(sim, Bytes(BuildSettingsRequest(kModelDravik))).size(), 1u);

    const auto log = sim.ReceivedLog();
    // Identity request, write, the settings request while disappeared and the one after it:
    // unanswered messages are logged too, in order, so the write is entry 1.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1], write);
    sim.ClearLog();
    EXPECT_TRUE(sim.ReceivedLog().empty());
}

TEST(QSTUtilityDeviceSimulator, DumpOverrideFromSyxFile) {
    QSTUtilityDeviceSimulator sim(kModelDravik);
    // Two messages in one file: the first closes with 0xF7 at index 8, the other three bytes have
    // no closing 0xF7. Each must come back as a reply of its own.
    const Message raw = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x01, 0x05, 0xF7, 0xF0, 0x7E, 0x01};
    ASSERT_EQ(sim.LoadDumpOverride(TempFile("override.syx", raw)), kTvOK);
    const auto replies = Send(sim, Bytes(BuildSettingsRequest(kModelDravik)));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], Message(raw.begin(), raw.begin() + 9));
    EXPECT_EQ(replies[1], Message(raw.begin() + 9, raw.end())); // unterminated, as in the file

    EXPECT_EQ(sim.LoadDumpOverride(testing::TempDir() + "no-such.syx"), kTvErrNotFound);
    EXPECT_EQ(sim.LoadDumpOverride(TempFile("empty.syx", {})), kTvErrBadArgument);
    EXPECT_EQ(sim.LoadDumpOverride(testing::TempDir()), kTvErrBadArgument); // a folder
    // An empty override brings the generated dump back.
    sim.SetDumpOverride({});
    EXPECT_EQ(Send(sim, Bytes(BuildSettingsRequest(kModelDravik)))[0].size(), 181u);
}

TEST(QSTUtilityDeviceSimulator, GarbageNeverCrashesOrAnswers) {
    QSTUtilityDeviceSimulator sim(kModelDravik);
    // A fixed seed makes each run send the same bytes, so a failure can be repeated. Unsigned
    // arithmetic wraps, and the byte is taken from bits 16 to 23 because the low bits of such a
    // generator repeat quickly.
    std::uint32_t seed = 7;
    for (std::size_t len = 1; len < 400; len += 3) {
        Message msg(len);
        for (auto& b : msg) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(seed >> 16);
        }
        EXPECT_TRUE(Send(sim, msg).empty());
    }
    // A null pointer must count as no message even when a length comes with it.
    EXPECT_TRUE(sim.OnMessage(nullptr, 5).empty());
    // A valid header with a write function but no body is refused, not read past its end.
    const Message stub = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x06, 0xF7};
    EXPECT_EQ(Send(sim, stub).size(), 1u);
}

// MIDI input threads feed the simulator while another thread reads and reconfigures it.
TEST(QSTUtilityDeviceSimulator, ConcurrentUse) {
    QSTUtilityDeviceSimulator sim(kModelDravik);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it; sim can be captured by
        // reference because the threads are joined before it is destroyed.
        threads.emplace_back([&sim, t] {
            const auto write = BuildWriteControl(kModelDravik, SomeRecord(std::uint8_t(t)));
            const auto request = BuildSettingsRequest(kModelDravik);
            for (int i = 0; i < 200; ++i) {
                sim.OnMessage(write.data(), write.size());
                sim.OnMessage(request.data(), request.size());
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        // Which thread's write gets refused depends on timing, so the threads do not check their
        // replies.
        sim.FailNextWrites(1);
        (void)sim.Records();
        (void)sim.ReceivedLog();
    }
    for (auto& th : threads)
        th.join();
    // 4 threads x 200 rounds x 2 messages = 1600: refused writes are logged as well, and no entry
    // may be lost between threads.
    EXPECT_EQ(sim.ReceivedLog().size(), 1600u);
}
