/*
 * Maps picture ids to places in bundle files and decodes a picture when it is asked for. Load
 * reads only indexes, filling a slot per id and adding its place in the HiDPI bundle; GetImage
 * then decodes into the slot, choosing by the scale whether the small or the sharper picture comes
 * first. DecodeAhead decodes a batch on background threads, and GetImage's helpers look there
 * before reading the file. The database owns one reference to the image in a slot, and images
 * carry their own copy of the place.
 */
#include "xg/XGImageDB.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "xg/XGDecodedImage.h"
#include "xg/XGImage.h"
#include "xg/XGImageDecoder.h"

namespace {

XGImageDB* g_instance = nullptr;

constexpr const char* kBundleExtension = ".imb";
constexpr const char* kHiDPISuffix = "@2x";
// Pictures decoded ahead share this many threads.
constexpr unsigned kMaxDecodeThreads = 4;

// Decodes a picture from its bundle (straight pixels) whenever its image needs them again; it
// holds the open file, so an image outlives the database that made it.
class BundleSource : public XGImagePixelSource {
public:
    explicit BundleSource(XGImageDB::BundlePlace place) : m_place(std::move(place)) {}
    TvStatus Decode(XGDecodedImage& out) override {
        std::vector<std::uint8_t> encoded;
        if (!m_place.file)
            return kTvErrNotFound;
        const TvStatus read = m_place.file->ReadData(m_place.dataOffset, m_place.dataSize, encoded);
        if (TvFailed(read))
            return read;
        return XGImageDecoder::Decode(encoded.data(), encoded.size(), out);
    }

private:
    XGImageDB::BundlePlace m_place;
};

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
        // The reference passes to the caller and the member is cleared, so the destructor does not
        // release it again.
        return m_decoded ? std::exchange(m_decoded, nullptr) : XGImageDB::Decode(m_place);
    }

private:
    XGImageDB::BundlePlace m_place;
    XGImage* m_decoded;
};

// The wanted entries of the bundle at path (all when wanted is empty), decoded by a few threads.
std::map<std::uint32_t, XGImage*> DecodeBundle(const std::string& path,
                                               const std::vector<std::uint32_t>& wanted) {
    // DecodeAhead runs this on a background thread; it touches no database member. A bundle that
    // cannot be read gives an empty map; a picture that cannot be decoded stays in it as null.
    std::map<std::uint32_t, XGImage*> pictures;
    std::shared_ptr<XGImageBundle::File> file;
    std::vector<XGImageBundle::Entry> entries;
    if (TvFailed(XGImageBundle::File::Open(path, file)) || TvFailed(file->ReadIndex(entries)))
        return pictures;
    // A later entry of the same id wins, as in Load.
    std::map<std::uint32_t, XGImageBundle::Entry> last;
    for (const XGImageBundle::Entry& e : entries) {
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), e.id) != wanted.end())
            last[e.id] = e;
    }
    std::vector<XGImageBundle::Entry> jobs;
    for (const auto& [id, e] : last)
        jobs.push_back(e);
    // Sized before the threads start: each job writes only its own slot, so no lock is needed.
    std::vector<XGImage*> decoded(jobs.size(), nullptr);
    const auto shared = std::make_shared<const std::string>(path);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            const XGImageBundle::Entry& e = jobs[i];
            decoded[i] = XGImageDB::Decode(
                {shared, file, e.dataOffset, e.dataSize, e.frameRows, e.frameColumns});
        }
    };
    // hardware_concurrency may answer 0, which counts as 1. On 8 cores with 3 jobs the cap gives
    // 4, and the loop starts 2 helpers, as this thread works too.
    const unsigned threads = std::min<unsigned>(
        kMaxDecodeThreads, std::max<unsigned>(1, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads && t < jobs.size(); ++t)
        helpers.emplace_back(work);
    work();
    // The helpers use the locals above by reference, so they must end before the results are read
    // or the function returns.
    for (std::thread& helper : helpers)
        helper.join();
    for (std::size_t i = 0; i < jobs.size(); ++i)
        pictures[jobs[i].id] = decoded[i];
    return pictures;
}

