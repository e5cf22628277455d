// qst:tsan
// Image bundle, decoding and the lazy image database, on bundles written in the test.
#include <gtest/gtest.h>

#include <cairo.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/TempFolder.h"
#include "xg/XGImage.h"
#include "xg/XGImageBundle.h"
#include "xg/XGImageBundleWriter.h"
#include "xg/XGImageDB.h"
#include "xg/XGImageDecoder.h"
#include "xg/XGImageRef.h"
#include "xg/XGImageWidget.h"
#include "xg/XGPngEncoder.h"
#include "xg/cairo/XGDrawContextCairo.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// PNG writer for fixtures of every colour type, with optional tRNS, bKGD and gAMA chunks.
struct PngFixture {
    int width = 2;
    int height = 2;
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    Bytes rows; // packed rows as the format stores them
    // Left empty, no palette chunk is written.
    std::vector<png_color> palette;
    Bytes paletteAlpha;           // tRNS for palettes
    bool greyTransparent = false; // tRNS on grey value 0
    // Adds a bKGD chunk naming palette index 0, or white for the other colour types.
    bool background = false;
    double gamma = 0.0; // 0: no gAMA chunk
};

// Fills in the parts every fixture needs; transparency, background and gamma stay off until the
// test sets them. The rows must hold the same number of bytes for each line of the picture.
PngFixture MakePngFixture(int width, int height, int colourType, int bitDepth, Bytes rows,
                          std::vector<png_color> palette = {}) {
    PngFixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.colourType = colourType;
    fixture.bitDepth = bitDepth;
    fixture.rows = std::move(rows);
    fixture.palette = std::move(palette);
    return fixture;
}

// libpng calls this for each piece of output; the io pointer is the vector given to
// png_set_write_fn.
void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes WritePng(const PngFixture& fixture) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendToBytes, nullptr);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!fixture.palette.empty())
        png_set_PLTE(png, info, fixture.palette.data(), static_cast<int>(fixture.palette.size()));
    if (!fixture.paletteAlpha.empty())
        png_set_tRNS(png, info, fixture.paletteAlpha.data(),
                     static_cast<int>(fixture.paletteAlpha.size()), nullptr);
    // The zeroed colour names grey value 0 as the transparent one.
    if (fixture.greyTransparent) {
        png_color_16 grey{};
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    if (fixture.background) {
        // One structure serves all colour types, since libpng takes the index for palettes, gray
        // for greys and the three channels for colours.
        png_color_16 bg{};
        bg.index = 0;
        bg.red = bg.green = bg.blue = bg.gray = 0xFF;
        png_set_bKGD(png, info, &bg);
    }
    if (fixture.gamma > 0)
        png_set_gAMA(png, info, fixture.gamma);
    // Writes the header chunks, so every png_set call has to come before it.
    png_write_info(png, info);
    // Derived from the data instead of width and depth, which also works for packed pixels: two
    // 2-bit greys share one byte.
    const std::size_t rowBytes = fixture.rows.size() / fixture.height;
    for (int y = 0; y < fixture.height; ++y)
        png_write_row(png, fixture.rows.data() + rowBytes * y);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A 24- or 32-bit BMP whose pixel (x, y) (top row first) is {b, g, r} = {x, y, 7}.
Bytes WriteBmp(int width, int height, int bitCount, bool topDown, std::uint32_t compression = 0) {
    const int bytesPerPixel = bitCount / 8;
    // BMP rows are padded to a multiple of four bytes: 3 pixels of 24 bits take 9 bytes and are
    // stored in 12.
    const int stride = (width * bytesPerPixel + 3) & ~3;
    // 54 bytes are the 14-byte file header and the 40-byte info header. Everything starts at zero,
    // so fields not set below stay 0.
    Bytes out(54 + static_cast<std::size_t>(stride) * height, 0);
    // BMP numbers are little-endian, unlike those PutBigEndian32 writes.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<std::uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    // A negative height marks rows stored from the top down.
    put32(22, static_cast<std::uint32_t>(topDown ? -height : height));
    out[26] = 1;
    out[28] = static_cast<std::uint8_t>(bitCount);
    put32(30, compression);
    for (int y = 0; y < height; ++y) {
        // Bottom-up files begin with the last row: with height 2, row 0 is stored second.
        const int storedRow = topDown ? y : height - 1 - y;
        std::uint8_t* p = out.data() + 54 + static_cast<std::size_t>(storedRow) * stride;
        for (int x = 0; x < width; ++x, p += bytesPerPixel) {
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 7;
            if (bytesPerPixel == 4)
                p[3] = 9; // not alpha: must come out as 255
        }
    }
    return out;
}

// BGRA pixels of a 3x2 picture with varied alpha, and its PNG.
const Bytes kBgra = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0,
                     1,  2,  3,  255, 4,  5,  6,  1,   7,  8,  9,  254};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
// the caller gets whatever was encoded.
Bytes RgbaPng() {
    Bytes png;
    EXPECT_EQ(XGPngEncoder::Encode(kBgra.data(), 3, 2, png), kTvOK);
    return png;
}

