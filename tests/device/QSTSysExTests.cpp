/*
 * Pins down the bytes of the messages exchanged with the controllers and the rules by which
 * incoming ones are accepted. MakeRecord, Records and Dump build input, and Parse hands it to
 * ParseDeviceMessage together with the model that belongs to the identity. The resulting action
 * carries a kind, a reply and the records, which StoreDumpRecords then puts into settings. The
 * family's messages are framed by F0 00 01 0C 11, model and function in front and F7 behind, with
 * any checksum just before the F7. Later tests feed the parsers random and shortened bytes.
 */
#include "device/QSTSysEx.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace {

template <class C> Bytes ToBytes(const C& c) {
    return Bytes(c.begin(), c.end());
}

// The remainders keep the selector in 0 to 4 and the channel in 0 to 15. Seed 9, for example,
// gives selector 4, channel 9 and data 09 7F 09 00; the step keeps its default.
ControlRecord MakeRecord(std::uint8_t control, std::uint8_t seed) {
    ControlRecord r;
    r.control = control;
    r.type = kMsgMidiCC;
    r.switchMode = kModeToggle;
    r.selector = seed % 5;
    r.channel = seed % 16;
    r.data = {seed, 0x7F, seed, 0};
    return r;
}

// A dump with valid checksum of the given records; header bytes 0A 0C.
Bytes Dump(std::uint8_t model, const std::vector<ControlRecord>& records) {
    // The length is 11 bytes plus 10 for each record: 7 records give 81 bytes, 17 give 181 and 101
    // give 1021.
    return BuildSettingsDump(model, {0x0A, 0x0C}, records);
}

std::vector<ControlRecord> Records(std::size_t count) {
    std::vector<ControlRecord> list;
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(MakeRecord(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 1)));
    return list;
}

DeviceMessageAction Parse(const Bytes& msg, std::uint32_t identity) {
    return ParseDeviceMessage(msg.data(), msg.size(), identity,
                              static_cast<std::uint8_t>(ModelFromIdentity(identity)));
}

} // namespace

TEST(QSTSysEx, WriteOneControlExample) {
    // These bytes are in stored order; the message moves selector and channel in front of type.
    // Its checksum covers the bytes from 0x00 0x0C to the last data byte: they add up to 0xA4, and
    // the low seven bits are 0x24.
    const std::uint8_t bytes[10] = {0x05, 0x01, 0x00, 0x02, 0x00, 0x03, 0x07, 0x7F, 0x07, 0x00};
    const Bytes expected = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x06, 0x00, 0x0C, 0x05, 0x00,
                            0x03, 0x01, 0x02, 0x00, 0x07, 0x7F, 0x07, 0x00, 0x24, 0xF7};
    EXPECT_EQ(ToBytes(BuildWriteControl(kModelDravik, RecordFromBytes(bytes))), expected);
}

