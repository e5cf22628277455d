// File messages name their cause, and a bad name is told apart by what the path is.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/QSTUtilityFileMessages.h"
#include "common/TempFolder.h"
#include "support/TvFileStatus.h"

namespace {

namespace fs = std::filesystem;

// Checks the sentence that explains a failed file operation, first from the status alone and then
// from what lies at the path. The helper copies the returned text into a std::string, and its
// default path lies in a folder that should not exist, so the table of statuses meets no real
// file. The second test puts a folder, a circular link, a FIFO and a plain file into a temporary
// folder and asks for both the sentence and the status of the same paths.
std::string Cause(TvStatus status, const std::string& path = "/nonexistent/x.qst") {
    return std::string(QSTUtilityFileFailureCause(status, TvStringEx(path.c_str())).View());
}

TEST(QSTUtilityFileMessages, EachCauseHasItsSentence) {
    struct Case {
        TvStatus status;
        const char* cause;
    };
    const Case cases[] = {
        {kTvFileErrDiskFull, "The disk is full."},
        {kTvFolderErrDiskFull, "The disk is full."},
        {kTvFileErrAccessDenied, "Permission was denied."},
        {kTvFileErrWriteProtected, "The file or its disk is write-protected."},
        {kTvFileErrNotFound, "The folder does not exist."},
        {kTvFileErrTooLarge, "The file is too large."},
        {kTvFileErrIsFolder, "It is a folder, not a file."},
        {kTvFileErrWriteFault, "The disk reported an error."},
        {kTvErrGeneral, ""},
        {kTvErrBadArgument, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(Cause(c.status), c.cause);
    }
    EXPECT_EQ(std::string(QSTUtilityMessageWithCause(TvStringEx("It failed."), kTvFileErrDiskFull,
                                                     TvStringEx("x"))
                              .View()),
              "It failed. The disk is full.");
    // A status without a sentence leaves the message as it was, with no blank added at its end.
    EXPECT_EQ(std::string(QSTUtilityMessageWithCause(TvStringEx("It failed."), kTvErrGeneral,
                                                     TvStringEx("x"))
                              .View()),
              "It failed.");
}

TEST(QSTUtilityFileMessages, WhatIsThereExplainsAPathThatIsNoFile) {
    const TempFolder temp("qst-messages");
    const std::string& root = temp.Path();
    const std::string folder = root + "/folder.qst", loop = root + "/loop.qst",
                      fifo = root + "/fifo.qst", file = root + "/file.qst";
    fs::create_directory(folder);
    // The target is the link's own name, relative to the folder it lies in, so following it never
    // ends.
    fs::create_symlink("loop.qst", loop);
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would hang the test.
    mkfifo(fifo.c_str(), 0600);
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fclose(f);
    }
    EXPECT_EQ(Cause(kTvFileErrBadName, folder), "It is a folder, not a file.");
    EXPECT_EQ(Cause(kTvFileErrBadName, loop), "Its symbolic links lead round in a circle.");
    EXPECT_EQ(Cause(kTvFileErrBadName, fifo), "It is not a regular file.");
    EXPECT_EQ(Cause(kTvFileErrBadName, root + "/missing"), "");

    // Only the folder has a status of its own; the loop and the FIFO share kTvFileErrBadName and
    // differ only in their sentences. A missing path gives kTvOK just as the plain file does, so
    // kTvOK does not prove that a file is there.
    EXPECT_EQ(QSTUtilityNotAFileStatus(TvStringEx(folder.c_str())), kTvFileErrIsFolder);
    EXPECT_EQ(QSTUtilityNotAFileStatus(TvStringEx(loop.c_str())), kTvFileErrBadName);
    EXPECT_EQ(QSTUtilityNotAFileStatus(TvStringEx(fifo.c_str())), kTvFileErrBadName);
    EXPECT_EQ(QSTUtilityNotAFileStatus(TvStringEx(file.c_str())), kTvOK);
    EXPECT_EQ(QSTUtilityNotAFileStatus(TvStringEx((root + "/missing").c_str())), kTvOK);
}

} // namespace
