#pragma once
// The per-user settings file: sections of "key=value" text lines. Nothing is cached: every read
// goes to the file and every write rewrites it at once, atomically, so a crash in the middle of
// a write leaves the previous file. One lock serialises every operation of a store.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "support/TvCriticalSection.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

struct QSTUtilityText;

class TvPrefStorage {
public:
    static constexpr std::size_t kMaxValueCharacters = 1023;
    // Larger files are not settings of ours: they read as empty and are never overwritten.
    static constexpr std::size_t kMaxFileBytes = 4u << 20;

    // What the store tells the user, once per store and kind: a settings file that is ignored
    // for its size ('DIAL'/'PRbg'), and one that is read-only ('DIAL'/'PRro'; the user's wish:
    // it is read, never written).
    // Receives each notice's text; the default writes it to standard error.
    using NoticeHandler = std::function<void(const TvStringEx& text)>;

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
    // when the existing file cannot be read (it is left as it is), when it is read-only (no
    // write permission for anyone, or none for this process), or when a name or value cannot
    // be stored (a line break, see TvIniDocument::Set).
    bool WriteString(const TvStringEx& section, const TvStringEx& key, const TvStringEx& value);

    const TvStringEx& GetPath() const { return m_path; }

    void SetNoticeHandler(NoticeHandler handler) { m_notice = std::move(handler); }

private:
    static TvStringEx DefaultPath();
    // Reads the whole file; a file over the size limit is reported once.
    TvStatus ReadFile(std::string& bytes);
    bool IsWriteProtected() const;
    void NoticeOnce(bool& said, const QSTUtilityText& text);

    TvStringEx m_path;
    TvCriticalSection m_lock;
    NoticeHandler m_notice;
    bool m_saidTooLarge = false;
    bool m_saidReadOnly = false;
};