// An existing file is truncated and rewritten in place. The temporary stream closes at the end of
// the statement, so the bytes are in the file when this returns.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The bundle's header and index as well as PNG headers store their numbers this way. The four
// bytes from at must already exist.
void PutBigEndian32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A failed decode is reported here but does not stop the test; the caller's size checks come next.
XGDecodedImage DecodeOk(const Bytes& data) {
    XGDecodedImage out;
    EXPECT_EQ(XGImageDecoder::Decode(data.data(), data.size(), out), kTvOK);
    return out;
}

} // namespace

TEST(XGImageDB, BundleRoundTripsPixelsAndFrames) {
    const TempFolder dir("xgimagedb");
    XGImageBundleWriter writer;
    // Two rows and three columns over a 3 x 2 picture give six frames of one pixel.
    writer.Add(0x10005, RgbaPng(), 2, 3);
    writer.Add(0x10006, WriteBmp(4, 2, 24, false), 0, 0);
    ASSERT_EQ(writer.WriteFile(dir / "App.imb"), kTvOK);

    XGImageDB db;
    ASSERT_EQ(db.Load(dir / "App.imb"), kTvOK);
    EXPECT_EQ(db.GetEntryCount(), 2u);

    XGImage* png = db.GetImage(0x10005);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->GetWidth(), 3);
    EXPECT_EQ(png->GetHeight(), 2);
    // Colours come back exactly, even under alpha 0 and 1, where a trip through premultiplied
    // values would have lost them.
    EXPECT_EQ(Bytes(png->GetPixels(), png->GetPixels() + png->GetPixelBytes()), kBgra);
    EXPECT_FALSE(png->IsOpaque());
    EXPECT_EQ(png->GetFrameRows(), 2);
    EXPECT_EQ(png->GetFrameColumns(), 3);
    EXPECT_EQ(png->GetFrameCount(), 6);
    EXPECT_EQ(png->GetFrameWidth(), 1);
    EXPECT_EQ(png->GetFrameHeight(), 1);

    // Rows and columns of 0 give a single frame.
    XGImage* bmp = db.GetImage(0x10006);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->GetFrameCount(), 1);
    EXPECT_EQ(bmp->GetFrameWidth(), 4);
    EXPECT_TRUE(bmp->IsOpaque());
    EXPECT_EQ(db.GetImage(0x12345), nullptr);
}

TEST(XGImageDB, DecodesOnceAndKeepsTheImage) {
    const TempFolder dir("xgimagedb");
    XGImageBundleWriter writer;
    writer.Add(7, RgbaPng(), 1, 1);
    ASSERT_EQ(writer.WriteFile(dir / "a.imb"), kTvOK);
    XGImageDB db;
    ASSERT_EQ(db.Load(dir / "a.imb"), kTvOK);
    XGImage* first = db.GetImage(7);
    ASSERT_NE(first, nullptr);
    // A second request must not read the file again.
    std::filesystem::remove(dir / "a.imb");
    EXPECT_EQ(db.GetImage(7), first);
    // The one reference is the database's, so a caller who wants to keep the image needs an
    // XGImageRef.
    EXPECT_EQ(first->GetRefCount(), 1u) << "the caller gets no reference of its own";
}

TEST(XGImageDB, ImagesOutliveTheDatabaseWhileReferenced) {
    const TempFolder dir("xgimagedb");
    XGImageBundleWriter writer;
    writer.Add(7, RgbaPng(), 1, 1);
    ASSERT_EQ(writer.WriteFile(dir / "a.imb"), kTvOK);
    XGImageDB& db = XGImageDB::Get();
    EXPECT_EQ(&XGImageDB::Get(), &db);
    ASSERT_EQ(db.Load(dir / "a.imb"), kTvOK);
    XGImageRef held(db.GetImage(7));
    ASSERT_TRUE(held);
    // One reference is held by the database and one by the XGImageRef.
    EXPECT_EQ(held->GetRefCount(), 2u);
    // Destroys the shared database, which gives up its reference; the image lives on through the
    // one held here.
    XGImageDB::ReleaseInstance();
    EXPECT_EQ(held->GetRefCount(), 1u);
    EXPECT_EQ(held->GetWidth(), 3);
    // Asking again after the release makes a new, empty database.
    EXPECT_EQ(XGImageDB::Get().GetEntryCount(), 0u);
    // Releases that new instance too, so the shared state does not carry over into other tests.
    XGImageDB::ReleaseInstance();
}

