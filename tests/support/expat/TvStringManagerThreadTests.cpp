// qst:tsan
// Lookups from other threads (the splash thread draws its version line) while the user-interface
// thread loads the string files and makes the manager current.
#include "support/TvStringManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/TempFolder.h"
#include "common/WaitUntil.h"
#include "support/TvFourCC.h"
#include "support/expat/TvXMLParserExpat.h"

namespace fs = std::filesystem;

TEST(TvStringManagerThreads, LookupsDuringLoadSeeOneTextOrTheOther) {
    TvXMLParserExpat::Install();
    const TempFolder temp("qst-threads");
    const fs::path file = temp / "strings.lang";
    std::ofstream(file) << "<TvStringBox Version='1.00'><TvStringGroup ID='DIAL'>"
                           "<TvStringEntry ID='SAVe' eng='loaded'/></TvStringGroup></TvStringBox>";
    TvStringManager manager;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> loaded{0};
    std::vector<std::thread> readers;
    // Three readers run through the whole change: before the file is loaded, while Load fills the
    // manager and after SetCurrent. They hold the locals by reference, so they must be joined
    // before this function returns.
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string a(
                    TvGetString(TvFourCC("DIAL"), TvFourCC("SAVe"), "built in").View());
                const std::string b(
                    manager.GetString(TvFourCC("DIAL"), TvFourCC("SAVe"), "built in").View());
                if ((a != "built in" && a != "loaded") || (b != "built in" && b != "loaded"))
                    ++bad;
                // Counts the hits of the free function alone. It finds the loaded text through the
                // current manager, so a hit shows that SetCurrent has reached this reader; the
                // lookup on manager itself can succeed before that.
                loaded += a == "loaded";
            }
        });
    }
    EXPECT_EQ(manager.AddFile(TvStringEx(file.c_str())), kTvOK);
    EXPECT_EQ(manager.Load(), kTvOK);
    TvStringManager::SetCurrent(&manager);
    // EXPECT rather than ASSERT: an early return here would destroy joinable threads, which ends
    // the process.
    EXPECT_TRUE(WaitUntil([&] { return loaded.load() >= 100; })) << "the readers see the change";
    stop = true;
    for (auto& t : readers)
        t.join();
    // Comes after the joins and before manager is destroyed, so no lookup can reach a dead current
    // manager.
    TvStringManager::SetCurrent(nullptr);
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(std::string(manager.GetString(TvFourCC("DIAL"), TvFourCC("SAVe")).View()), "loaded");
}
