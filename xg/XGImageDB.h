#pragma once
// Process-wide image database: the index of one or more "App.imb" bundles, with every picture
// read and decoded on its first request and then kept. Used only on the user-interface thread.
#include <cstdint>
#include <memory>
#include <string>

#include "support/TvStatus.h"
#include "xg/XGMap.h"

class XGImage;

class XGImageDB {
public:
    // One index entry of a loaded bundle.
    struct BundleImage {
        std::shared_ptr<const std::string> path; // shared by the entries of one load
        std::uint32_t dataOffset = 0;
        std::uint32_t dataSize = 0; // 0: the whole file
        std::uint32_t frameRows = 1;
        std::uint32_t frameColumns = 1;
        XGImage* image = nullptr; // decoded on first use; the database holds one reference
    };

    XGImageDB() = default;
    ~XGImageDB();
    XGImageDB(const XGImageDB&) = delete;
    XGImageDB& operator=(const XGImageDB&) = delete;

    // The single instance, created empty on the first call.
    static XGImageDB& Get();
    // Drops the single instance and the database's reference to every decoded image.
    static void ReleaseInstance();

    // Adds one entry per index entry of the bundle; a later id replaces an earlier mapping.
    // A file that cannot be read or is not a bundle adds nothing and returns a failure status.
    [[nodiscard]] TvStatus Load(const std::string& bundlePath);

    // The kept image for id, decoding it on first use; null when unknown or undecodable (the
    // decode is tried again on the next request). No reference is added for the caller.
    XGImage* GetImage(std::uint32_t id);

    std::size_t GetEntryCount() const { return m_images.GetCount(); }
    bool HasImage(std::uint32_t id) const { return m_images.Lookup(id) != nullptr; }

private:
    static XGImage* Decode(const BundleImage& entry);

    XGMap<std::uint32_t, BundleImage> m_images;
};