TEST(XGImageDB, LaterEntriesAndBundlesReplaceEarlierIds) {
    const TempFolder dir("xgimagedb");
    XGImageBundleWriter first;
    first.Add(1, WriteBmp(1, 1, 24, false), 1, 1);
    // The same id twice in one bundle: the later entry, 5 wide, is the one that counts.
    first.Add(1, WriteBmp(5, 1, 24, false), 1, 1);
    first.Add(2, WriteBmp(2, 1, 24, false), 1, 1);
    ASSERT_EQ(first.WriteFile(dir / "one.imb"), kTvOK);
    XGImageBundleWriter second;
    second.Add(2, WriteBmp(9, 1, 24, false), 1, 1);
    ASSERT_EQ(second.WriteFile(dir / "two.imb"), kTvOK);

    XGImageDB db;
    ASSERT_EQ(db.Load(dir / "one.imb"), kTvOK);
    ASSERT_NE(db.GetImage(1), nullptr);
    EXPECT_EQ(db.GetImage(1)->GetWidth(), 5);
    ASSERT_NE(db.GetImage(2), nullptr); // decoded, then replaced by the second bundle
    ASSERT_EQ(db.Load(dir / "two.imb"), kTvOK);
    // Four entries were added in all, but they share the ids 1 and 2.
    EXPECT_EQ(db.GetEntryCount(), 2u);
    ASSERT_NE(db.GetImage(2), nullptr);
    // The image decoded from the first bundle must not be handed out again after the replacement.
    EXPECT_EQ(db.GetImage(2)->GetWidth(), 9);
    // The second bundle does not mention id 1, so that picture stays.
    EXPECT_EQ(db.GetImage(1)->GetWidth(), 5);
}

TEST(XGImageDB, DamagedBundlesLoadNothing) {
    XGImageBundleWriter writer;
    writer.Add(1, RgbaPng(), 1, 1);
    const Bytes good = writer.Build();
    const std::size_t indexOffset = good.size() - XGImageBundle::kEntrySize;

    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases = {
        {"empty file", {}},
        {"short header", Bytes(good.begin(), good.begin() + 15)},
        {"wrong magic", good},
        {"index cut short", Bytes(good.begin(), good.end() - 1)},
        {"index offset past the end", good},
        {"huge entry count", good},
        {"garbage", Bytes(300, 0xA5)},
    };
    // Cases 2, 4 and 5 begin as copies of the good bundle and are damaged here by position; a case
    // inserted before them shifts these numbers. The index offset is at byte 4 and the entry count
    // at byte 8.
    cases[2].bytes[0] = 'Y';
    PutBigEndian32(cases[4].bytes, 4, static_cast<std::uint32_t>(good.size() + 1));
    // This count times the entry size does not fit 32 bits, so the bounds check must not be done
    // in that width.
    PutBigEndian32(cases[5].bytes, 8, 0xFFFFFFFFu);
    (void)indexOffset;

    const TempFolder dir("xgimagedb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "bad.imb", c.bytes);
        // A new database for each case, so nothing from an earlier load can hide a failure.
        XGImageDB db;
        EXPECT_TRUE(TvFailed(db.Load(dir / "bad.imb")));
        EXPECT_EQ(db.GetEntryCount(), 0u);
        EXPECT_EQ(db.GetImage(1), nullptr);
    }
    XGImageDB db;
    // A file that does not exist has a status of its own; for damaged files any failure will do.
    EXPECT_EQ(db.Load(dir / "missing.imb"), kTvErrNotFound);
}

TEST(XGImageDB, UnreadableEntriesYieldNoImageAndAreRetried) {
    const TempFolder dir("xgimagedb");
    const Bytes png = RgbaPng();
    XGImageBundleWriter writer;
    writer.Add(1, png, 1, 1);
    Bytes bundle = writer.Build();
    // Entry 2: size 0 (whole file) at a non-zero offset cannot be complete. Entry 3: past the end.
    Bytes index(XGImageBundle::kEntrySize * 2, 0);
    // An index entry begins with the id, the offset and the size, four bytes each. Entry 2 leaves
    // its size at 0.
    PutBigEndian32(index, 0, 2);
    PutBigEndian32(index, 4, 16);
    PutBigEndian32(index, 20, 3);
    // Taken before the two entries are appended. They add only 40 bytes behind this offset, so 100
    // bytes run past the end of the file.
    PutBigEndian32(index, 24, static_cast<std::uint32_t>(bundle.size()));
    PutBigEndian32(index, 28, 100);
    // The index is the last part of the bundle, so appending here extends it without moving
    // anything.
    bundle.insert(bundle.end(), index.begin(), index.end());
    // The header must announce all three entries, or the two appended ones would be ignored.
    PutBigEndian32(bundle, 8, 3);
    // Entry 1's picture is damaged first.
    Bytes damaged = bundle;
    // The first picture follows the 16-byte header. Zeroing from its byte 20 wipes the PNG's
    // height and header checksum and leaves its signature and width.
    std::memset(damaged.data() + 16 + 20, 0, 16);
    WriteBytes(dir / "b.imb", damaged);

    XGImageDB db;
    ASSERT_EQ(db.Load(dir / "b.imb"), kTvOK);
    // Loading only reads the index, so entries whose pictures cannot be read are counted as well.
    EXPECT_EQ(db.GetEntryCount(), 3u);
    EXPECT_EQ(db.GetImage(1), nullptr);
    EXPECT_EQ(db.GetImage(2), nullptr);
    EXPECT_EQ(db.GetImage(3), nullptr);
    // The failed decode is tried again: once the data is good, the image appears.
    WriteBytes(dir / "b.imb", bundle);
    // The file was rewritten in place, so a bundle that is still held open shows the new bytes. A
    // null result must therefore not be remembered as final.
    EXPECT_NE(db.GetImage(1), nullptr);
}

// A BMP of width x height written as its bundle entry with a frame grid.
struct Picture {
    std::uint32_t id;
    int width, height;
    // The frame grid; 1 and 1 mean a single frame.
    std::uint32_t rows, columns;
};

