// Files dropped on the editor view, through the port's drop tracker and the test port's root:
// only the drag's first file counts and only a file that starts with the patch magic is taken;
// the drop posts the open-file event with that path and loads nothing itself.
#include "EditorFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app/QSTUtilityAppEvents.h"
#include "app/support/RecordingCommands.h"
#include "common/TempFolder.h"
#include "xg/XGDragData.h"
#include "xg/XGDropTracker.h"

namespace {

class DropTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        shell.SetCommands(&commands);
        MakeView();
    }
    // commands is a member here and is destroyed before the base fixture's members, so the shell
    // must not be left with a pointer to it.
    void TearDown() override {
        EditorTest::TearDown();
        shell.SetCommands(nullptr);
    }

    std::string File(const std::string& name, const std::string& bytes) {
        const std::string path = folder + "/" + name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A drag of paths entering the window, first path first, as the GTK port adds them.
    void Enter(const std::vector<std::string>& paths) {
        tracker.Enter();
        // Adds the paths from last to first: for {first, second} it adds second and then first,
        // and the test below expects first to be the file that counts.
        for (auto p = paths.rbegin(); p != paths.rend(); ++p)
            tracker.GetReceived().AddFile(p->c_str());
    }
    std::uint8_t OverAndDrop(const std::vector<std::string>& paths) {
        Enter(paths);
        tracker.Over(Inside(), 0, kXGDropEffectCopy | kXGDropEffectMove);
        const std::uint8_t effect = tracker.Drop(Inside(), 0);
        // The drop only posts an event. Draining the queue here lets commands.opened be read right
        // after the call.
        shell.DrainEvents();
        return effect;
    }
    XGPoint Inside() const { return Centre(view->GetPicture()); }

    RecordingCommands commands;
    XGDropTracker tracker{port.GetRootWidget()};
    const TempFolder temp{"qst-drop"};
    // Declared after temp, since members are initialised in order of declaration and this one
    // reads temp's path.
    const std::string folder = temp.Path();
};

// 218 bytes in all, the magic and then zeros. The zeros come from the count constructor, because a
// string made from a plain literal would end at its first zero.
const std::string kPatchBytes = std::string("QSTP") + std::string(214, '\0');

TEST_F(DropTest, OnlyAFileStartingWithThePatchMagicIsTaken) {
    struct Case {
        const char* name;
        std::string path;
        std::uint8_t effect;
    };
    const std::string patch = File("set.qst", kPatchBytes);
    // Some refused files come close to the magic: QST followed by a space differs in the fourth
    // byte, PTSQ has the same letters in another order, and QST alone is one byte short.
    const Case cases[] = {
        {"patch", patch, kXGDropEffectCopy},
        {"patch by magic, any name", File("set.bin", kPatchBytes), kXGDropEffectCopy},
        {"text file", File("notes.txt", "QST patch notes\n"), kXGDropEffectNone},
        {"patch name, other bytes", File("fake.qst", "PTSQ and more"), kXGDropEffectNone},
        {"shorter than the magic", File("short.qst", "QST"), kXGDropEffectNone},
        {"empty file", File("empty.qst", ""), kXGDropEffectNone},
        {"missing file", folder + "/gone.qst", kXGDropEffectNone},
        {"folder", folder, kXGDropEffectNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commands.opened.clear();
        Enter({c.path});
        EXPECT_EQ(tracker.Over(Inside(), 0, 3), c.effect) << "the drag shows what a drop does";
        EXPECT_EQ(tracker.Drop(Inside(), 0), c.effect);
        shell.DrainEvents();
        const std::vector<std::string> expected =
            c.effect ? std::vector<std::string>{c.path} : std::vector<std::string>{};
        EXPECT_EQ(commands.opened, expected);
    }
}

TEST_F(DropTest, OnlyTheFirstFileOfTheDragCounts) {
    const std::string first = File("first.qst", kPatchBytes);
    const std::string second = File("second.qst", kPatchBytes);
    const std::string text = File("notes.txt", "text");
    EXPECT_EQ(OverAndDrop({first, second}), kXGDropEffectCopy);
    EXPECT_EQ(commands.opened, (std::vector<std::string>{first}));

    commands.opened.clear();
    EXPECT_EQ(OverAndDrop({text, first}), kXGDropEffectNone) << "a patch after a text file";
    EXPECT_TRUE(commands.opened.empty());
}

TEST_F(DropTest, TheDropLoadsNothingUntilTheEventIsHandled) {
    const std::string patch = File("set.qst", kPatchBytes);
    Enter({patch});
    tracker.Over(Inside(), 0, 3);
    ASSERT_EQ(tracker.Drop(Inside(), 0), kXGDropEffectCopy);
    // Checked before the queue is drained: the drop has already answered copy, but the path is so
    // far just in the waiting event.
    EXPECT_TRUE(commands.opened.empty());
    ASSERT_EQ(shell.GetWaitingEventCount(), 1u);
    shell.DrainEvents();
    EXPECT_EQ(commands.opened, (std::vector<std::string>{patch}));
}

TEST_F(DropTest, ADropIsTakenOnlyAsTheCopyTheDragShowed) {
    const std::string patch = File("set.qst", kPatchBytes);
    XGDragData data;
    data.AddFile(patch.c_str());
    // Calls the view without the tracker. The drag allows 3, copy and move together, and the view
    // picks 2, the copy; OnDrop then takes 2 and refuses 1, the move.
    EXPECT_EQ(view->OnDragOver(true, {5, 5}, 0, &data, 0, 3), 2);
    EXPECT_EQ(data.GetAcceptedType(), kXGDragTypeFile);
    EXPECT_FALSE(view->OnDrop({5, 5}, 0, &data, 1)) << "a move is not what the view offered";
    EXPECT_TRUE(view->OnDrop({5, 5}, 0, &data, 2));
    EXPECT_FALSE(view->OnDrop({5, 5}, 0, nullptr, 2));
    XGDragData noFiles;
    // An item of another type is no file, so the view offers no effect and the accepted type stays
    // 0.
    noFiles.AddDragItem(XGFourCC("ROWS"), "x", 1, 0);
    EXPECT_EQ(view->OnDragOver(true, {5, 5}, 0, &noFiles, 0, 3), 0);
    EXPECT_EQ(noFiles.GetAcceptedType(), 0u);
}

} // namespace