TEST(QSTSysEx, FixedMessages) {
    EXPECT_EQ(ToBytes(BuildSettingsRequest(kModelPellor)),
              (Bytes{0xF0, 0x00, 0x01, 0x0C, 0x11, 0x01, 0x00, 0xF7}));
    EXPECT_EQ(ToBytes(BuildStatusMessage(kModelDravik, QSTProtocol::kStatusChecksumError)),
              (Bytes{0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x07, 0x01, 0xF7}));
    EXPECT_EQ(ToBytes(BuildIdentityRequest()), (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
    // Family and member each go out low byte first, so 0x0011 is sent as 11 00 and member 2 as 02
    // 00; the four version bytes follow unchanged.
    EXPECT_EQ(ToBytes(BuildIdentityReply(0x00, 2, {0x00, 0x01, 0x00, 0x00})),
              (Bytes{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x01, 0x0C, 0x11, 0x00, 0x02, 0x00, 0x00,
                     0x01, 0x00, 0x00, 0xF7}));
}

TEST(QSTSysEx, ChecksumKeepsLowSevenBitsOfTheByteSum) {
    const std::uint8_t bytes[] = {0x7F, 0x7F, 0x7F, 0x05}; // 0x182 -> 0x82 -> 0x02
    EXPECT_EQ(QSTChecksum(bytes, 4), 0x02);
    EXPECT_EQ(QSTChecksum(bytes, 0), 0x00);
}

TEST(QSTSysEx, WriteAllCarriesSeventeenRecordsInWireOrder) {
    ControllerSettings s;
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i) {
        s[i] = MakeRecord(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3));
        s[i].step = static_cast<std::uint8_t>(i % 4);
    }
    for (auto model : {kModelPellor, kModelDravik}) {
        const auto msg = BuildWriteAllControls(model, s);
        EXPECT_EQ(msg[5], model);
        EXPECT_EQ(msg[7], 0x0A);
        EXPECT_EQ(msg[8], 0x0C);
        // Nine bytes precede the 170 record bytes, which puts the checksum at 179. It covers 172
        // bytes: the two tag bytes at 7 and 8 and all the records.
        EXPECT_EQ(msg[179], QSTChecksum(msg.data() + 7, 172));
        EXPECT_EQ(msg[180], 0xF7);
        for (std::size_t i = 0; i < kControllerSettingsCount; ++i) {
            const std::uint8_t* w = msg.data() + 9 + 10 * i;
            const ControlRecord& r = s[i];
            EXPECT_EQ(Bytes(w, w + 10),
                      (Bytes{r.control, r.selector, r.channel, r.type, r.switchMode, r.step,
                             r.data[0], r.data[1], r.data[2], r.data[3]}));
        }
        const auto parsed = ParseWriteMessage(msg.data(), msg.size());
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(parsed->all);
        EXPECT_TRUE(parsed->checksumOk);
        ASSERT_EQ(parsed->records.size(), kControllerSettingsCount);
        for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
            EXPECT_TRUE(RecordsEqual(parsed->records[i], s[i])) << i;
    }
}

TEST(QSTSysEx, ParseWriteMessageRejectsMalformedWrites) {
    const auto good = BuildWriteControl(kModelDravik, MakeRecord(3, 9));
    auto parsed = ParseWriteMessage(good.data(), good.size());
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->all);
    ASSERT_EQ(parsed->records.size(), 1u);
    EXPECT_TRUE(RecordsEqual(parsed->records[0], MakeRecord(3, 9)));

    Bytes badSum = ToBytes(good);
    // Byte 19 is the checksum. The frame stays intact, so the message is still parsed and only
    // checksumOk turns false; a caller has to look at that flag before using the records.
    badSum[19] ^= 1;
    parsed = ParseWriteMessage(badSum.data(), badSum.size());
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->checksumOk);

    Bytes wrongTag = ToBytes(good);
    wrongTag[7] = 0x0A; // a write-all tag on a 21-byte message
    EXPECT_FALSE(ParseWriteMessage(wrongTag.data(), wrongTag.size()));
    EXPECT_FALSE(ParseWriteMessage(good.data(), good.size() - 1));
    EXPECT_FALSE(ParseWriteMessage(nullptr, 21));
}