// Writes each picture as an opaque 24-bit BMP, so tests tell them apart by size. The ASSERT leaves
// only this function: after a failed write the calling test carries on.
void WriteBundle(const std::string& path, std::initializer_list<Picture> pictures) {
    XGImageBundleWriter writer;
    for (const Picture& p : pictures)
        writer.Add(p.id, WriteBmp(p.width, p.height, 24, false), p.rows, p.columns);
    ASSERT_EQ(writer.WriteFile(path), kTvOK);
}

TEST(XGImageDB, HiDPIBundleNameSitsBesideTheBundle) {
    // The mark goes before the extension of the file name, or at the end when there is none. A dot
    // in a folder name, as in dir.imb/bundle, does not count as an extension.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/share/Tavrin/QST/res/App.imb", "/usr/share/Tavrin/QST/res/App@2x.imb"},
        {"App.imb", "App@2x.imb"},
        {"pictures", "pictures@2x"},
        {"dir.imb/bundle", "dir.imb/bundle@2x"},
    };
    for (const auto& [bundle, hiDPI] : cases)
        EXPECT_EQ(XGImageDB::HiDPIBundlePath(bundle), hiDPI) << bundle;
}

TEST(XGImageDB, HiDPIBundleGivesSharpPicturesOfExactlyTwiceTheSize) {
    const TempFolder dir("xgimagedb");
    WriteBundle(dir / "App.imb", {{1, 8, 4, 1, 2}, {2, 3, 3, 1, 1}, {3, 5, 5, 1, 1}});
    // Id 1 is exactly doubled with the same grid, id 2 is absent, id 3 is 9 x 10 where 10 x 10 is
    // needed, and id 9 exists only here.
    WriteBundle(dir / "App@2x.imb", {{1, 16, 8, 1, 2}, {3, 9, 10, 1, 1}, {9, 2, 2, 1, 1}});
    XGImageDB db;
    ASSERT_EQ(db.Load(dir / "App.imb"), kTvOK);
    EXPECT_EQ(db.GetEntryCount(), 3u) << "the HiDPI bundle adds no ids of its own";
    EXPECT_FALSE(db.HasImage(9));
    EXPECT_TRUE(db.HasHiDPIImage(1));
    EXPECT_FALSE(db.HasHiDPIImage(2));

    XGImage* image = db.GetImage(1);
    ASSERT_NE(image, nullptr);
    XGImage* sharp = image->GetHiDPIVariant();
    ASSERT_NE(sharp, nullptr);
    EXPECT_EQ(sharp->GetWidth(), 16);
    EXPECT_EQ(sharp->GetHeight(), 8);
    EXPECT_EQ(sharp->GetFrameCount(), 2);
    // 8 pixels over 2 columns; the sharp picture's frames are 8 wide but do not show in the
    // image's own geometry.
    EXPECT_EQ(image->GetFrameWidth(), 4) << "widgets keep the 1x geometry";
    ASSERT_NE(db.GetImage(2), nullptr);
    EXPECT_EQ(db.GetImage(2)->GetHiDPIVariant(), nullptr) << "missing: the 1x picture is used";
    ASSERT_NE(db.GetImage(3), nullptr);
    EXPECT_EQ(db.GetImage(3)->GetHiDPIVariant(), nullptr) << "not twice the size: refused";
}

TEST(XGImageDB, HiDPIPicturesBelongToTheBundleBesideThem) {
    const TempFolder dir("xgimagedb");
    WriteBundle(dir / "one.imb", {{1, 2, 2, 1, 1}, {2, 2, 2, 1, 1}});
    WriteBundle(dir / "one@2x.imb", {{1, 4, 4, 1, 1}, {2, 4, 4, 1, 1}});
    WriteBundle(dir / "two.imb", {{2, 3, 3, 1, 1}});
    WriteBundle(dir / "lonely@2x.imb", {{7, 4, 4, 1, 1}});
    // The text is too short to be a bundle, so this HiDPI file cannot be loaded.
    std::ofstream(dir / "damaged@2x.imb") << "XGIM but nothing else";
    WriteBundle(dir / "damaged.imb", {{5, 2, 2, 1, 1}});

    XGImageDB db;
    ASSERT_EQ(db.Load(dir / "one.imb"), kTvOK);
    ASSERT_EQ(db.Load(dir / "two.imb"), kTvOK);
    EXPECT_TRUE(db.HasHiDPIImage(1));
    // Id 2 now comes from two.imb, which has no HiDPI bundle; the 4 x 4 picture beside one.imb
    // belongs to the replaced one.
    EXPECT_FALSE(db.HasHiDPIImage(2)) << "a replaced picture loses the old sharp one";
    // The ordinary bundle decides whether a load succeeds; the HiDPI one beside it is not enough.
    EXPECT_EQ(db.Load(dir / "lonely.imb"), kTvErrNotFound);
    EXPECT_FALSE(db.HasImage(7));
    // A damaged HiDPI bundle does not fail the load, it only leaves the pictures without sharp
    // versions.
    ASSERT_EQ(db.Load(dir / "damaged.imb"), kTvOK);
    EXPECT_FALSE(db.HasHiDPIImage(5));
    ASSERT_NE(db.GetImage(5), nullptr);
}

