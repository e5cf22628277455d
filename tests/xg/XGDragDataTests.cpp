// The drag data model (groups, order, accepted type, providers), the private block between
// programs (round trip and forged blocks) and the text/uri-list of file drags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "xg/XGDragData.h"
#include "xg/XGUriList.h"

namespace {

constexpr std::uint32_t kRows = XGFourCC("ROWS");

// Follows the chain of one type from its head, so the texts come out with the last added first.
// Each is built from its size because an item's bytes need not end in a NUL: "r1" is stored with
// size 2.
std::vector<std::string> Texts(const XGDragData& data, std::uint32_t type) {
    std::vector<std::string> out;
    for (const XGDragData::Item* item = data.GetItems(type); item; item = item->next)
        out.emplace_back(reinterpret_cast<const char*>(item->data), item->size);
    return out;
}

TEST(XGDragData, GroupsAndItemsPutTheLastAddedFirst) {
    XGDragData data;
    // The two files are added around the rows on purpose. The second one joins the existing file
    // group without moving it to the front, so the rows, whose group is newer, stay first in the
    // type list.
    data.AddFile("/a.qst");
    data.AddDragItem(kRows, "r1", 2, 7);
    data.AddFile("/b.qst");
    EXPECT_EQ(data.GetTypeCount(), 2);
    const std::uint32_t* types = data.GetTypes();
    EXPECT_EQ(types[0], kRows);
    EXPECT_EQ(types[1], kXGDragTypeFile);
    // The type list ends with a 0, which lets it be walked without the count.
    EXPECT_EQ(types[2], 0u);
    EXPECT_EQ(data.CountItems(kXGDragTypeFile), 2);
    EXPECT_STREQ(XGDragData::FilePath(data.GetItems(kXGDragTypeFile)), "/b.qst");
    // A file item counts the terminating NUL in its size, here 6 + 1 = 7, unlike the row added
    // with an explicit size of 2.
    EXPECT_EQ(data.GetItems(kXGDragTypeFile)->size, std::strlen("/b.qst") + 1);
    EXPECT_EQ(data.GetItems(kRows)->userValue, 7u);
    EXPECT_FALSE(data.HasType(XGFourCC("NONE")));

    EXPECT_EQ(data.GetAcceptedItems(), nullptr) << "nothing is dropped before a widget accepts";
    data.SetAcceptedType(kRows);
    EXPECT_EQ(data.GetAcceptedItems(), data.GetItems(kRows));
    // Clearing also forgets the accepted type. The list is then asked for again below instead of
    // being read through the earlier pointer.
    data.Clear();
    EXPECT_EQ(data.GetTypeCount(), 0);
    EXPECT_EQ(data.GetTypes()[0], 0u) << "the type list is rebuilt after a change";
    EXPECT_EQ(data.GetAcceptedType(), 0u);
}

// The provider is declared outside the inner block so that it outlives the data, which calls it
// back when it is destroyed. Its two counters show when the bytes are made and when they are let
// go.
TEST(XGDragData, ProvidersRenderOnDemandAndReleaseAtClear) {
    struct Provider : XGDragData::IProvider {
        bool ProvideData(XGDragData::Item* item) override {
            ++provided;
            item->data = new std::uint8_t[3]{'x', 'y', 'z'};
            item->size = 3;
            return true;
        }
        void ReleaseData(XGDragData::Item*) override { ++released; }
        int provided = 0, released = 0;
    } provider;
    {
        XGDragData data;
        // With null data and size 0 the item is only a promise, and adding it must not call the
        // provider yet.
        data.AddDragItem(kRows, nullptr, 0, 0, &provider);
        data.AddDragItem(kRows, nullptr, 0, 0, &provider);
        EXPECT_EQ(provider.provided, 0);
        const std::vector<std::uint8_t> block = data.EncodePrivateBlock(kRows);
        EXPECT_EQ(provider.provided, 2);
        // The block holds 8 bytes for type and count, then for each item a 4-byte size and its 3
        // bytes of data: 8 + 8 + 6 = 22.
        EXPECT_EQ(block.size(), 8u + 2 * 4 + 2 * 3);
        EXPECT_TRUE(XGDragData::EnsureData(data.GetItems(kRows)));
        EXPECT_EQ(provider.provided, 2) << "rendered once";
    }
    // Nothing called Clear, so the releases come from the end of the data's life, one for each
    // item.
    EXPECT_EQ(provider.released, 2);
}

TEST(XGDragData, PrivateBlockRoundTripKeepsTypeOrderAndSizes) {
    XGDragData source;
    // An empty item is included because it must survive as a size of 0 instead of being dropped.
    // Added first, it is the last to be read.
    source.AddDragItem(kRows, "", 0, 0);
    source.AddDragItem(kRows, "second", 6, 0);
    source.AddDragItem(kRows, "first", 5, 0);
    const std::vector<std::uint8_t> block = source.EncodePrivateBlock(kRows);
    const std::vector<std::uint8_t> head(block.begin(), block.begin() + 8);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{'S', 'W', 'O', 'R', 3, 0, 0, 0}))
        << "little-endian type and count";

    XGDragData target;
    ASSERT_TRUE(target.DecodePrivateBlock(kRows, block.data(), block.size()));
    // Adding puts each item in front, so decoding by simply adding in block order would give the
    // list reversed. The target has to show the source's own order.
    EXPECT_EQ(Texts(target, kRows), (std::vector<std::string>{"first", "second", ""}));
}

