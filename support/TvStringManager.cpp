/*
 * Turns the listed string files into one table of texts and answers lookups from it. Load parses
 * each file into a tree, orders the trees by version and walks boxes, groups and entries, decoding
 * and cutting texts before storing them under a combined group and entry code. Lookups copy a text
 * out under the same m_lock that guards the file list and the table, and placeholders are filled
 * in afterwards on that copy. The free functions reach the tables through the process-wide
 * pointer, so files should be added and loaded before a manager is made current.
 */
#include "support/TvStringManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/TvCriticalSectionLock.h"
#include "support/TvFile.h"
#include "support/TvFileSystem.h"
#include "support/TvStringBox.h"
#include "support/TvStringEntry.h"
#include "support/TvStringFactory.h"
#include "support/TvStringGroup.h"
#include "support/TvXMLParser.h"

namespace {

// Not an owning pointer. It is atomic because Get and SetCurrent use it without taking a lock.
std::atomic<TvStringManager*> g_current{nullptr};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that IsHexDigit accepts. Setting bit 0x20 folds upper case into lower case,
// so 'C' (0x43) becomes 'c' (0x63) and gives 12.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// True for an empty text as well, so callers that need digits must check the length themselves.
bool AllHexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsHexDigit);
}

bool AllDecimalDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsFourCharCode(std::string_view text) {
    // The size is in bytes, so two 2-byte characters also reach the check for high bits below and
    // are refused there. "2048" is refused here and stays a number.
    if (text.size() != 4 || AllDecimalDigits(text))
        return false;
    if (std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; }))
        return false;
    // "0X1F" is a number: the upper-case prefix is read as hexadecimal, not as a code.
    return !(text.substr(0, 2) == "0X" && AllHexDigits(text.substr(2)));
}

// Structure of UTF-8 sequences (lead byte, then the right number of continuation bytes).
bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        else
            return false;
        // Checked before the continuation bytes are read, so a sequence cut off at the end of the
        // text fails instead of reading past it.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// Hexadecimal digit pairs to bytes, unscrambled; false for text that is not pairs of digits or
// does not decode to UTF-8.
bool DecodeText(const TvStringEx& hex, TvStringEx& out) {
    const std::string_view digits = hex.View();
    if (digits.size() % 2 != 0 || !AllHexDigits(digits))
        return false;
    // The extra zero byte terminates the string that TvUnscramble measures with strlen.
    std::string bytes(digits.size() / 2 + 1, '\0');
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes[i / 2] = static_cast<char>(HexValue(digits[i]) << 4 | HexValue(digits[i + 1]));
    TvUnscramble(bytes.data());
    // Measured again up to the first zero byte, because unscrambling drops the key byte and so
    // shortens the text. out is written only after the check, so a failure leaves the caller's
    // value as it was.
    const std::string_view text(bytes.c_str());
    if (!IsValidUtf8(text))
        return false;
    out = TvStringEx(text);
    return true;
}

void CutToLimit(TvStringEx& text) {
    if (text.GetLength() > TvStringManager::kMaxTextChars)
        text = text.Left(TvStringManager::kMaxTextChars);
}

std::unique_ptr<TvStringBox> ReadBox(const TvStringEx& path, bool* oversized) {
    TvFile file(path);
    if (TvFailed(file.Open(true, 0, false, false)))
        return nullptr;
    std::uint64_t size = 0;
    if (TvFailed(file.GetSize(size)))
        return nullptr;
    *oversized = size >= TvStringManager::kMaxFileSize;
    // The size is tested before parsing, so an oversized file never costs the memory of its tree.
    // The flag lets Load tell this case from a file that is unreadable.
    if (*oversized)
        return nullptr;
    TvStringFactory factory;
    TvXMLObject* root = nullptr;
    const TvStatus status = TvXMLParser::ParseFile(&file, factory, root, false, true);
    // Takes ownership before the status is looked at, so a tree left behind by a failed parse, or
    // one with another root element, is freed on return.
    std::unique_ptr<TvXMLObject> tree(root);
    (void)file.Close();
    if (TvFailed(status) || !tree || !tree->IsA(TvStringBox::kElementName))
        return nullptr;
    return std::unique_ptr<TvStringBox>(static_cast<TvStringBox*>(tree.release()));
}

bool AddLangFile(const TvStringEx& folder, const TvStringEx& name, bool isDirectory,
                 void* context) {
    static const TvStringEx kExtension(".lang");
    const std::uint32_t length = name.GetLength();
    // Six characters mean at least one before ".lang". The test also runs before the subtraction
    // below, which would wrap around for a shorter name.
    if (!isDirectory && length >= 6 &&
        name.Mid(length - kExtension.GetLength()).CompareNoCase(kExtension) == 0) {
        auto* manager = static_cast<TvStringManager*>(context);
        (void)manager->AddFile(TvFileSystem::Get().JoinPath(folder, name));
    }
    return true;
}

} // namespace

