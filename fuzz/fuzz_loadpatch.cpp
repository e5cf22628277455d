// Any bytes as a patch file: the load either fails with a message and changes nothing, or
// stores exactly what a reader of the layout finds; a loaded patch saves and reloads unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "app/IQSTUtilityPatchView.h"
#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityPatchFile.h"
#include "fuzz_scratch.h"

namespace {

class CountingView : public IQSTUtilityPatchView {
public:
    void ShowPatchError(std::uint32_t, std::uint32_t, const char*) override { ++errors; }
    void RefreshRow(const ControlRecord&) override { ++rows; }
    void UpdateTitle(bool) override { ++titles; }
    void AddRecentPatch(const TvStringEx&) override { ++recent; }
    int errors = 0, rows = 0, titles = 0, recent = 0;
};

ControllerSettings StartSettings() {
    ControllerSettings s;
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i) {
        std::uint8_t bytes[kControlRecordSize];
        for (std::size_t b = 0; b < kControlRecordSize; ++b)
            bytes[b] = static_cast<std::uint8_t>(i * 31 + b * 7 + 1);
        bytes[0] = static_cast<std::uint8_t>(i);
        s[i] = RecordFromBytes(bytes);
    }
    return s;
}

// What the layout says a load leaves: 17 reads of up to 10 bytes from offset 48 into one
// zeroed buffer, each stored when its control number is below 17.
ControllerSettings Expected(const std::uint8_t* data, std::size_t size) {
    ControllerSettings s = StartSettings();
    std::uint8_t buffer[kControlRecordSize] = {};
    std::size_t pos = QSTUtilityPatchFile::kRecordsOffset;
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i) {
        for (std::size_t b = 0; b < kControlRecordSize && pos < size; ++b)
            buffer[b] = data[pos++];
        StoreRecord(s, RecordFromBytes(buffer));
    }
    return s;
}

bool Same(const ControllerSettings& a, const ControllerSettings& b) {
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        if (!RecordsEqual(a[i], b[i]))
            return false;
    return true;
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

    static QSTUtilityAppShell shell; // one is enough, and its event ring is costly to make
    shell.Settings().Assign(StartSettings());
    shell.SetCurrentPatchPath("before.qst");
    shell.SetModified(true);
    CountingView view;
    QSTUtilityPatchFile patch(shell, view, nullptr);
    patch.SetWriteFunction(&WriteWithoutSync);

    const bool magic =
        size >= 4 && data[0] == 'Q' && data[1] == 'S' && data[2] == 'T' && data[3] == 'P';
    const TvStatus status = patch.LoadPatch(TvStringEx(input.c_str()));
    if (TvSucceeded(status) != magic)
        std::abort();
    if (!magic) {
        if (view.errors != 1 || view.rows != 0 || view.titles != 0 || view.recent != 0 ||
            !Same(shell.Settings().Snapshot(), StartSettings()) || !shell.IsModified() ||
            !(shell.GetCurrentPatchPath() == "before.qst"))
            std::abort();
        return 0;
    }
    if (view.errors != 0 || view.rows != 17 || shell.IsModified() ||
        !Same(shell.Settings().Snapshot(), Expected(data, size)))
        std::abort();

    const ControllerSettings loaded = shell.Settings().Snapshot();
    std::remove(saved.c_str());
    shell.SetCurrentPatchPath(TvStringEx(saved.c_str()));
    if (TvFailed(patch.SavePatch()))
        std::abort();
    shell.Settings().Clear();
    if (TvFailed(patch.LoadPatch(TvStringEx(saved.c_str()))) ||
        !Same(shell.Settings().Snapshot(), loaded))
        std::abort();
    return 0;
}
