// Any bytes as a patch file: the load either fails with one message and changes nothing, or
// stores exactly what a reader of the layout finds; a loaded patch saves and reloads unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/IQSTUtilityDocumentView.h"
#include "app/QSTUtilityPatchDocument.h"
#include "device/QSTSysEx.h"
#include "fuzz_scratch.h"

namespace {

class CountingView : public IQSTUtilityDocumentView {
public:
    void ShowDocumentMessage(const QSTUtilityDocumentMessage&) override { ++messages; }
    void RefreshRow(const ControlRecord&) override { ++rows; }
    void ShowTitle(const TvStringEx&) override { ++titles; }
    int messages = 0, rows = 0, titles = 0;
};

ControllerSettings StartSettings() {
    ControllerSettings s;
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i) {
        std::uint8_t bytes[kControlRecordSize];
        for (std::size_t b = 0; b < kControlRecordSize; ++b)
            bytes[b] = static_cast<std::uint8_t>((i * 31 + b * 7 + 1) & 0x7F);
        bytes[0] = static_cast<std::uint8_t>(i);
        s[i] = RecordFromBytes(bytes);
    }
    return s;
}

// What the layout says a load leaves: the 17 records at offset 48, each stored when its control
// number is below 17; nothing unless the whole 218 bytes are there.
ControllerSettings Expected(const std::uint8_t* data) {
    ControllerSettings s = StartSettings();
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        StoreRecord(s, RecordFromBytes(data + QSTPatch::kRecordsOffset + i * kControlRecordSize));
    return s;
}

// The save's own rename-over logic without flushing to disk, which would cost most of each run.
TvStatus WriteWithoutSync(const TvStringEx& path, const void* bytes, std::size_t size) {
    std::FILE* f = std::fopen(path.CStr(), "wb");
    if (f == nullptr)
        return kTvErrAccessDenied;
    const bool ok = std::fwrite(bytes, 1, size, f) == size;
    return std::fclose(f) == 0 && ok ? kTvOK : kTvErrGeneral;
}

std::string TempPath(const char* tag) {
    return FuzzScratchPath("fuzz_loadpatch") + "-" + tag + ".qst";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string input = TempPath("in");
    static const std::string saved = TempPath("out");
    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    ControllerSettingsModel settings;
    settings.Assign(StartSettings());
    QSTUtilityPatchDocument document(settings);
    CountingView view;
    document.SetView(&view);
    document.SetPath("before.qst");
    document.SetModified(true);
    document.SetWriteFunction(&WriteWithoutSync);

    const bool whole = size >= QSTPatch::kSize && data[0] == 'Q' && data[1] == 'S' &&
                       data[2] == 'T' && data[3] == 'P';
    const bool loads = whole && UnsendableControls(Expected(data)).empty();
    const TvStatus status = document.LoadPatch(TvStringEx(input.c_str()));
    if (TvSucceeded(status) != loads)
        std::abort();
    if (!loads) {
        if (view.messages != 1 || view.rows != 0 || view.titles != 0 ||
            document.GetRecentPatches().GetCount() != 0 ||
            !SettingsEqual(settings.Snapshot(), StartSettings()) || !document.IsModified() ||
            !(document.GetPath() == "before.qst"))
            std::abort();
        return 0;
    }
    if (view.messages != 0 || view.rows != 17 || document.IsModified() ||
        !SettingsEqual(settings.Snapshot(), Expected(data)))
        std::abort();

    const ControllerSettings loaded = settings.Snapshot();
    std::remove(saved.c_str());
    document.SetPath(TvStringEx(saved.c_str()));
    if (TvFailed(document.SavePatch()))
        std::abort();
    settings.Clear();
    if (TvFailed(document.LoadPatch(TvStringEx(saved.c_str()))) ||
        !SettingsEqual(settings.Snapshot(), loaded))
        std::abort();
    return 0;
}
