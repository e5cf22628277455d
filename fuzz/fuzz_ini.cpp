// Any bytes as a settings file: parsing must not fail, a value set must read back, and the
// written text must parse to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/TvIniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TvIniDocument doc = TvIniDocument::Parse(text);
    (void)doc.Find("Device", "Pref_InPort");
    (void)doc.Find("patches", "RECENTPATCH_0");

    std::string serialized = doc.Serialize();
    if (TvIniDocument::Parse(serialized).Serialize() != serialized)
        std::abort();

    // The input's first bytes as a value and as names.
    std::string_view value = text.substr(0, 24);
    std::string_view name = text.substr(0, 8);
    if (TvIniDocument::IsValidValue(value)) {
        if (!doc.Set("Device", "Pref_InPort", value))
            std::abort();
        TvIniDocument again = TvIniDocument::Parse(doc.Serialize());
        auto found = again.Find("device", "pref_inport");
        if (!found || *found != value)
            std::abort();
    }
    if (TvIniDocument::IsValidSection(name) && TvIniDocument::IsValidKey(name)) {
        if (!doc.Set(name, name, "v"))
            std::abort();
        auto found = TvIniDocument::Parse(doc.Serialize()).Find(name, name);
        if (!found || *found != "v")
            std::abort();
    }
    return 0;
}
