/*
 * These tests cover an event record that owns copies of three optional texts and a data block, and
 * the flat byte block that carries it to a receiver. The first group changes or empties the source
 * after a copy or an assignment and checks that the target keeps its own content. The second group
 * builds blocks, checks bytes at fixed offsets, and parses blocks back, including damaged ones. A
 * block does not carry the whole record, so a round trip is not expected to return everything that
 * was sent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/TvAppEvent.h"
#include "support/TvAppEventBlock.h"

namespace {

// Event types as numbers: the record carries any type; the editor's own live in app/.
constexpr std::uint32_t kTypeMenuCommand = 1;
constexpr std::uint32_t kTypeOpenFile = 4;
constexpr std::uint32_t kTypeResume = 8;

// A missing text reads as "<null>", which keeps it distinct from a text that is present but empty.
std::string Text(const TvStringEx* s) {
    return s ? std::string(s->View()) : "<null>";
}

// Reads a little-endian number: 00 00 80 BF gives 0xBF800000. The top byte is cast before its
// shift because it would otherwise be promoted to int, where a value from 0x80 up reaches the sign
// bit.
std::uint32_t U32At(const std::vector<std::uint8_t>& block, std::size_t offset) {
    return block[offset] | block[offset + 1] << 8 | block[offset + 2] << 16 |
           static_cast<std::uint32_t>(block[offset + 3]) << 24;
}

TEST(TvAppEvent, DefaultIsZeroAndConstructorCopiesGivenTexts) {
    const TvAppEvent empty;
    EXPECT_EQ(empty.GetType(), 0u);
    EXPECT_EQ(empty.GetS1(), nullptr);
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.GetDataSize(), 0u);

    TvStringEx path("/home/u/set.qst");
    TvStringEx other("second");
    const TvAppEvent event(kTypeOpenFile, 1, 2, 3, 1.5f, 2.5f, 3.5f, 4, &path, nullptr, &other);
    // The caller's string changes after the event was built, so the old path can only come from
    // the event's own copy.
    path = "changed";
    EXPECT_EQ(Text(event.GetString(0)), "/home/u/set.qst");
    // A null text leaves its slot empty; the later text does not move up into it.
    EXPECT_EQ(event.GetString(1), nullptr);
    EXPECT_EQ(Text(event.GetString(2)), "second");
    EXPECT_EQ(event.GetD(), 4);
    EXPECT_FLOAT_EQ(event.GetZ(), 3.5f);
}

TEST(TvAppEvent, CopiesAreDeep) {
    TvStringEx s("text");
    TvAppEvent source(kTypeMenuCommand, 7, 0, 0, 0, 0, 0, 0, &s);
    const std::uint8_t bytes[] = {1, 2, 3};
    source.SetData(bytes, sizeof bytes);

    const TvAppEvent copy(source);
    EXPECT_NE(copy.GetS1(), source.GetS1());
    EXPECT_NE(copy.GetData(), source.GetData());
    // Emptying the source would show through in the copy if the two shared a text or the data.
    source.SetString(0, nullptr);
    source.SetData(nullptr, 0);
    EXPECT_EQ(Text(copy.GetS1()), "text");
    ASSERT_EQ(copy.GetDataSize(), 3u);
    EXPECT_EQ(std::memcmp(copy.GetData(), bytes, 3), 0);
    EXPECT_EQ(copy.GetA(), 7);
}

TEST(TvAppEvent, AssignmentReplacesEverySlotAndTheBlock) {
    TvStringEx a("a"), b("b"), c("c");
    TvAppEvent target(9, 1, 1, 1, 1, 1, 1, 1, &a, &b, nullptr);
    // The target starts with a large block and the source with none, so a size left over from
    // before would show as 500.
    const std::vector<std::uint8_t> big(500, 0xAA);
    target.SetData(big.data(), 500);

    TvAppEvent source(kTypeResume, 5, 6, 7, 0, 0, 0, 8, nullptr, &c, &a);
    target = source;
    EXPECT_EQ(target.GetType(), static_cast<std::uint32_t>(kTypeResume));
    EXPECT_EQ(target.GetD(), 8);
    EXPECT_EQ(target.GetS1(), nullptr) << "a null source text deletes the target's";
    EXPECT_EQ(Text(target.GetString(1)), "c");
    EXPECT_EQ(Text(target.GetString(2)), "a");
    EXPECT_EQ(target.GetData(), nullptr);
    EXPECT_EQ(target.GetDataSize(), 0u) << "the size must follow the block";

    // Now the other direction: the target has no block and must gain one from the source.
    const std::uint8_t two[] = {4, 5};
    source.SetData(two, 2);
    target = source;
    ASSERT_EQ(target.GetDataSize(), 2u);
    EXPECT_EQ(target.GetData()[1], 5);

    // Source and target are the same object here, so an assignment that released the old texts and
    // data before copying them would lose both.
    target = *&target; // self-assignment keeps everything
    EXPECT_EQ(Text(target.GetString(1)), "c");
    ASSERT_EQ(target.GetDataSize(), 2u);
    EXPECT_EQ(target.GetData()[0], 4);

    TvAppEvent moved(std::move(target));
    EXPECT_EQ(Text(moved.GetString(2)), "a");
    EXPECT_EQ(moved.GetDataSize(), 2u);
}

TEST(TvAppEventBlock, LayoutOfABuiltBlock) {
    TvStringEx s1("/tmp/a.qst"), s3("three");
    TvAppEvent event(kTypeOpenFile, -2, 3, 4, 0.5f, -1.0f, 9.0f, 9, &s1, nullptr, &s3);
    const std::uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    event.SetData(ten, 10);

    const auto block = TvAppEventBlock::Build(event);
    // The sum is 24 bytes of numbers, three text fields of 1024, a 4-byte data size, the 10 data
    // bytes and 4 closing zero bytes: 24 + 3072 + 4 + 10 + 4 = 3114.
    ASSERT_EQ(block.size(), 3114u);
    EXPECT_EQ(U32At(block, 0), 4u);
    // This is -2 in two's complement; the signed number is stored with its bits unchanged.
    EXPECT_EQ(U32At(block, 4), 0xFFFFFFFEu);
    EXPECT_EQ(U32At(block, 12), 4u);
    EXPECT_EQ(U32At(block, 16), 0x3F000000u); // 0.5f
    EXPECT_EQ(U32At(block, 20), 0xBF800000u); // -1.0f
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[24])), "/tmp/a.qst");
    EXPECT_EQ(block[1048], 0) << "an absent text stays empty";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[2072])), "three");
    EXPECT_EQ(U32At(block, 3096), 10u);
    // Data starts at 3100, right after the size, so the tenth byte is at 3109 and the closing
    // zeros follow at 3110.
    EXPECT_EQ(block[3109], 9);
    EXPECT_EQ(U32At(block, 3110), 0u);
}

TEST(TvAppEventBlock, LongTextsAreCutWithoutSplittingACharacter) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t expectedBytes;
    };
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    // A 1024-byte field holds 1023 bytes and a zero. After 1022 letters the three-byte sign would
    // end at 1025, so it is dropped whole and 1022 remain; after 1020 it ends at exactly 1023 and
    // only the "y" is lost.
    const Case kCases[] = {
        {"exactly 1023", std::string(1023, 'x'), 1023},
        {"longer ascii", std::string(2000, 'x'), 1023},
        {"sequence across the limit", std::string(1022, 'x') + euro, 1022},
        {"sequence ending at the limit", std::string(1020, 'x') + euro + "y", 1023},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TvStringEx s(std::string_view(c.text));
        const auto block = TvAppEventBlock::Build(TvAppEvent(4, 0, 0, 0, 0, 0, 0, 0, &s));
        EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(&block[24])), c.expectedBytes);
    }
}

TEST(TvAppEventBlock, RoundTripKeepsWhatTheReceiverReads) {
    TvStringEx s1("/home/u/My Set.qst"), s2("\xC3\xA9t\xC3\xA9");
    TvAppEvent sent(kTypeOpenFile, 1, -2, 3, 1.25f, 2.5f, 7.0f, 8, &s1, &s2, nullptr);
    const std::uint8_t bytes[] = {1, 2, 3};
    sent.SetData(bytes, 3);
    const auto block = TvAppEventBlock::Build(sent);

    TvAppEvent got;
    ASSERT_TRUE(TvAppEventBlock::Parse(block.data(), block.size(), &got));
    EXPECT_EQ(got.GetType(), 4u);
    EXPECT_EQ(got.GetA(), 1);
    EXPECT_EQ(got.GetB(), -2);
    EXPECT_EQ(got.GetC(), 3);
    EXPECT_FLOAT_EQ(got.GetX(), 1.25f);
    EXPECT_FLOAT_EQ(got.GetY(), 2.5f);
    // The values 7 and 8 were sent, but the block has no place for them, so they come back as
    // zero.
    EXPECT_EQ(got.GetZ(), 0.0f);
    EXPECT_EQ(got.GetD(), 0);
    EXPECT_EQ(Text(got.GetString(0)), "/home/u/My Set.qst");
    EXPECT_EQ(Text(got.GetString(1)), "\xC3\xA9t\xC3\xA9");
    // The third text was sent as null. Its zero-filled field looks the same as that of an empty
    // text, so the receiver cannot tell the two apart.
    EXPECT_EQ(Text(got.GetString(2)), "") << "always present, possibly empty";
    EXPECT_EQ(got.GetDataSize(), 0u) << "the receiver ignores the data";
}

TEST(TvAppEventBlock, BadBlocksAreRefusedAndLeaveTheEventAlone) {
    TvStringEx s("x");
    const auto good = TvAppEventBlock::Build(TvAppEvent(4, 0, 0, 0, 0, 0, 0, 0, &s));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> block;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one byte short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)});
    auto lying = good;
    // Without data the block has 3104 bytes, and one claimed byte would need 3105.
    lying[3096] = 1; // claims a data byte the block does not have
    cases.push_back({"size runs past the end", lying});
    auto huge = good;
    // The claimed size is 0xFFFFFFFF. Added to 3104 in 32 bits it wraps to 3103, which would seem
    // to fit, so the check must not overflow.
    huge[3096] = huge[3097] = huge[3098] = huge[3099] = 0xFF;
    cases.push_back({"size near 4 GiB", huge});
    auto unterminated = good;
    // The whole second field is filled. The third begins with a zero at 2072, so a search that ran
    // on past its own field would find an end there and accept the block.
    std::memset(&unterminated[1048], 'A', 1024);
    cases.push_back({"text without its zero", unterminated});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TvStringEx keep("kept");
        // A recognisable type and text reveal a parse that writes part of its result before it
        // refuses the block.
        TvAppEvent event(99, 0, 0, 0, 0, 0, 0, 0, &keep);
        EXPECT_FALSE(TvAppEventBlock::Parse(c.block.data(), c.block.size(), &event));
        EXPECT_EQ(event.GetType(), 99u);
        EXPECT_EQ(Text(event.GetS1()), "kept");
    }
    TvAppEvent event;
    // The stated length is more than enough, so the null pointer alone has to cause the refusal.
    EXPECT_FALSE(TvAppEventBlock::Parse(nullptr, 5000, &event));

    auto longer = good;
    longer.resize(good.size() + 16, 0xEE);
    EXPECT_TRUE(TvAppEventBlock::Parse(longer.data(), longer.size(), &event))
        << "bytes after the block do no harm";
}

} // namespace