TEST(XGDragData, ForgedPrivateBlocksAddNothing) {
    XGDragData source;
    source.AddDragItem(kRows, "abcd", 4, 0);
    // The valid block the others are made from is 16 bytes long: type at 0, count at 4, size at 8
    // and the four letters from 12.
    const std::vector<std::uint8_t> good = source.EncodePrivateBlock(kRows);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t expectedType;
    };
    auto with = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> b = good;
        b[at] = value;
        return b;
    };
    // Setting byte 7 makes the count 0x40000001, and four bytes for each would wrap to 4 in 32-bit
    // arithmetic, so a careless length check would pass it. Byte 8 claims 5 bytes where 4 remain,
    // byte 11 makes the size 0xFF000004, and the last case leaves 3 of 4 bytes.
    const Case cases[] = {
        {"too short", {'S', 'W', 'O'}, kRows},
        {"another type", good, XGFourCC("XXXX")},
        {"count beyond the block", with(7, 0x40), kRows},
        {"size beyond the block", with(8, 5), kRows},
        {"huge size", with(11, 0xFF), kRows},
        {"truncated data", std::vector<std::uint8_t>(good.begin(), good.end() - 1), kRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XGDragData target;
        EXPECT_FALSE(target.DecodePrivateBlock(c.expectedType, c.bytes.data(), c.bytes.size()));
        // A refused block must leave no empty group behind either.
        EXPECT_EQ(target.GetTypeCount(), 0);
    }
}

TEST(XGUriList, LocalFileUrisBecomePaths) {
    struct Case {
        const char* name;
        const char* list;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"two files, CRLF",
         "file:///home/u/a.qst\r\nfile:///home/u/b.qst\r\n",
         {"/home/u/a.qst", "/home/u/b.qst"}},
        {"escapes and UTF-8",
         "file:///tmp/My%20Set%20%C3%BC.qst\r\n",
         {"/tmp/My Set \xC3\xBC.qst"}},
        {"localhost and short form", "file://localhost/x.qst\nFILE:/y.qst", {"/x.qst", "/y.qst"}},
        {"comments and blank lines", "# from a file window\r\n\r\nfile:///a\r\n", {"/a"}},
        {"other schemes are ignored",
         "http://example.invalid/a.qst\r\nsmb://h/s\r\nfile:///k\r\n",
         {"/k"}},
        {"another host is ignored", "file://otherhost/a.qst\r\n", {}},
        {"escaped NUL is ignored", "file:///a%00b\r\n", {}},
        {"bad escapes are ignored", "file:///a%2\r\nfile:///a%zz\r\n", {}},
        {"relative or empty paths are ignored", "file:a.qst\r\nfile://\r\nfile://x\r\n", {}},
        {"fragments are ignored", "file:///a#b\r\n", {}},
        {"escaped hash is a name", "file:///a%23b\r\n", {"/a#b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XGUriList::FilePaths(c.list), c.paths);
    }
}

TEST(XGUriList, PathsRoundTripThroughUris) {
    // Each of these characters would change the meaning if written as it is: an unescaped "%a#"
    // would be a bad escape, and "#" or "?" would end the path.
    const std::vector<std::string> paths = {"/home/u/My Set.qst", "/tmp/%a#b?c\xC3\xBC", "/x"};
    const std::string list = XGUriList::FromPaths(paths);
    EXPECT_EQ(list.substr(0, list.find("\r\n")), "file:///home/u/My%20Set.qst");
    EXPECT_EQ(XGUriList::FilePaths(list), paths);
}

} // namespace
