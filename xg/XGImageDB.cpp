#include "xg/XGImageDB.h"

#include <vector>

#include "xg/XGImage.h"
#include "xg/XGImageBundle.h"
#include "xg/XGImageDecoder.h"

namespace {

XGImageDB* g_instance = nullptr;

} // namespace

XGImageDB::~XGImageDB() {
    for (auto* node = m_images.GetFirst(); node; node = m_images.GetNext(node)) {
        if (node->value.image)
            node->value.image->Release();
    }
}

XGImageDB& XGImageDB::Get() {
    if (!g_instance)
        g_instance = new XGImageDB;
    return *g_instance;
}

void XGImageDB::ReleaseInstance() {
    delete g_instance;
    g_instance = nullptr;
}

TvStatus XGImageDB::Load(const std::string& bundlePath) {
    std::vector<XGImageBundle::Entry> entries;
    const TvStatus status = XGImageBundle::ReadIndex(bundlePath, entries);
    if (TvFailed(status) || entries.empty())
        return status;
    auto path = std::make_shared<const std::string>(bundlePath);
    for (const XGImageBundle::Entry& e : entries) {
        BundleImage& slot = m_images[e.id];
        if (slot.image)
            slot.image->Release();
        slot = {path, e.dataOffset, e.dataSize, e.frameRows, e.frameColumns, nullptr};
    }
    return kTvOK;
}

XGImage* XGImageDB::GetImage(std::uint32_t id) {
    auto* node = m_images.Lookup(id);
    if (!node)
        return nullptr;
    BundleImage& entry = node->value;
    if (!entry.image)
        entry.image = Decode(entry);
    return entry.image;
}

XGImage* XGImageDB::Decode(const BundleImage& entry) {
    std::vector<std::uint8_t> encoded;
    if (TvFailed(XGImageBundle::ReadData(*entry.path, entry.dataOffset, entry.dataSize, encoded)))
        return nullptr;
    XGDecodedImage decoded;
    if (TvFailed(XGImageDecoder::Decode(encoded.data(), encoded.size(), decoded)))
        return nullptr;
    return XGImage::CreateImageFromPixels(std::move(decoded.pixels), decoded.width, decoded.height,
                                          decoded.hasTransparency, entry.frameRows,
                                          entry.frameColumns);
}