TEST(QSTSysEx, DeviceMessageLengthRules) {
    struct Case {
        const char* name;
        Bytes msg;
        std::uint32_t identity;
        DeviceMessageAction::Kind kind;
    };
    Bytes pellor80 = Dump(kModelPellor, Records(7));
    pellor80.erase(pellor80.begin() + 20);         // one byte short of a Pellor dump
    Bytes huge = Dump(kModelDravik, Records(101)); // 1021 bytes
    Bytes at1024 = huge;
    // Three bytes bring the length from 1021 to 1024, and the checksum is then worked out again
    // over everything from byte 7 up to its own place, so only the length rule is under test.
    at1024.insert(at1024.begin() + 9, {0, 0, 0});
    at1024[at1024.size() - 2] = QSTChecksum(at1024.data() + 7, at1024.size() - 9);
    Bytes at1025 = at1024;
    // A zero byte leaves the sum unchanged, so the checksum still holds and the length alone
    // causes the refusal.
    at1025.insert(at1025.begin() + 9, 0);
    // The shortest accepted length follows the connected device, not the model byte in the
    // message: 81 bytes for a Pellor, 181 for a Dravik, and the Dravik's when no identity is
    // known.
    const Case kCases[] = {
        {"pellor 81-byte dump", Dump(kModelPellor, Records(7)), kIdentityPellor,
         DeviceMessageAction::kDumpAccepted},
        {"pellor 80 bytes ignored", pellor80, kIdentityPellor, DeviceMessageAction::kIgnore},
        {"pellor dump to a dravik connection", Dump(kModelPellor, Records(7)), kIdentityDravik,
         DeviceMessageAction::kIgnore},
        {"no device means the dravik minimum", Dump(kModelPellor, Records(7)), kNoDeviceIdentity,
         DeviceMessageAction::kIgnore},
        {"dravik dump", Dump(kModelDravik, Records(17)), kIdentityDravik,
         DeviceMessageAction::kDumpAccepted},
        {"dravik 9-byte status ignored", ToBytes(BuildStatusMessage(kModelDravik, 1)),
         kIdentityDravik, DeviceMessageAction::kIgnore},
        {"1024 bytes accepted", at1024, kIdentityDravik, DeviceMessageAction::kDumpAccepted},
        {"1025 bytes ignored", at1025, kIdentityDravik, DeviceMessageAction::kIgnore},
    };
    ASSERT_EQ(at1024.size(), 1024u);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.msg, c.identity).kind, c.kind);
    }
}

TEST(QSTSysEx, PellorDumpIsAcceptedAndItsRecordsStored) {
    const auto records = Records(7);
    const Bytes dump = Dump(kModelPellor, records);
    ASSERT_EQ(dump.size(), 81u);
    const auto action = Parse(dump, kIdentityPellor);
    ASSERT_EQ(action.kind, DeviceMessageAction::kDumpAccepted);
    EXPECT_EQ(ToBytes(action.reply), (Bytes{0xF0, 0x00, 0x01, 0x0C, 0x11, 0x01, 0x07, 0x00, 0xF7}));
    ASSERT_EQ(action.records.size(), 7u);

    ControllerSettings s;
    ClearSettings(s);
    EXPECT_EQ(StoreDumpRecords(s, action.records), 7u);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_TRUE(RecordsEqual(s[i], records[i])) << i;
    EXPECT_EQ(StoreDumpRecords(s, action.records), 0u); // stored only when different
}

TEST(QSTSysEx, DumpChecksumOffByOneIsRefusedAndStoresNothing) {
    Bytes dump = Dump(kModelDravik, Records(17));
    // Adding 1 and masking keeps the value within seven bits and always changes it, even from
    // 0x7F, which becomes 0x00.
    dump[dump.size() - 2] = (dump[dump.size() - 2] + 1) & 0x7F;
    const auto action = Parse(dump, kIdentityDravik);
    EXPECT_EQ(action.kind, DeviceMessageAction::kDumpBadChecksum);
    // A bad checksum is answered too, with error code 01, while the records are withheld so that
    // nothing can be stored from them.
    EXPECT_EQ(ToBytes(action.reply), (Bytes{0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x07, 0x01, 0xF7}));
    EXPECT_TRUE(action.records.empty());
}

TEST(QSTSysEx, DumpRecordForControl17IsSkippedAndLaterOnesStored) {
    auto records = Records(17);
    // This takes the place of the record for control 3, so slot 3 gets nothing and must keep its
    // cleared state: 16 of 17 are stored.
    records[3].control = 17;
    const auto action = Parse(Dump(kModelDravik, records), kIdentityDravik);
    ASSERT_EQ(action.kind, DeviceMessageAction::kDumpAccepted);
    ControllerSettings s;
    ClearSettings(s);
    EXPECT_EQ(StoreDumpRecords(s, action.records), 16u);
    EXPECT_TRUE(RecordsEqual(s[3], ControllerSettings{}[3]));
    for (std::size_t i = 4; i < 17; ++i)
        EXPECT_TRUE(RecordsEqual(s[i], records[i])) << i;
}

