// The open-file event a second start hands over: every path arrives whole and byte for byte,
// blocks of older copies still read, and an older copy given a path it cannot read finds no
// file of that name instead of opening another one.
#include "app/QSTUtilityHandOver.h"

#include <gtest/gtest.h>

#include <string>

#include "app/QSTUtilityAppEvents.h"
#include "support/TvAppEventBlock.h"
#include "support/TvHandOverSocket.h"
#include "support/TvUtf8.h"

namespace {

using QSTUtilityHandOver::Request;

std::string Folders(std::size_t bytes) {
    std::string path;
    while (path.size() + 200 < bytes)
        path += "/" + std::string(199, 'd');
    return path + "/" + std::string(bytes - path.size() - 1, 'f');
}

TEST(QSTUtilityHandOver, EveryPathArrivesWholeAndByteForByte) {
    struct Case {
        const char* name;
        std::string path;
        bool plainText; // the text field holds the path as it is (what older copies read)
    };
    const Case cases[] = {
        {"UTF-8", "/home/u/Caf\xC3\xA9 set.qst", true},
        {"1023 bytes", Folders(1023), true},
        {"1024 bytes", Folders(1024), false},
        {"the longest path the system opens", Folders(QSTUtilityHandOver::kMaxPathBytes), false},
        {"Latin-1", "/home/u/caf\xE9.qst", false},
        {"a long one that is no UTF-8 either", Folders(1500) + "\xFF", false},
        {"escapes of its own", "/home/u/100% %41.qst", true},
        {"named like a URI", "/file:x.qst", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TvAppEvent event = QSTUtilityHandOver::OpenFileEvent(c.path);
        const std::vector<std::uint8_t> block = TvAppEventBlock::Build(event);
        EXPECT_EQ(TvHandOver::CheckBlock(block.data(), block.size()), kTvOK)
            << "the socket takes it";
        EXPECT_EQ(event.GetS1()->View() == c.path, c.plainText);
        std::string path;
        ASSERT_EQ(QSTUtilityHandOver::Read(block.data(), block.size(), &path), Request::kOpenFile);
        EXPECT_EQ(path, c.path);
    }
}

// What a copy that reads only the text field makes of the blocks: the path itself, or a
// "file:" text that names no file (it then says the file does not exist).
TEST(QSTUtilityHandOver, AnOlderCopyNeverReadsAnotherPath) {
    for (const std::string& path : {Folders(1500), std::string("/home/u/caf\xE9.qst")}) {
        const TvAppEvent event = QSTUtilityHandOver::OpenFileEvent(path);
        const std::string_view text = event.GetS1()->View();
        EXPECT_EQ(text.substr(0, 8), "file:///");
        EXPECT_LE(text.size(), 1023u);
        EXPECT_TRUE(Utf8IsValid(text.data(), text.size()));
        // Cut between escapes, never inside one.
        const std::size_t percent = text.rfind('%');
        EXPECT_TRUE(percent == std::string_view::npos || percent + 3 <= text.size());
    }
}

TEST(QSTUtilityHandOver, OnlyTheOpenFileEventAndTheEmptyOneAreTaken) {
    const TvStringEx path("/home/u/x.qst");
    const TvStringEx relative("x.qst");
    const TvStringEx badUri("file:///home/u/%00.qst");
    const TvStringEx otherHost("file://host/home/u/x.qst");
    TvAppEvent nulInData(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &path);
    nulInData.SetData("/a\0b", 4);
    struct Case {
        const char* name;
        TvAppEvent event;
        Request request;
    };
    const Case cases[] = {
        {"an older copy's open-file event",
         TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &path), Request::kOpenFile},
        {"the empty event", TvAppEvent(), Request::kRaise},
        {"a menu command", TvAppEvent(kQSTAppEventMenuCommand, 2, 0, 0, 0, 0, 0, 0, &path),
         Request::kRefused},
        {"controller removed", TvAppEvent(kQSTAppEventDeviceRemoved), Request::kRefused},
        {"resume", TvAppEvent(kQSTAppEventResume), Request::kRefused},
        {"no path", TvAppEvent(kQSTAppEventOpenFile), Request::kRefused},
        {"a relative path", TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &relative),
         Request::kRefused},
        {"an escaped NUL", TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &badUri),
         Request::kRefused},
        {"a file of another machine",
         TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &otherHost), Request::kRefused},
        {"a NUL in the data block", nulInData, Request::kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> block = TvAppEventBlock::Build(c.event);
        std::string read = "untouched";
        EXPECT_EQ(QSTUtilityHandOver::Read(block.data(), block.size(), &read), c.request);
        EXPECT_EQ(read, c.request == Request::kOpenFile ? "/home/u/x.qst" : "untouched");
    }
    const std::vector<std::uint8_t> block = TvAppEventBlock::Build(TvAppEvent());
    EXPECT_EQ(QSTUtilityHandOver::Read(block.data(), 100, nullptr), Request::kRefused)
        << "a short block";
}

} // namespace
