// Feeds arbitrary bytes to the image bundle reader and every image decoder: as a bundle (index
// and each entry's picture) and as a lone picture file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "xg/XGImage.h"
#include "xg/XGImageBundle.h"
#include "xg/XGImageDB.h"
#include "xg/XGImageDecoder.h"

namespace {

std::string BundlePath() {
    static const std::string path = FuzzScratchPath("fuzz_imagebundle") + ".imb";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    XGDecodedImage decoded;
    (void)XGImageDecoder::Decode(data, size, decoded);

    const std::string path = BundlePath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    XGImageDB db;
    std::vector<XGImageBundle::Entry> entries;
    if (TvSucceeded(db.Load(path)) && TvSucceeded(XGImageBundle::ReadIndex(path, entries))) {
        for (const XGImageBundle::Entry& entry : entries) {
            if (XGImage* image = db.GetImage(entry.id))
                (void)image->GetFrameCount();
        }
    }
    std::remove(path.c_str());
    return 0;
}