TEST(QSTSysEx, DumpReadsOnlyCompleteRecordsBeforeTheChecksum) {
    // 9 + 17 * 10 + 5 stray bytes + checksum + F7: the partial record is not read.
    Bytes dump = Dump(kModelDravik, Records(17));
    // Inserting two places before the end leaves the checksum and F7 last. The checksum must then
    // be renewed, because it covers the stray bytes as well.
    dump.insert(dump.end() - 2, {1, 2, 3, 4, 5});
    dump[dump.size() - 2] = QSTChecksum(dump.data() + 7, dump.size() - 9);
    const auto action = Parse(dump, kIdentityDravik);
    ASSERT_EQ(action.kind, DeviceMessageAction::kDumpAccepted);
    EXPECT_EQ(action.records.size(), 17u);
}

TEST(QSTSysEx, ControllerStatusAndOtherFunctions) {
    // 181 is the shortest length accepted for a Dravik. Byte 6 tells the kind of message and a
    // nonzero byte 7 means that the controller reports a write error; the rest can stay zero for
    // this check.
    Bytes status(181, 0);
    status[0] = 0xF0;
    status[6] = QSTProtocol::kFnStatus;
    status[7] = 0x03;
    auto action = Parse(status, kIdentityDravik);
    EXPECT_EQ(action.kind, DeviceMessageAction::kControllerStatus);
    EXPECT_TRUE(action.writeError);
    status[7] = 0x00;
    EXPECT_FALSE(Parse(status, kIdentityDravik).writeError);
    status[6] = QSTProtocol::kFnWrite;
    EXPECT_EQ(Parse(status, kIdentityDravik).kind, DeviceMessageAction::kIgnore);
    EXPECT_EQ(ParseDeviceMessage(nullptr, 181, kIdentityDravik, 2).kind,
              DeviceMessageAction::kIgnore);
}

TEST(QSTSysEx, IdentityMessages) {
    const auto reply = BuildIdentityReply(0x10, 1, {'a', '1', '2', '3'});
    const auto parsed = ParseIdentityReply(reply.data(), reply.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->deviceNumber, 0x10);
    EXPECT_EQ(parsed->family, 0x0011);
    EXPECT_EQ(parsed->member, 1);
    // The family goes into the upper half and the member into the lower: 0x0011 and 1 make
    // 0x00110001.
    EXPECT_EQ(parsed->Identity(), kIdentityPellor);
    EXPECT_EQ(parsed->version, (std::array<std::uint8_t, 4>{'a', '1', '2', '3'}));

    Bytes otherMaker = ToBytes(reply);
    otherMaker[7] = 0x0D;
    EXPECT_FALSE(ParseIdentityReply(otherMaker.data(), otherMaker.size()));
    EXPECT_FALSE(ParseIdentityReply(reply.data(), reply.size() - 1));

    const auto request = BuildIdentityRequest(0x05);
    EXPECT_EQ(ParseIdentityRequest(request.data(), request.size()), 0x05);
    const auto reqBytes = ToBytes(request);
    EXPECT_FALSE(ParseIdentityRequest(reply.data(), reply.size()));
    EXPECT_FALSE(ParseIdentityRequest(reqBytes.data(), 5));
}

TEST(QSTSysEx, IsQSTMessageChecksHeaderAndModel) {
    Bytes msg = ToBytes(BuildSettingsRequest(kModelDravik));
    EXPECT_TRUE(IsQSTMessage(msg.data(), msg.size()));
    msg[5] = 3;
    EXPECT_FALSE(IsQSTMessage(msg.data(), msg.size()));
    // The model is made valid again first, so the changed byte 4 is the only reason for the next
    // refusal.
    msg[5] = 1;
    msg[4] = 0x12;
    EXPECT_FALSE(IsQSTMessage(msg.data(), msg.size()));
    EXPECT_FALSE(IsQSTMessage(msg.data(), 6));
}