TEST(XGImageDB, SharpPictureIsReadOnFirstUseEvenAfterTheDatabaseIsGone) {
    const TempFolder dir("xgimagedb");
    WriteBundle(dir / "App.imb", {{1, 2, 2, 1, 1}});
    WriteBundle(dir / "App@2x.imb", {{1, 4, 4, 1, 1}});
    XGImageRef held;
    {
        XGImageDB db;
        ASSERT_EQ(db.Load(dir / "App.imb"), kTvOK);
        // Takes a reference of its own, as the database gives up its reference at the end of this
        // block.
        held = XGImageRef(db.GetImage(1));
    }
    ASSERT_TRUE(held);
    // The first request for the sharp picture comes after the database is destroyed, so the image
    // must carry what it needs to read it.
    ASSERT_NE(held->GetHiDPIVariant(), nullptr);
    EXPECT_EQ(held->GetHiDPIVariant()->GetWidth(), 4);
}

TEST(XGImageDB, PicturesDecodedAheadAreHandedOutAndTheRestReleased) {
    const TempFolder dir("xgimagedb");
    WriteBundle(dir / "App.imb", {{1, 2, 2, 1, 1}, {2, 3, 3, 1, 1}, {3, 4, 4, 1, 1}});
    WriteBundle(dir / "App@2x.imb", {{1, 4, 4, 1, 1}, {2, 6, 6, 1, 1}});
    XGImageDB db;
    // Started before Load, which then picks up what the threads decode.
    db.DecodeAhead(dir / "App.imb", false);
    // The path is that of the ordinary bundle both times; true chooses the HiDPI bundle beside it.
    db.DecodeAhead(dir / "App.imb", true);
    ASSERT_EQ(db.Load(dir / "App.imb"), kTvOK);
    ASSERT_NE(db.GetImage(1), nullptr); // waits for the thread of each bundle
    // What was decoded ahead no longer needs the files.
    std::filesystem::remove(dir / "App.imb");
    std::filesystem::remove(dir / "App@2x.imb");
    XGImage* second = db.GetImage(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetWidth(), 3);
    // Handing the picture over leaves just the database's reference; the decoding thread keeps
    // none.
    EXPECT_EQ(second->GetRefCount(), 1u);
    ASSERT_NE(second->GetHiDPIVariant(), nullptr);
    EXPECT_EQ(second->GetHiDPIVariant()->GetWidth(), 6);
    // Picture 3 and the sharp picture of 1 were never asked for: the database releases them.
}

// A picture of the database is held once, premultiplied: the surface drawing uses lies over the
// image's own pixels. Its straight pixels are read again from the bundle, exactly.
TEST(XGImageDB, PicturesAreHeldOnceInTheFormDrawingUses) {
    const TempFolder dir("xgimagedb");
    XGImageBundleWriter writer;
    writer.Add(1, RgbaPng(), 1, 1);
    ASSERT_EQ(writer.WriteFile((dir / "App.imb")), kTvOK);
    XGImageDB db;
    ASSERT_EQ(db.Load((dir / "App.imb")), kTvOK);
    XGImage* image = db.GetImage(1);
    ASSERT_NE(image, nullptr);
    bool premultiplied = false;
    // The flag is set by the call and tells in which form the returned pixels are.
    std::uint8_t* held = image->GetDrawPixels(premultiplied);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(premultiplied);
    // Bytes 4 to 7 are the second pixel: 40 * 128 / 255 is about 20, 50 gives 25 and 60 gives 30.
    EXPECT_EQ(Bytes(held + 4, held + 8), (Bytes{20, 25, 30, 128})) << "40, 50, 60 at alpha 128";
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
    {
        XGDrawContextCairo context(surface);
        context.DrawImage(image, {0, 0}, -1, 1.0f);
    }
    // The context is closed and the surface flushed before its memory is read directly.
    cairo_surface_flush(surface);
    const unsigned char* drawn = cairo_image_surface_get_data(surface);
    EXPECT_EQ(Bytes(drawn + 4, drawn + 8), (Bytes{20, 25, 30, 128}));
    cairo_surface_destroy(surface);
    // The same pointer as before the drawing: no second copy took its place.
    EXPECT_EQ(image->GetDrawPixels(premultiplied), held) << "drawn from where they lie";

    // The third pixel, 70, 80, 90 at alpha 0, is 0, 0, 0 when premultiplied, so these values
    // cannot be worked out from the held pixels.
    EXPECT_EQ(Bytes(image->GetPixels(), image->GetPixels() + image->GetPixelBytes()), kBgra)
        << "straight, even where alpha is 0";
}

