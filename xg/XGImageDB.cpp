#include "xg/XGImageDB.h"

#include <utility>
#include <vector>

#include "xg/XGImage.h"
#include "xg/XGImageBundle.h"
#include "xg/XGImageDecoder.h"

namespace {

XGImageDB* g_instance = nullptr;

constexpr const char* kBundleExtension = ".imb";
constexpr const char* kHiDPISuffix = "@2x";

// Reads the sharper picture from the HiDPI bundle; it keeps its own copy of the place, so an
// image outlives the database that made it. A picture decoded ahead is handed over instead.
class BundleHiDPISource : public XGImageHiDPISource {
public:
    BundleHiDPISource(XGImageDB::BundlePlace place, XGImage* decoded)
        : m_place(std::move(place)), m_decoded(decoded) {}
    ~BundleHiDPISource() override {
        if (m_decoded)
            m_decoded->Release();
    }
    XGImage* Load() override {
        return m_decoded ? std::exchange(m_decoded, nullptr) : XGImageDB::Decode(m_place);
    }

private:
    XGImageDB::BundlePlace m_place;
    XGImage* m_decoded;
};

std::map<std::uint32_t, XGImage*> DecodeBundle(const std::string& path) {
    std::map<std::uint32_t, XGImage*> pictures;
    std::vector<XGImageBundle::Entry> entries;
    if (TvFailed(XGImageBundle::ReadIndex(path, entries)))
        return pictures;
    const auto shared = std::make_shared<const std::string>(path);
    for (const XGImageBundle::Entry& e : entries) {
        XGImage*& slot = pictures[e.id];
        if (slot)
            slot->Release(); // a later entry of the same id wins, as in Load
        slot = XGImageDB::Decode({shared, e.dataOffset, e.dataSize, e.frameRows, e.frameColumns});
    }
    return pictures;
}

XGImageDB::BundlePlace PlaceOf(const XGImageDB::BundleImage& entry) {
    return {entry.path, entry.dataOffset, entry.dataSize, entry.frameRows, entry.frameColumns};
}

} // namespace

XGImageDB::~XGImageDB() {
    for (const auto& ahead : m_ahead) {
        if (!ahead->collected)
            ahead->taken = ahead->pictures.get();
        for (auto& [id, image] : ahead->taken)
            if (image)
                image->Release();
    }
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

std::string XGImageDB::HiDPIBundlePath(const std::string& bundlePath) {
    const std::string extension = kBundleExtension;
    const std::size_t slash = bundlePath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (bundlePath.size() >= nameStart + extension.size() &&
        bundlePath.compare(bundlePath.size() - extension.size(), extension.size(), extension) == 0)
        return bundlePath.substr(0, bundlePath.size() - extension.size()) + kHiDPISuffix +
               extension;
    return bundlePath + kHiDPISuffix;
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
        slot = {path, e.dataOffset, e.dataSize, e.frameRows, e.frameColumns, nullptr, {}};
    }
    AttachHiDPIBundle(HiDPIBundlePath(bundlePath), path);
    return kTvOK;
}

void XGImageDB::AttachHiDPIBundle(const std::string& hiDPIPath,
                                  const std::shared_ptr<const std::string>& loadedPath) {
    // Without a HiDPI bundle, or with a damaged one, HiDPI buffers magnify the small pictures.
    std::vector<XGImageBundle::Entry> entries;
    if (TvFailed(XGImageBundle::ReadIndex(hiDPIPath, entries)) || entries.empty())
        return;
    auto path = std::make_shared<const std::string>(hiDPIPath);
    for (const XGImageBundle::Entry& e : entries) {
        auto* node = m_images.Lookup(e.id);
        if (node && node->value.path == loadedPath)
            node->value.hiDPI = {path, e.dataOffset, e.dataSize, e.frameRows, e.frameColumns};
    }
}

bool XGImageDB::HasHiDPIImage(std::uint32_t id) const {
    const auto* node = m_images.Lookup(id);
    return node && node->value.hiDPI.path;
}

XGImage* XGImageDB::GetImage(std::uint32_t id) {
    auto* node = m_images.Lookup(id);
    if (!node)
        return nullptr;
    BundleImage& entry = node->value;
    if (!entry.image) {
        entry.image = TakeDecodedAhead(*entry.path, id);
        if (!entry.image)
            entry.image = Decode(PlaceOf(entry));
        if (entry.image && entry.hiDPI.path)
            entry.image->SetHiDPISource(std::make_unique<BundleHiDPISource>(
                entry.hiDPI, TakeDecodedAhead(*entry.hiDPI.path, id)));
    }
    return entry.image;
}

void XGImageDB::DecodeAhead(const std::string& bundlePath, bool hiDPI) {
    auto ahead = std::make_unique<DecodedAhead>();
    ahead->path = hiDPI ? HiDPIBundlePath(bundlePath) : bundlePath;
    ahead->pictures = std::async(std::launch::async, DecodeBundle, ahead->path).share();
    m_ahead.push_back(std::move(ahead));
}

XGImage* XGImageDB::TakeDecodedAhead(const std::string& path, std::uint32_t id) {
    for (const auto& ahead : m_ahead) {
        if (ahead->path != path)
            continue;
        if (!ahead->collected) {
            ahead->taken = ahead->pictures.get();
            ahead->collected = true;
        }
        const auto found = ahead->taken.find(id);
        if (found == ahead->taken.end())
            return nullptr;
        return std::exchange(found->second, nullptr);
    }
    return nullptr;
}

XGImage* XGImageDB::Decode(const BundlePlace& place) {
    std::vector<std::uint8_t> encoded;
    if (TvFailed(XGImageBundle::ReadData(*place.path, place.dataOffset, place.dataSize, encoded)))
        return nullptr;
    XGDecodedImage decoded;
    if (TvFailed(XGImageDecoder::Decode(encoded.data(), encoded.size(), decoded)))
        return nullptr;
    return XGImage::CreateImageFromPixels(std::move(decoded.pixels), decoded.width, decoded.height,
                                          decoded.hasTransparency, place.frameRows,
                                          place.frameColumns);
}
