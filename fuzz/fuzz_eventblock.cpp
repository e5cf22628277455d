// Event transfer blocks come from another process: checking and reading one must never overrun,
// a block the hand-over listener takes must read, and what was read must survive being sent on
// again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/TvAppEventBlock.h"
#include "support/TvHandOverSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool taken = TvHandOver::CheckBlock(data, size) == kTvOK;
    TvAppEvent event;
    if (!TvAppEventBlock::Parse(data, size, &event)) {
        if (taken)
            std::abort();
        return 0;
    }
    const auto again = TvAppEventBlock::Build(event);
    TvAppEvent copy;
    if (!TvAppEventBlock::Parse(again.data(), again.size(), &copy))
        std::abort();
    for (int slot = 0; slot < TvAppEvent::kStringSlots; ++slot) {
        const TvStringEx* a = event.GetString(slot);
        const TvStringEx* b = copy.GetString(slot);
        if (a == nullptr || b == nullptr || a->GetByteLength() > 1023 ||
            b->GetByteLength() > a->GetByteLength())
            std::abort();
    }
    if (copy.GetType() != event.GetType() || copy.GetA() != event.GetA())
        std::abort();
    return 0;
}