// The bundle is opened when it is loaded and read from that one open file after.
TEST(XGImageDB, ABundleIsOpenedOnceWhenItIsLoaded) {
    const TempFolder dir("xgimagedb");
    WriteBundle((dir / "App.imb"), {{1, 2, 2, 1, 1}, {2, 3, 3, 1, 1}});
    WriteBundle((dir / "App@2x.imb"), {{1, 4, 4, 1, 1}});
    XGImageDB db;
    ASSERT_EQ(db.Load((dir / "App.imb")), kTvOK);
    // An open file stays readable after its name is removed, so the requests below succeed only if
    // Load kept both bundles open.
    std::filesystem::remove((dir / "App.imb"));
    std::filesystem::remove((dir / "App@2x.imb"));
    ASSERT_NE(db.GetImage(2), nullptr);
    EXPECT_EQ(db.GetImage(2)->GetWidth(), 3);
    ASSERT_NE(db.GetImage(1), nullptr);
    ASSERT_NE(db.GetImage(1)->GetHiDPIVariant(), nullptr);
    EXPECT_EQ(db.GetImage(1)->GetHiDPIVariant()->GetWidth(), 4);
}

// At scale 2 only the sharper pictures are decoded; a picture's own waits until something at
// scale 1 draws it (its geometry is there at once), and one without a sharper picture, or with
// one of the wrong size, is decoded as before.
TEST(XGImageDB, AtScaleTwoOnlyTheSharperPicturesAreDecoded) {
    const TempFolder dir("xgimagedb");
    WriteBundle((dir / "App.imb"), {{1, 8, 4, 1, 2}, {2, 3, 3, 1, 1}, {3, 5, 5, 1, 1}});
    WriteBundle((dir / "App@2x.imb"), {{1, 16, 8, 1, 2}, {3, 9, 10, 1, 1}});
    XGImageDB db;
    // Set before Load and before any picture is asked for, so it governs how each one is decoded.
    db.SetScale(2);
    ASSERT_EQ(db.Load((dir / "App.imb")), kTvOK);
    XGImage* image = db.GetImage(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFrameWidth(), 4);
    // The frame width above was answered without decoding the picture's own pixels.
    EXPECT_FALSE(image->IsDecoded());
    ASSERT_NE(image->GetHiDPIVariant(), nullptr);
    EXPECT_TRUE(image->GetHiDPIVariant()->IsDecoded());
    EXPECT_TRUE(image->IsOpaque()) << "answered by the sharper picture";

    cairo_surface_t* hiDPI = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 8);
    // 16 x 8 device pixels at scale 2 are 8 x 4 window pixels, the size of the 1x picture.
    cairo_surface_set_device_scale(hiDPI, 2, 2);
    cairo_surface_t* plain = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 4);
    {
        XGDrawContextCairo context(hiDPI);
        context.DrawImage(image, {0, 0}, 1, 1.0f);
    }
    EXPECT_FALSE(image->IsDecoded()) << "a HiDPI buffer draws the sharper picture";
    {
        XGDrawContextCairo context(plain);
        // At scale 1 the sharp picture is of no use, so this drawing forces the picture's own
        // pixels to be decoded.
        context.DrawImage(image, {0, 0}, 1, 1.0f);
    }
    EXPECT_TRUE(image->IsDecoded());
    cairo_surface_destroy(hiDPI);
    cairo_surface_destroy(plain);

    // Id 2 has no sharp picture and id 3 has one of 9 x 10 instead of 10 x 10, so both must be
    // decoded from their own entry when asked for.
    for (std::uint32_t id : {2u, 3u}) {
        SCOPED_TRACE(id);
        ASSERT_NE(db.GetImage(id), nullptr);
        EXPECT_TRUE(db.GetImage(id)->IsDecoded());
        EXPECT_EQ(db.GetImage(id)->GetHiDPIVariant(), nullptr);
    }
}

TEST(XGImageDB, DecodingAheadTheChosenPicturesOnly) {
    const TempFolder dir("xgimagedb");
    WriteBundle((dir / "App.imb"), {{1, 2, 2, 1, 1}, {2, 3, 3, 1, 1}});
    XGImageDB db;
    // The list limits the work to the ids it names; the calls without a list decode ahead for the
    // whole bundle.
    db.DecodeAhead((dir / "App.imb"), false, {2});
    ASSERT_EQ(db.Load((dir / "App.imb")), kTvOK);
    ASSERT_NE(db.GetImage(1), nullptr) << "not decoded ahead: decoded when asked for";
    EXPECT_EQ(db.GetImage(1)->GetWidth(), 2);
    ASSERT_NE(db.GetImage(2), nullptr);
    EXPECT_EQ(db.GetImage(2)->GetWidth(), 3);
}

TEST(XGImageDB, DecodingAheadAnotherOrAMissingBundleChangesNothing) {
    const TempFolder dir("xgimagedb");
    WriteBundle(dir / "App.imb", {{1, 2, 2, 1, 1}});
    WriteBundle(dir / "Other.imb", {{1, 5, 5, 1, 1}});
    XGImageDB db;
    db.DecodeAhead(dir / "Other.imb", false);
    db.DecodeAhead(dir / "Missing.imb", false);
    ASSERT_EQ(db.Load(dir / "App.imb"), kTvOK);
    ASSERT_NE(db.GetImage(1), nullptr);
    // Other.imb has the same id with a width of 5; pictures decoded ahead count only for the
    // bundle that is then loaded.
    EXPECT_EQ(db.GetImage(1)->GetWidth(), 2);
}

