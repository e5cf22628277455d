#pragma once
// Process-wide image database: the index of one or more "App.imb" bundles, with every picture
// read and decoded on its first request and then kept. Beside a bundle may lie its HiDPI bundle
// ("App@2x.imb": the same ids, each picture twice the size), whose pictures HiDPI buffers draw
// in place of the small ones. Each bundle file is opened once, when it is loaded; pictures are
// decoded for the scale in use (SetScale) and kept in the form drawing uses. Used only on the
// user-interface thread.
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/TvStatus.h"
#include "xg/XGImageBundle.h"
#include "xg/XGMap.h"

class XGImage;

class XGImageDB {
public:
    // Where a picture lies in a bundle file.
    struct BundlePlace {
        std::shared_ptr<const std::string> path;   // shared by the entries of one load
        std::shared_ptr<XGImageBundle::File> file; // the bundle, open
        std::uint32_t dataOffset = 0;
        std::uint32_t dataSize = 0; // 0: the whole file
        std::uint32_t frameRows = 1;
        std::uint32_t frameColumns = 1;
    };

    // One index entry of a loaded bundle.
    struct BundleImage {
        std::shared_ptr<const std::string> path;   // shared by the entries of one load
        std::shared_ptr<XGImageBundle::File> file; // the bundle, open
        std::uint32_t dataOffset = 0;
        std::uint32_t dataSize = 0; // 0: the whole file
        std::uint32_t frameRows = 1;
        std::uint32_t frameColumns = 1;
        XGImage* image = nullptr; // decoded on first use; the database holds one reference
        BundlePlace hiDPI;        // no path when the HiDPI bundle lacks the picture
    };

    XGImageDB() = default;
    ~XGImageDB();
    XGImageDB(const XGImageDB&) = delete;
    XGImageDB& operator=(const XGImageDB&) = delete;

    // The single instance, created empty on the first call.
    static XGImageDB& Get();
    // Drops the single instance and the database's reference to every decoded image.
    static void ReleaseInstance();

    // Adds one entry per index entry of the bundle; a later id replaces an earlier mapping,
    // HiDPI picture included. A file that cannot be read or is not a bundle adds nothing and
    // returns a failure status. The HiDPI bundle beside it (HiDPIBundlePath) is read too when
    // it is there; it only adds sharper pictures to this bundle's ids.
    [[nodiscard]] TvStatus Load(const std::string& bundlePath);

    // Decodes the pictures of these ids (every picture when ids is empty) of the bundle at
    // bundlePath (with hiDPI: of its HiDPI bundle) on threads of their own, so that they are
    // ready when this database, having loaded that bundle, is asked for them: for a program's
    // start, which has other work meanwhile. A picture asked for before the threads are done
    // waits for them. Nothing else of the database is touched off the user-interface thread.
    void DecodeAhead(const std::string& bundlePath, bool hiDPI,
                     const std::vector<std::uint32_t>& ids = {});

    // The window scale the pictures are for (1 by default). At kHiDPIScale or more an image with
    // a HiDPI picture is handed out with that picture read and its own left to be decoded when
    // something needs it; below, its own picture is read and the sharper one waits.
    void SetScale(std::int32_t scale) { m_scale = scale; }
    std::int32_t GetScale() const { return m_scale; }

    // The name of a bundle's HiDPI bundle: "res/App.imb" gives "res/App@2x.imb".
    static std::string HiDPIBundlePath(const std::string& bundlePath);

    // The kept image for id, decoding it on first use; null when unknown or undecodable (the
    // decode is tried again on the next request). No reference is added for the caller. An
    // image with a HiDPI picture reads it on its first draw on a HiDPI buffer.
    XGImage* GetImage(std::uint32_t id);

    std::size_t GetEntryCount() const { return m_images.GetCount(); }
    bool HasImage(std::uint32_t id) const { return m_images.Lookup(id) != nullptr; }
    bool HasHiDPIImage(std::uint32_t id) const;

    // Decodes the picture at place with place's frame grid; null on any failure.
    static XGImage* Decode(const BundlePlace& place);
    // The picture at place, to be decoded when it is first needed; null when its header gives
    // no size.
    static XGImage* DecodeLater(const BundlePlace& place);

private:
    // Pictures of one bundle file decoded on another thread, by id; taken out one by one.
    struct DecodedAhead {
        std::string path;
        std::shared_future<std::map<std::uint32_t, XGImage*>> pictures;
        std::map<std::uint32_t, XGImage*> taken; // what is left once the thread is done
        bool collected = false;
    };
    // A new reference to the picture decoded ahead for id in the bundle at path, or null.
    XGImage* TakeDecodedAhead(const std::string& path, std::uint32_t id);

    void AttachHiDPIBundle(const std::string& hiDPIPath,
                           const std::shared_ptr<const std::string>& loadedPath);
    XGImage* DecodeEntry(std::uint32_t id, BundleImage& entry);
    XGImage* DecodeEntryForHiDPI(std::uint32_t id, BundleImage& entry);

    XGMap<std::uint32_t, BundleImage> m_images;
    std::vector<std::unique_ptr<DecodedAhead>> m_ahead;
    std::int32_t m_scale = 1;
};