std::uint32_t TvPackLanguage(const char* code) {
    if (!code || std::strlen(code) != 3)
        return 0;
    // Read as unsigned bytes, so a byte of 0x80 or more cannot spread its sign into the others.
    // "deu" gives 0x646575.
    const auto* b = reinterpret_cast<const unsigned char*>(code);
    return std::uint32_t{b[0]} << 16 | std::uint32_t{b[1]} << 8 | b[2];
}

std::uint32_t ParseID(const TvStringEx& text) {
    const std::string_view s = text.View();
    // Has to come before the four-character test: "0x12" has four characters and would pass as a
    // code, but here it is read as the number 18.
    if (s.substr(0, 2) == "0x" && AllHexDigits(s.substr(2)))
        return text.ParseHex();
    if (IsFourCharCode(s)) {
        // The first character lands in the highest byte, so "DIAL" gives 0x4449414C.
        const auto* b = reinterpret_cast<const unsigned char*>(s.data());
        return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 |
               b[3];
    }
    return text.ToUInt();
}

void TvUnscramble(char* bytes) {
    auto* b = reinterpret_cast<unsigned char*>(bytes);
    // This test also rules out an empty string, so n is at least 1 and b[n - 1] below exists.
    if (!b || b[0] < 0x80)
        return;
    std::size_t n = std::strlen(bytes);
    // The last byte is the key and not part of the text, so it is cut off before the rest is
    // decoded. The bytes 8D 64 C5 have key C5 and become 48 A1 in the first loop; the second turns
    // A1 into A1 ^ (48 | 80) = 69, which gives "Hi".
    const unsigned char key = b[n - 1];
    b[--n] = 0;
    for (std::size_t i = 0; i < n; ++i)
        b[i] ^= key;
    // Needs the first loop finished. It changes odd positions and reads even ones, so no result
    // feeds into a later step.
    for (std::size_t i = 1; i < n; i += 2)
        b[i] ^= b[i - 1] | 0x80;
}

TvStringEx TvSubstitutePlaceholders(const TvStringEx& text, const TvArray<TvStringEx>& arguments) {
    const std::string_view s = text.View();
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        // Working byte by byte is enough: both brackets are ASCII, and no byte of a longer UTF-8
        // sequence can equal them.
        const char c = s[i];
        const bool doubled = i + 1 < s.size() && s[i + 1] == c;
        if (c == ']') {
            if (doubled)
                out += ']';
            i += doubled ? 2 : 1; // a single "]" is dropped
            continue;
        }
        if (c != '[') {
            out += c;
            ++i;
            continue;
        }
        if (doubled) {
            out += '[';
            i += 2;
            continue;
        }
        const std::size_t close = s.find(']', i + 1);
        if (close == std::string_view::npos) {
            if (i + 1 < s.size())
                out += s.substr(i); // unclosed: the rest stays as it is
            break;                  // a "[" at the very end is dropped
        }
        // With the argument "3", "[1] of [[x]]" becomes "3 of [x]". Arguments go straight to out
        // and are not scanned again, so brackets inside them stay as they are.
        const std::uint32_t n = TvStringEx(s.substr(i + 1, close - i - 1)).ToUInt();
        if (n >= 1 && n <= arguments.GetCount())
            out += arguments.GetAt(n - 1).View();
        i = close + 1;
    }
    return TvStringEx(std::string_view(out));
}

TvStringManager::TvStringManager(const TvStringEx& language)
    : m_language(TvPackLanguage(language.CStr())) {
    if (m_language == 0)
        m_language = kTvLanguageEnglish;
}

TvStringManager::~TvStringManager() {
    TvStringManager* self = this;
    // Clears the pointer only if it still names this manager, in one atomic step, so destroying
    // another manager leaves the current one in place.
    g_current.compare_exchange_strong(self, nullptr);
}

TvStatus TvStringManager::AddFile(const TvStringEx& path) {
    TvCriticalSectionLock lock(m_lock);
    for (std::uint32_t i = 0; i < m_files.GetCount(); ++i) {
        // The first spelling of a path stays in the list, at its first position, which matters
        // because list order decides between equal versions.
        if (m_files.GetAt(i).CompareNoCase(path) == 0)
            return kTvOK;
    }
    m_files.Add(path);
    return kTvOK;
}

TvStatus TvStringManager::AddFolder(const TvStringEx& folder) {
    // Runs without holding m_lock; AddFile takes it for each file found.
    return TvFileSystem::Get().WalkFolder(folder, true, AddLangFile, this);
}

std::uint32_t TvStringManager::GetFileCount() const {
    TvCriticalSectionLock lock(m_lock);
    return m_files.GetCount();
}

