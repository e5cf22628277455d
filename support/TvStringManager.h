#pragma once
// The localized texts of one language, loaded from the string files (*.lang) of the resource
// folder and looked up by a group code and an entry code, usually four-character codes such as
// TvFourCC("DIAL") and TvFourCC("SAVe"). Every lookup names its built-in text, which answers
// whenever the tables have none, so a manager without files (or the process-wide one before the
// program sets its own) already serves the whole program.
//
//   TvGetString(TvFourCC("DIAL"), TvFourCC("SAVe"), "There was an error saving the patch file.")
//
// Loading needs the XML back end installed (TvXMLParserExpat::Install).
#include <cstdint>
#include <initializer_list>

#include "support/TvArray.h"
#include "support/TvCriticalSection.h"
#include "support/TvMap.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

// A three-letter language code packed as (first << 16) | (second << 8) | third, bytes as they
// are; any other length gives 0.
std::uint32_t TvPackLanguage(const char* code);
constexpr std::uint32_t kTvLanguageEnglish = 0x656E67; // "eng"

// The code of an "ID" attribute: "0x" and hexadecimal digits; else four one-byte characters that
// are not all decimal digits (but not "0X" and hexadecimal digits) as a four-character code;
// else the number the text starts with (decimal, or hexadecimal after "0x"/"0X"), 0 for none.
std::uint32_t ParseID(const TvStringEx& text);

// The unscrambling step of encoded texts, in place on a zero-terminated byte string that starts
// with a byte of 0x80 or more (others are plain and left alone).
void TvUnscramble(char* bytes);

// Placeholder substitution: "[n]" becomes argument n (1-based; any other number nothing), "[["
// and "]]" stand for one bracket, any other "]" is dropped, and a "[" without a closing "]"
// keeps the rest of the text as it is.
TvStringEx TvSubstitutePlaceholders(const TvStringEx& text, const TvArray<TvStringEx>& arguments);

class TvStringManager {
public:
    // Longer texts are cut to this many characters (whole characters), far beyond what any
    // dialog of the program shows.
    static constexpr std::uint32_t kMaxTextChars = 2048;
    // String files of this size or more are skipped: ours are a few dozen kilobytes, and every
    // megabyte of XML costs start-up a tenth of a second and the program tens of megabytes.
    static constexpr std::uint64_t kMaxFileSize = std::uint64_t{4} << 20;

    // A language text that is not three bytes long selects "eng".
    explicit TvStringManager(const TvStringEx& language = TvStringEx("eng"));
    virtual ~TvStringManager();
    TvStringManager(const TvStringManager&) = delete;
    TvStringManager& operator=(const TvStringManager&) = delete;

    std::uint32_t GetLanguage() const { return m_language; }

    // Adds path to the files to load unless an equal path (ignoring case) is listed. Returns 0.
    TvStatus AddFile(const TvStringEx& path);
    // Adds every file below folder, sub-folders included, whose name has at least six
    // characters and ends in ".lang" in any case. A missing folder adds nothing.
    TvStatus AddFolder(const TvStringEx& folder);
    std::uint32_t GetFileCount() const;

    // Reads every listed file into the text table. A file that cannot be read or parsed, or that
    // is not a string file, is skipped and the others still load. Files with a higher "Version"
    // replace the texts of lower ones (equal versions: the later file in the list); a text in
    // the manager's language always beats an "eng" text that stands in for a missing one.
    TvStatus Load();
    // String files that Load read successfully.
    std::uint32_t GetLoadedFileCount() const;
    // Files that Load skipped for their size (kMaxFileSize or more), in list order.
    TvArray<TvStringEx> GetOversizedFiles() const;

    // The stored text, or defaultText (empty for null) when there is none or it is empty.
    TvStringEx GetString(std::uint32_t group, std::uint32_t entry,
                         const char* defaultText = nullptr) const;
    // GetString, then TvSubstitutePlaceholders.
    TvStringEx GetFormattedString(std::uint32_t group, std::uint32_t entry,
                                  const TvArray<TvStringEx>& arguments,
                                  const char* defaultText = nullptr) const;
    TvStringEx GetFormattedString(std::uint32_t group, std::uint32_t entry,
                                  std::initializer_list<TvStringEx> arguments,
                                  const char* defaultText = nullptr) const;
    // True when the tables hold a non-empty text for the codes.
    bool HasString(std::uint32_t group, std::uint32_t entry) const;

    // The process-wide manager: the one set with SetCurrent, else a built-in manager without
    // files whose lookups answer their default texts. The program sets its own once the string
    // files are loaded and clears it (or destroys the manager, which clears it) at shutdown.
    static TvStringManager& Get();
    static void SetCurrent(TvStringManager* manager);

private:
    static std::uint64_t Key(std::uint32_t group, std::uint32_t entry) {
        return (std::uint64_t{group} << 32) | entry;
    }

    mutable TvCriticalSection m_lock;
    std::uint32_t m_language;
    TvArray<TvStringEx> m_files;
    TvMap<std::uint64_t, TvStringEx> m_texts;
    std::uint32_t m_loadedFiles = 0;
    TvArray<TvStringEx> m_oversized;
};

// Lookups through the process-wide manager.
TvStringEx TvGetString(std::uint32_t group, std::uint32_t entry, const char* defaultText);
TvStringEx TvGetFormattedString(std::uint32_t group, std::uint32_t entry,
                                std::initializer_list<TvStringEx> arguments,
                                const char* defaultText);