XGImageDB::BundlePlace PlaceOf(const XGImageDB::BundleImage& entry) {
    return {entry.path,     entry.file,      entry.dataOffset,
            entry.dataSize, entry.frameRows, entry.frameColumns};
}

} // namespace

XGImageDB::~XGImageDB() {
    for (const auto& ahead : m_ahead) {
        // Waits for a batch still being decoded. Pictures already handed out are null in taken, so
        // only unclaimed ones are released.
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
    std::shared_ptr<XGImageBundle::File> file;
    std::vector<XGImageBundle::Entry> entries;
    TvStatus status = XGImageBundle::File::Open(bundlePath, file);
    if (TvSucceeded(status))
        status = file->ReadIndex(entries);
    if (TvFailed(status) || entries.empty())
        return status;
    // Made anew by each Load: the pointer itself, not the text, marks the slots this call filled.
    auto path = std::make_shared<const std::string>(bundlePath);
    for (const XGImageBundle::Entry& e : entries) {
        BundleImage& slot = m_images[e.id];
        // An id loaded before, or twice in this index, is replaced: the old image loses the
        // database's reference, and the emptied slot is decoded again on the next GetImage.
        if (slot.image)
            slot.image->Release();
        slot = {path, file, e.dataOffset, e.dataSize, e.frameRows, e.frameColumns, nullptr, {}};
    }
    AttachHiDPIBundle(HiDPIBundlePath(bundlePath), path);
    return kTvOK;
}

void XGImageDB::AttachHiDPIBundle(const std::string& hiDPIPath,
                                  const std::shared_ptr<const std::string>& loadedPath) {
    // Without a HiDPI bundle, or with a damaged one, HiDPI buffers magnify the small pictures.
    std::shared_ptr<XGImageBundle::File> file;
    std::vector<XGImageBundle::Entry> entries;
    if (TvFailed(XGImageBundle::File::Open(hiDPIPath, file)) ||
        TvFailed(file->ReadIndex(entries)) || entries.empty())
        return;
    auto path = std::make_shared<const std::string>(hiDPIPath);
    for (const XGImageBundle::Entry& e : entries) {
        auto* node = m_images.Lookup(e.id);
        // Compares pointers, so a sharper picture is attached only to a slot filled by the same
        // Load, not to an id that came from another bundle.
        if (node && node->value.path == loadedPath)
            node->value.hiDPI = {path, file, e.dataOffset, e.dataSize, e.frameRows, e.frameColumns};
    }
}

bool XGImageDB::HasHiDPIImage(std::uint32_t id) const {
    const auto* node = m_images.Lookup(id);
    return node && node->value.hiDPI.path;
}

// The pointer is borrowed from the slot; a caller that keeps it takes its own reference. When the
// sharper picture fails, the second step decodes the small one; if that fails too, the slot stays
// null and the next call tries again.
XGImage* XGImageDB::GetImage(std::uint32_t id) {
    auto* node = m_images.Lookup(id);
    if (!node)
        return nullptr;
    BundleImage& entry = node->value;
    if (!entry.image && m_scale >= XGImage::kHiDPIScale && entry.hiDPI.path)
        entry.image = DecodeEntryForHiDPI(id, entry);
    if (!entry.image)
        entry.image = DecodeEntry(id, entry);
    return entry.image;
}

// Its own picture now; the sharper one when a HiDPI buffer first draws it.
XGImage* XGImageDB::DecodeEntry(std::uint32_t id, BundleImage& entry) {
    XGImage* image = TakeDecodedAhead(*entry.path, id);
    if (!image)
        image = Decode(PlaceOf(entry));
    if (image && entry.hiDPI.path)
        image->SetHiDPISource(std::make_unique<BundleHiDPISource>(
            entry.hiDPI, TakeDecodedAhead(*entry.hiDPI.path, id)));
    return image;
}

// The sharper picture now; its own only when something needs it (a buffer at scale 1). Null when
// the sharper one cannot be read or does not fit: then its own is decoded now.
XGImage* XGImageDB::DecodeEntryForHiDPI(std::uint32_t id, BundleImage& entry) {
    XGImage* sharp = TakeDecodedAhead(*entry.hiDPI.path, id);
    if (!sharp)
        sharp = Decode(entry.hiDPI);
    if (!sharp)
        return nullptr;
    XGImage* image = TakeDecodedAhead(*entry.path, id);
    if (!image)
        image = DecodeLater(PlaceOf(entry));
    // The call takes over sharp whether it accepts or not, so a refusal leaves only image to
    // release.
    if (image && !image->SetHiDPIVariant(sharp)) {
        image->Release();
        return nullptr;
    }
    // Nothing took sharp over in this case, so it is still this method's to release.
    if (!image)
        sharp->Release();
    return image;
}

void XGImageDB::DecodeAhead(const std::string& bundlePath, bool hiDPI,
                            const std::vector<std::uint32_t>& ids) {
    auto ahead = std::make_unique<DecodedAhead>();
    // TakeDecodedAhead matches by this text, so the path has to be spelt as it is for Load.
    ahead->path = hiDPI ? HiDPIBundlePath(bundlePath) : bundlePath;
    ahead->pictures = std::async(std::launch::async, DecodeBundle, ahead->path, ids).share();
    m_ahead.push_back(std::move(ahead));
}

// Waits for the whole batch of a matching path, even when id is not in it. Each picture goes out
// once, with its reference; afterwards its entry is null and the caller decodes.
XGImage* XGImageDB::TakeDecodedAhead(const std::string& path, std::uint32_t id) {
    for (const auto& ahead : m_ahead) {
        if (ahead->path != path)
            continue;
        if (!ahead->collected) {
            ahead->taken = ahead->pictures.get();
            // The shared future keeps the full map, so collecting twice would bring back pointers
            // already handed out.
            ahead->collected = true;
        }
        const auto found = ahead->taken.find(id);
        if (found == ahead->taken.end())
            continue;
        return std::exchange(found->second, nullptr);
    }
    return nullptr;
}

// Uses no database member, so the decode threads can call it side by side; reads of one File wait
// on its mutex.
XGImage* XGImageDB::Decode(const BundlePlace& place) {
    if (!place.file)
        return nullptr;
    std::vector<std::uint8_t> encoded;
    if (TvFailed(place.file->ReadData(place.dataOffset, place.dataSize, encoded)))
        return nullptr;
    XGDecodedImage decoded;
    if (TvFailed(XGImageDecoder::Decode(encoded.data(), encoded.size(), decoded)))
        return nullptr;
    return XGImage::CreateImageFromDecoded(std::move(decoded), place.frameRows, place.frameColumns,
                                           std::make_unique<BundleSource>(place));
}

XGImage* XGImageDB::DecodeLater(const BundlePlace& place) {
    if (!place.file)
        return nullptr;
    // Only the first bytes are read, to learn the size; the pixels come through BundleSource
    // later, and TakeDecoded refuses them if their size differs from this one.
    std::vector<std::uint8_t> head;
    std::int32_t width = 0, height = 0;
    if (TvFailed(place.file->ReadData(place.dataOffset, place.dataSize, head,
                                      XGImageDecoder::kPeekBytes)) ||
        TvFailed(XGImageDecoder::PeekSize(head.data(), head.size(), width, height)))
        return nullptr;
    return XGImage::CreateImageToDecode(width, height, place.frameRows, place.frameColumns,
                                        std::make_unique<BundleSource>(place));
}
