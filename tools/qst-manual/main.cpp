// qst-manual: builds the user manual's PDF from its source text.
//   qst-manual [--images=DIR]... [--strings=FILE.lang] SOURCE.md OUTPUT.pdf
// Pictures named in the source are looked up in the --images folders in order. With --strings,
// every text the manual quotes must be one of the English string file's: else no PDF, and each
// quote the program does not show is named.
#include <glib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/qst-manual/ManualQuotes.h"
#include "tools/qst-manual/ManualSource.h"
#include "tools/qst-manual/ManualWriter.h"

namespace {

// Reads in binary mode so the bytes arrive unchanged. Only a failed open returns false: an empty
// file gives an empty text and true.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    text = contents.str();
    return true;
}

// Goes through every quote before it returns, so one run names all the mismatches, each as
// "source:line:".
bool QuotesAreTheProgramsTexts(const ManualDocument& document, const std::string& source,
                               const std::string& stringFile) {
    std::string file, error;
    ManualProgramTexts program;
    // The order matters: when ReadFile fails, Read is skipped and error stays empty, which selects
    // "cannot be read" below.
    if (!ReadFile(stringFile, file) || !program.Read(file, error)) {
        std::fprintf(stderr, "qst-manual: %s: %s\n", stringFile.c_str(),
                     error.empty() ? "cannot be read" : error.c_str());
        return false;
    }
    bool all = true;
    for (const ManualQuote& quote : ManualQuotedTexts(document)) {
        if (program.Shows(quote.text))
            continue;
        std::fprintf(stderr, "%s:%d: \"%s\" is no text the program shows (%s)\n", source.c_str(),
                     quote.line, quote.text.c_str(), stringFile.c_str());
        all = false;
    }
    return all;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> images;
    std::vector<std::string> files;
    std::string strings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // 9 and 10 are the lengths of the two prefixes; substr shortens itself on a shorter
        // argument. Whatever matches neither prefix counts as a file, so "--image=x A.md B.pdf"
        // gives three files and ends in the usage text.
        if (arg.substr(0, 9) == "--images=")
            images.emplace_back(arg.substr(9));
        else if (arg.substr(0, 10) == "--strings=")
            strings = arg.substr(10);
        else
            files.emplace_back(arg);
    }
    // Exit status 2 means a wrong command line; the failures further down return 1.
    if (files.size() != 2) {
        std::fputs("usage: qst-manual [--images=DIR]... [--strings=FILE.lang] SOURCE.md "
                   "OUTPUT.pdf\n",
                   stderr);
        return 2;
    }
    std::ifstream in(files[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qst-manual: cannot read %s\n", files[0].c_str());
        return 1;
    }
    std::ostringstream source;
    source << in.rdbuf();
    const std::string text = source.str();
    // The length is passed explicitly, so a NUL byte inside the text fails the check too, instead
    // of ending it early.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        std::fprintf(stderr, "qst-manual: %s is not UTF-8 text\n", files[0].c_str());
        return 1;
    }
    // Must outlive the writer, which keeps a reference to it and no copy.
    ManualDocument document;
    std::string error;
    if (!ParseManual(text, document, error)) {
        std::fprintf(stderr, "%s: %s\n", files[0].c_str(), error.c_str());
        return 1;
    }
    // Runs before the writer exists, so a wrong quote leaves an earlier PDF at the output path
    // untouched.
    if (!strings.empty() && !QuotesAreTheProgramsTexts(document, files[0], strings))
        return 1;
    ManualWriter writer(document, images);
    if (!writer.Write(files[1], error)) {
        std::fprintf(stderr, "%s: %s\n", files[0].c_str(), error.c_str());
        // Leaves no partial PDF behind; an older file at that path goes too.
        std::remove(files[1].c_str());
        return 1;
    }
    return 0;
}