TEST(XGImageDB, WithoutBundlesWidgetsDrawNothingAndNothingBreaks) {
    const TempFolder dir("xgimagedb");
    // Only the HiDPI file is written, so the load below has no ordinary bundle to find.
    WriteBundle(dir / "App@2x.imb", {{1, 4, 4, 1, 1}});
    XGImageDB db;
    EXPECT_EQ(db.Load(dir / "App.imb"), kTvErrNotFound);
    EXPECT_EQ(db.GetEntryCount(), 0u);
    EXPECT_EQ(db.GetImage(1), nullptr) << "a HiDPI bundle alone gives no pictures";

    // GetImage returns null here, so the widget is built without a picture and must still draw
    // without harm.
    XGImageWidget widget(1, {0, 0}, db.GetImage(0x10004));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_set_device_scale(surface, 2, 2);
    {
        XGDrawContextCairo context(surface);
        widget.Draw(context);
        context.DrawImage(db.GetImage(0x10005), {0, 0}, 0, 1.0f);
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Looks at two bytes of the top left pixel, where both drawings would have begun.
    EXPECT_EQ(data[0] | data[3], 0) << "nothing painted";
    cairo_surface_destroy(surface);
}

TEST(XGImageDecoder, PngColourTypesBecomeBgra) {
    struct Case {
        const char* name;
        PngFixture fixture;
        Bytes pixel0; // b, g, r, a of the first pixel
        // Left empty when the picture has one pixel; the comparison is then skipped.
        Bytes pixel1;
        bool hasTransparency;
    };
    PngFixture palette =
        MakePngFixture(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {{255, 0, 0}, {0, 0, 255}});
    // The variants are copies, so the order matters: paletteBackground further down also takes
    // over the alpha table set here.
    PngFixture paletteTrns = palette;
    paletteTrns.paletteAlpha = {255, 0};
    // 0x30 is 00 11 00 00 in binary, four 2-bit pixels of which the first two are used.
    PngFixture grey2 =
        MakePngFixture(2, 1, PNG_COLOR_TYPE_GRAY, 2, {0x30}); // values 0 and 3 (of 3)
    PngFixture greyTrns = MakePngFixture(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 200});
    greyTrns.greyTransparent = true;
    PngFixture greyAlpha = MakePngFixture(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {100, 50, 200, 255});
    // 16-bit samples are stored high byte first, and the high byte is what remains: red 0x12,
    // green 0x56, blue 0x9A.
    PngFixture rgb16 =
        MakePngFixture(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    PngFixture rgbaBackground = MakePngFixture(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4});
    // The picture has an alpha channel of its own, so the background must not be blended in: 1, 2,
    // 3, 4 comes out as blue 3, green 2, red 1, alpha 4.
    rgbaBackground.background = true;
    PngFixture paletteBackground = paletteTrns;
    paletteBackground.background = true;
    PngFixture linear = MakePngFixture(1, 1, PNG_COLOR_TYPE_RGB, 8, {128, 0, 255});
    // Linear 128 becomes 255 * (128 / 255)^(1 / 2.2), about 186; 0 and 255 stay as they are.
    linear.gamma = 1.0;

    const Case cases[] = {
        {"palette is opaque", palette, {0, 0, 255, 255}, {255, 0, 0, 255}, false},
        {"palette transparency gives alpha", paletteTrns, {0, 0, 255, 255}, {255, 0, 0, 0}, true},
        {"2-bit grey expands", grey2, {0, 0, 0, 255}, {255, 255, 255, 255}, false},
        {"grey transparency", greyTrns, {0, 0, 0, 0}, {200, 200, 200, 255}, true},
        {"grey with alpha", greyAlpha, {100, 100, 100, 50}, {200, 200, 200, 255}, true},
        {"16-bit is stripped", rgb16, {0x9A, 0x56, 0x12, 255}, {}, false},
        {"alpha survives a background chunk", rgbaBackground, {3, 2, 1, 4}, {}, true},
        {"background fills transparency",
         paletteBackground,
         {0, 0, 255, 255},
         {0, 0, 255, 255},
         false}, // palette background index 0 is red
        {"file gamma 1.0 is corrected", linear, {255, 0, 186, 255}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XGDecodedImage image = DecodeOk(WritePng(c.fixture));
        ASSERT_EQ(image.width, c.fixture.width);
        // Every fixture is one row high, so width times four bytes is the whole picture.
        ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(c.fixture.width) * 4);
        Bytes first(image.pixels.begin(), image.pixels.begin() + 4);
        // Gamma arithmetic may differ by a step or two. Red is checked with a tolerance and then
        // set to the expected value, so that the exact comparison below still covers the other
        // channels.
        if (c.name == std::string("file gamma 1.0 is corrected")) {
            EXPECT_NEAR(first[2], 186, 2);
            first[2] = 186;
        }
        EXPECT_EQ(first, c.pixel0);
        if (!c.pixel1.empty()) {
            EXPECT_EQ(Bytes(image.pixels.begin() + 4, image.pixels.begin() + 8), c.pixel1);
        }
        EXPECT_EQ(image.hasTransparency, c.hasTransparency);
    }
}

