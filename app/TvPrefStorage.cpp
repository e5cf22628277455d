/*
 * Reads and writes single settings by loading the whole file, handing its text to a TvIniDocument
 * and, for a write, replacing the file with the changed text. ReadString and WriteString take
 * m_lock and then go through ReadFile, which also tells the user about an oversized file. The
 * helpers below them do not lock, so they rely on the caller holding it.
 */
#include "app/TvPrefStorage.h"

#include <cstdio>
#include <optional>
#include <string>

#include "app/QSTUtilityTexts.h"
#include "app/TvIniDocument.h"
#include "support/TvCriticalSectionLock.h"
#include "support/TvFileStatus.h"
#include "support/TvFileSystem.h"

namespace {

// The byte length of the first maxCharacters UTF-8 characters of text.
std::size_t CharacterPrefix(std::string_view text, std::size_t maxCharacters) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the top bits 10; any other byte starts a character.
        bool lead = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        // The count is compared before it is raised, so the cut falls just before the first
        // character too many. With a limit of 2, "aéb" stops at byte 3, after the two bytes of é.
        if (lead && characters++ == maxCharacters)
            return i;
    }
    return text.size();
}

void WriteNoticeToStandardError(const TvStringEx& text) {
    std::fprintf(stderr, "Tavrin QST Control: %s\n", text.CStr());
}

} // namespace

TvPrefStorage::TvPrefStorage(const TvStringEx& path)
    : m_path(path.View().empty() ? DefaultPath() : path), m_notice(&WriteNoticeToStandardError) {}

TvPrefStorage::~TvPrefStorage() = default;

TvStringEx TvPrefStorage::DefaultPath() {
    TvFileSystem& fs = TvFileSystem::Get();
    TvStringEx folder;
    // Without an application data folder the path stays empty.
    if (TvFailed(fs.GetSystemFolder(TvFileSystem::kApplicationDataFolder,
                                    TvFileSystem::kCurrentUser, folder)))
        return TvStringEx();
    TvStringEx base, extension;
    fs.SplitExtension(fs.GetFileName(fs.GetProgramPath()), base, extension, 6);
    return fs.JoinPath(fs.JoinPath(folder, "Tavrin"), base + ".ini");
}

TvStatus TvPrefStorage::GetProgramSettingsPath(TvStringEx& path) {
    TvFileSystem& fs = TvFileSystem::Get();
    TvStringEx folder;
    TvStatus status = fs.GetSystemFolder(TvFileSystem::kApplicationDataFolder,
                                         TvFileSystem::kCurrentUser, folder);
    if (TvFailed(status))
        return status;
    folder = fs.JoinPath(fs.JoinPath(folder, "Tavrin"), "QST");
    status = fs.CreateFolderPath(folder);
    if (TvFailed(status))
        return status;
    path = fs.JoinPath(folder, "QST Control.ini");
    return kTvOK;
}

void TvPrefStorage::NoticeOnce(bool& said, const QSTUtilityText& text) {
    if (said)
        return;
    // Set before the handler runs, and the handler runs while the calling read or write still
    // holds m_lock.
    said = true;
    if (m_notice)
        m_notice(QSTGetFormattedText(text, {m_path}));
}

TvStatus TvPrefStorage::ReadFile(std::string& bytes) {
    const TvStatus status = TvFileSystem::Get().ReadWholeFile(m_path, bytes, kMaxFileBytes);
    if (status == kTvFileErrOutOfMemory)
        NoticeOnce(m_saidTooLarge, QSTText("DIAL", "PRbg"));
    return status;
}

bool TvPrefStorage::IsWriteProtected() const {
    return TvFileSystem::Get().IsWriteProtected(m_path);
}

bool TvPrefStorage::ReadString(const TvStringEx& section, const TvStringEx& key,
                               const TvStringEx& defaultValue, TvStringEx& value) {
    TvCriticalSectionLock lock(m_lock);
    std::string bytes;
    std::optional<std::string> found;
    if (TvSucceeded(ReadFile(bytes)))
        found = TvIniDocument::Parse(bytes).Find(section.View(), key.View());
    // A key with nothing after the equals sign counts as missing, so the caller gets the default.
    if (!found || found->empty()) {
        value = defaultValue;
        return false;
    }
    value = TvStringEx(
        std::string_view(*found).substr(0, CharacterPrefix(*found, kMaxValueCharacters)));
    return true;
}

bool TvPrefStorage::WriteString(const TvStringEx& section, const TvStringEx& key,
                                const TvStringEx& value) {
    // Held from the read to the write, so that two threads setting different keys through this
    // store cannot undo each other's change.
    TvCriticalSectionLock lock(m_lock);
    TvFileSystem& fs = TvFileSystem::Get();
    std::string bytes;
    TvStatus status = ReadFile(bytes);
    if (TvSucceeded(status) && IsWriteProtected()) {
        NoticeOnce(m_saidReadOnly, QSTText("DIAL", "PRro"));
        return false;
    }
    // A missing file is the one read failure that goes on to a write. A path with no slash, or
    // with its only slash at the start, names no folder to create.
    if (status == kTvFileErrNotFound) {
        std::string path(m_path.View());
        std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0 &&
            TvFailed(fs.CreateFolderPath(TvStringEx(std::string_view(path).substr(0, slash)))))
            return false;
    } else if (TvFailed(status)) {
        // Any other failure stops here; going on would replace a file whose contents were never
        // read.
        return false;
    }
    TvIniDocument doc = TvIniDocument::Parse(bytes);
    if (!doc.Set(section.View(), key.View(), value.View()))
        return false;
    std::string text = doc.Serialize();
    return TvSucceeded(fs.WriteFileAtomically(m_path, text.data(), text.size()));
}