TvStatus TvStringManager::Load() {
    // Held while all files are read and parsed, so lookups from other threads wait until the table
    // is complete.
    TvCriticalSectionLock lock(m_lock);
    std::vector<std::unique_ptr<TvStringBox>> boxes;
    for (std::uint32_t i = 0; i < m_files.GetCount(); ++i) {
        bool oversized = false;
        if (auto box = ReadBox(m_files.GetAt(i), &oversized))
            boxes.push_back(std::move(box));
        if (oversized)
            m_oversized.Add(m_files.GetAt(i));
    }
    m_loadedFiles += static_cast<std::uint32_t>(boxes.size());
    // Ascending versions, so a higher one is applied later and wins.
    std::stable_sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) {
        // Together with the stable sort this keeps equal versions in list order: versions 3, 1, 3
        // are applied as 1, first 3, second 3.
        return a->GetVersion() < b->GetVersion();
    });

    // "eng" texts standing in for entries without a text in the manager's language: used only
    // where no file has that language's text, whatever the versions.
    TvMap<std::uint64_t, TvStringEx> standIns;
    for (const auto& box : boxes) {
        for (std::uint32_t g = 0; g < box->GetChildCount(); ++g) {
            const TvXMLObject* child = box->GetChild(g);
            if (!child->IsA(TvStringGroup::kElementName))
                continue;
            const auto* group = static_cast<const TvStringGroup*>(child);
            for (std::uint32_t e = 0; e < group->GetChildCount(); ++e) {
                const TvXMLObject* item = group->GetChild(e);
                if (!item->IsA(TvStringEntry::kElementName))
                    continue;
                const auto* entry = static_cast<const TvStringEntry*>(item);
                const TvStringEx* own = entry->GetText(m_language);
                const bool isOwn = own && !own->IsEmpty();
                // If the manager's language is "eng" itself, this asks for the same text again, so
                // nothing is gathered in standIns.
                const TvStringEx* text = isOwn ? own : entry->GetText(kTvLanguageEnglish);
                if (!text || text->IsEmpty())
                    continue;
                TvStringEx value = *text;
                // A text that fails to decode is skipped, which leaves in place whatever an
                // earlier file stored under the same codes.
                if (entry->IsEncoded() && !DecodeText(*text, value))
                    continue;
                if (value.IsEmpty())
                    continue;
                // Done after decoding, so the limit counts characters of the readable text and not
                // its hexadecimal digits.
                CutToLimit(value);
                (isOwn ? m_texts : standIns)[Key(group->GetGroupCode(), entry->GetID())] = value;
            }
        }
    }
    for (auto* n = standIns.GetFirst(); n; n = standIns.GetNext(n)) {
        // The lookup keeps an existing text from being overwritten. It has to wait until all files
        // are applied, since the last one may still bring a text in the manager's language.
        if (!m_texts.Lookup(n->key))
            m_texts[n->key] = n->value;
    }
    return kTvOK;
}

std::uint32_t TvStringManager::GetLoadedFileCount() const {
    TvCriticalSectionLock lock(m_lock);
    return m_loadedFiles;
}

TvArray<TvStringEx> TvStringManager::GetOversizedFiles() const {
    TvCriticalSectionLock lock(m_lock);
    return m_oversized;
}

TvStringEx TvStringManager::GetString(std::uint32_t group, std::uint32_t entry,
                                      const char* defaultText) const {
    {
        TvCriticalSectionLock lock(m_lock);
        // The codes share one 64-bit key, group in the upper half: "DIAL" and "SAVe" give
        // 0x4449414C53415665. The text is copied into the result before the lock is released.
        if (const auto* n = m_texts.Lookup(Key(group, entry)); n && !n->value.IsEmpty())
            return n->value;
    }
    return TvStringEx(defaultText ? defaultText : "");
}

TvStringEx TvStringManager::GetFormattedString(std::uint32_t group, std::uint32_t entry,
                                               const TvArray<TvStringEx>& arguments,
                                               const char* defaultText) const {
    // Default texts pass through the substitution too, so a literal bracket in them must be
    // doubled.
    return TvSubstitutePlaceholders(GetString(group, entry, defaultText), arguments);
}

TvStringEx TvStringManager::GetFormattedString(std::uint32_t group, std::uint32_t entry,
                                               std::initializer_list<TvStringEx> arguments,
                                               const char* defaultText) const {
    TvArray<TvStringEx> list;
    for (const TvStringEx& a : arguments)
        list.Add(a);
    return GetFormattedString(group, entry, list, defaultText);
}

bool TvStringManager::HasString(std::uint32_t group, std::uint32_t entry) const {
    TvCriticalSectionLock lock(m_lock);
    const auto* n = m_texts.Lookup(Key(group, entry));
    return n && !n->value.IsEmpty();
}

TvStringManager& TvStringManager::Get() {
    if (TvStringManager* current = g_current.load())
        return *current;
    // Created on the first call that finds no current manager, and kept from then on.
    static TvStringManager builtIn;
    return builtIn;
}

void TvStringManager::SetCurrent(TvStringManager* manager) {
    // Stores just the pointer: the caller keeps ownership, and null brings the built-in manager
    // back.
    g_current.store(manager);
}

TvStringEx TvGetString(std::uint32_t group, std::uint32_t entry, const char* defaultText) {
    return TvStringManager::Get().GetString(group, entry, defaultText);
}

TvStringEx TvGetFormattedString(std::uint32_t group, std::uint32_t entry,
                                std::initializer_list<TvStringEx> arguments,
                                const char* defaultText) {
    return TvStringManager::Get().GetFormattedString(group, entry, arguments, defaultText);
}