// Garbage of every length, bare and behind a valid family header, never reads out of bounds
// (run under ASan), and each parser accepts only what its rules allow.
TEST(QSTSysEx, ParsersSurviveArbitraryBytes) {
    const Bytes header = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x01};
    // A fixed start value gives the same garbage on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    std::size_t dumps = 0, statuses = 0;
    for (std::size_t len = 0; len < 1100; len += 7) {
        for (bool framed : {false, true}) {
            SCOPED_TRACE(std::to_string(len) + (framed ? " framed" : " bare"));
            Bytes msg(len);
            for (auto& b : msg) {
                seed = seed * 1103515245u + 12345u;
                b = static_cast<std::uint8_t>(seed >> 16);
            }
            // A random byte would seldom be 1 or 7, the two functions that are handled, so the
            // length picks a value from 0 to 7 instead.
            if (len > 6)
                msg[6] = static_cast<std::uint8_t>(len % 8);
            if (framed && len > header.size()) {
                std::copy(header.begin(), header.end(), msg.begin());
                msg.back() = 0xF7;
            }
            const std::uint8_t* p = msg.empty() ? nullptr : msg.data();

            const DeviceMessageAction action = ParseDeviceMessage(p, len, kIdentityPellor, 1);
            const bool inLengthRule = len >= 81 && len <= 1024;
            using Kind = DeviceMessageAction::Kind;
            // Below 81 bytes the first condition already settles the matter, so byte 6 is not read
            // from a message too short to have one.
            if (!inLengthRule || (msg[6] != 0x01 && msg[6] != 0x07)) {
                EXPECT_EQ(action.kind, Kind::kIgnore);
            } else if (msg[6] == 0x07) {
                ++statuses;
                EXPECT_EQ(action.kind, Kind::kControllerStatus);
                EXPECT_EQ(action.writeError, msg[7] != 0);
            } else {
                ++dumps;
                const bool sumOk = QSTChecksum(p + 7, len - 9) == msg[len - 2];
                EXPECT_EQ(action.kind, sumOk ? Kind::kDumpAccepted : Kind::kDumpBadChecksum);
                EXPECT_EQ(action.reply[7], sumOk ? 0x00 : 0x01);
                // Nine bytes in front and two behind are not record bytes, and a partial record is
                // dropped: 84 bytes give 73 / 10 = 7 records.
                EXPECT_EQ(action.records.size(), sumOk ? (len - 11) / 10 : 0u);
                // Records in a dump come in stored order, as RecordFromBytes reads them, unlike
                // those in write messages, where selector and channel precede type.
                for (std::size_t i = 0; i < action.records.size(); ++i)
                    EXPECT_TRUE(RecordsEqual(action.records[i], RecordFromBytes(p + 9 + 10 * i)));
            }

            // Random bytes never form a write or an identity message.
            EXPECT_FALSE(ParseWriteMessage(p, len));
            EXPECT_FALSE(ParseIdentityReply(p, len));
            EXPECT_FALSE(ParseIdentityRequest(p, len));
        }
    }
    // The framed garbage really reached both branches of the handler.
    EXPECT_GT(dumps, 0u);
    EXPECT_GT(statuses, 0u);
}

// Every shortened form of a valid message is refused by its parser.
TEST(QSTSysEx, ParsersRefuseEveryTruncation) {
    const auto one = ToBytes(BuildWriteControl(kModelDravik, MakeRecord(3, 9)));
    ControllerSettings s;
    ClearSettings(s);
    const auto all = ToBytes(BuildWriteAllControls(kModelDravik, s));
    const auto reply = ToBytes(BuildIdentityReply(0, 2, {0, 1, 0, 0}));
    const auto request = ToBytes(BuildIdentityRequest());
    const Bytes dump = Dump(kModelDravik, Records(17));
    for (const Bytes* m : {&one, &all, &reply, &request, &dump}) {
        for (std::size_t len = 0; len < m->size(); ++len) {
            SCOPED_TRACE(std::to_string(m->size()) + " cut to " + std::to_string(len));
            const std::uint8_t* p = len ? m->data() : nullptr;
            EXPECT_FALSE(ParseWriteMessage(p, len));
            EXPECT_FALSE(ParseIdentityReply(p, len));
            EXPECT_FALSE(ParseIdentityRequest(p, len));
            // None of the five messages is longer than 181 bytes, the Dravik minimum, so each cut
            // falls below it, even those that lose just one byte.
            EXPECT_EQ(ParseDeviceMessage(p, len, kIdentityDravik, 2).kind,
                      DeviceMessageAction::kIgnore);
        }
    }
}