TEST(XGImageDecoder, BmpRowsAndAlpha) {
    for (bool topDown : {false, true}) {
        for (int bits : {24, 32}) {
            SCOPED_TRACE(std::to_string(bits) + (topDown ? " top-down" : " bottom-up"));
            // Both row orders must give the same picture, top row first.
            const XGDecodedImage image = DecodeOk(WriteBmp(3, 2, bits, topDown));
            ASSERT_EQ(image.width, 3);
            ASSERT_EQ(image.height, 2);
            // The 32-bit fixture stores 9 in the fourth byte, which must count neither as alpha
            // nor as transparency. The pixel checked below starts at byte (1 * 3 + 2) * 4 = 20.
            EXPECT_FALSE(image.hasTransparency);
            // Pixel (2, 1): b = x, g = y, r = 7, alpha forced.
            EXPECT_EQ(Bytes(image.pixels.begin() + 20, image.pixels.begin() + 24),
                      (Bytes{2, 1, 7, 255}));
        }
    }
}

TEST(XGImageDecoder, RefusesWhatItCannotRead) {
    Bytes png = RgbaPng();
    Bytes hugePng = WritePng(MakePngFixture(1, 1, PNG_COLOR_TYPE_GRAY, 8, {0}));
    PutBigEndian32(hugePng, 16, 100000); // IHDR width beyond the limit (CRC also breaks)
    Bytes bmp16 = WriteBmp(2, 2, 24, false);
    // Only the bit count in the header changes; the pixel data stays 24-bit.
    bmp16[28] = 16;
    Bytes bmpShort = WriteBmp(8, 8, 24, false);
    // A row of 8 pixels is 24 bytes without padding, so the missing byte belongs to a pixel.
    bmpShort.resize(bmpShort.size() - 1);
    Bytes bmpHuge = WriteBmp(2, 2, 24, false);
    // Byte 21 is the top byte of the little-endian width at 18, which becomes 0x7F000002.
    bmpHuge[21] = 0x7F; // width near 2^31

    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not a picture", Bytes(64, 'x')},
        {"truncated png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
        {"png signature only", Bytes(png.begin(), png.begin() + 8)},
        {"png too large", hugePng},
        {"compressed bmp", WriteBmp(2, 2, 24, false, 1)},
        {"16-bit bmp", bmp16},
        {"bmp pixels cut short", bmpShort},
        {"bmp too large", bmpHuge},
        {"bmp header only", Bytes{'B', 'M', 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XGDecodedImage out;
        EXPECT_TRUE(TvFailed(XGImageDecoder::Decode(c.bytes.data(), c.bytes.size(), out)));
    }
}

TEST(XGImageDecoder, PeekSizeReadsTheHeaderOnly) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::int32_t width, height; // 0: refused
    };
    Bytes png = RgbaPng();
    Bytes hugePng = png;
    PutBigEndian32(hugePng, 16, 100000);
    // In a PNG the width and height take bytes 16 to 23. The first 26 bytes are therefore enough,
    // while 20 bytes cut off the height. A top-down BMP stores -4 and must still report 4.
    const Case cases[] = {
        {"png", Bytes(png.begin(), png.begin() + 26), 3, 2},
        {"bmp bottom-up", WriteBmp(5, 4, 24, false), 5, 4},
        {"bmp top-down", WriteBmp(5, 4, 32, true), 5, 4},
        {"png too large", hugePng, 0, 0},
        {"png cut in its header", Bytes(png.begin(), png.begin() + 20), 0, 0},
        {"not a picture", Bytes(64, 'x'), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t width = 0, height = 0;
        const TvStatus status =
            XGImageDecoder::PeekSize(c.bytes.data(), c.bytes.size(), width, height);
        // A zero width in the table stands for refusal; the output sizes are not checked then.
        EXPECT_EQ(TvSucceeded(status), c.width != 0);
        if (c.width != 0) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
    }
}

TEST(XGImage, PixelAccessUsesArgbAndRecomputesTransparency) {
    XGImageRef image = XGImageRef::Adopt(
        XGImage::CreateImageFromPixels(Bytes{1, 2, 3, 255, 4, 5, 6, 255}, 2, 1, false));
    ASSERT_TRUE(image);
    // The access buffer puts alpha first and then red, green and blue, the reverse of the stored
    // order.
    std::uint8_t* argb = image->BeginPixelAccess();
    EXPECT_EQ(Bytes(argb, argb + 8), (Bytes{255, 3, 2, 1, 255, 6, 5, 4}));
    argb[4] = 10; // second pixel's alpha
    image->EndPixelAccess();
    EXPECT_EQ(Bytes(image->GetPixels(), image->GetPixels() + 8),
              (Bytes{1, 2, 3, 255, 4, 5, 6, 10}));
    // The image was created as opaque; ending the access looks at the pixels again and finds the
    // alpha of 10.
    EXPECT_FALSE(image->IsOpaque());

    // 1 x 2 pixels need 8 bytes, so 7 are refused. A size of zero is refused as well, although its
    // empty buffer would match.
    EXPECT_EQ(XGImage::CreateImageFromPixels(Bytes(7, 0), 1, 2, false), nullptr);
    EXPECT_EQ(XGImage::CreateImageFromPixels({}, 0, 0, false), nullptr);
}
