#pragma once
// The per-user settings file: sections of "key=value" text lines. Nothing is cached: every read
// goes to the file and every write rewrites it at once, atomically, so a crash in the middle of
// a write leaves the previous file. One lock serialises every operation of a store.
#include <cstddef>

#include "support/TvCriticalSection.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class TvPrefStorage {
public:
    static constexpr std::size_t kMaxValueCharacters = 1023;
    // Larger files are not settings of ours: they read as empty and are never overwritten.
    static constexpr std::size_t kMaxFileBytes = 4u << 20;

    // An empty path means the application data folder, "Tavrin", then the program's file name
    // without its extension (one of at most six characters) and ".ini".
    explicit TvPrefStorage(const TvStringEx& path);
    virtual ~TvPrefStorage();
    TvPrefStorage(const TvPrefStorage&) = delete;
    TvPrefStorage& operator=(const TvPrefStorage&) = delete;

    // The editor's settings file, $XDG_CONFIG_HOME/Tavrin/QST/QST Control.ini; its folders are
    // created when missing.
    [[nodiscard]] static TvStatus GetProgramSettingsPath(TvStringEx& path);

    // False, and value = defaultValue, when the key is missing or empty or the file cannot be
    // read. A value is cut to kMaxValueCharacters characters.
    bool ReadString(const TvStringEx& section, const TvStringEx& key,
                    const TvStringEx& defaultValue, TvStringEx& value);
    // Sets the key, creating the file and its folder when missing. False when the write fails,
    // when the existing file cannot be read (it is left as it is), or when a name or value
    // cannot be stored (a line break, see TvIniDocument::Set).
    bool WriteString(const TvStringEx& section, const TvStringEx& key, const TvStringEx& value);

    const TvStringEx& GetPath() const { return m_path; }

private:
    static TvStringEx DefaultPath();

    TvStringEx m_path;
    TvCriticalSection m_lock;
};
