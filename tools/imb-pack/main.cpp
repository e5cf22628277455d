// imb-pack: builds an image bundle from a manifest.
//
//   imb-pack [--double-of <bundle.imb>] [--unfiltered] <manifest> <output.imb>
//
// With --double-of the output is the HiDPI bundle of that bundle: every picture must have an id
// of it, exactly twice its width and height, and the same frame grid. With --unfiltered every
// picture is stored as an 8-bit RGBA PNG without row filters: the same pixels, decoded in about
// half the time, which the program's start-up feels.
//
// Manifest: one image per line, "<id> <picture file> <frame rows> <frame columns>". The id is
// decimal, hexadecimal (0x...) or a four-character code (ABCD or 'ABCD'). Picture files are
// PNG or uncompressed BMP, relative to the manifest's folder unless absolute; a name with
// blanks goes in double quotes. '#' starts a comment.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <png.h>

#include "xg/XGImageBundle.h"
#include "xg/XGImageBundleWriter.h"
#include "xg/XGImageDecoder.h"

namespace {

// What ParseLine makes of a manifest line's four fields. Once it returns, both frame counts lie
// between 1 and 32767, which CheckPicture relies on when it uses them as divisors.
struct ManifestLine {
    std::uint32_t id = 0;
    std::string file;
    std::uint32_t rows = 1;
    std::uint32_t columns = 1;
};

// Thrown by the parsing and checking helpers for a fault in a single manifest line. Pack catches
// it inside its loop, prefixes the manifest path and line number and goes on, so the text should
// describe the fault without its position.
class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Splits at blanks; double quotes group a field with blanks; '#' outside quotes ends the line.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string current;
    // inField is kept apart from current because a field can be empty: a pair of double quotes
    // with nothing between them still yields a field.
    bool quoted = false, inField = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                current += c;
        } else if (c == '"') {
            // A quote may also open in the middle of a field, and the parts join: a"b c"d gives
            // the single field ab cd.
            quoted = inField = true;
        } else if (c == '#') {
            // A '#' directly after text ends that field too, so ab#c yields ab, which is pushed
            // after the loop.
            break;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            // Runs of blanks make no empty fields, as inField is already false at the second one.
            // A carriage return counts as a blank, so manifests with Windows line ends work.
            if (inField)
                fields.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next field
            // is collected.
            current.clear();
            inField = false;
        } else {
            current += c;
            inField = true;
        }
    }
    if (quoted)
        throw ManifestError("unterminated double quote");
    if (inField)
        fields.push_back(std::move(current));
    return fields;
}

// Accepts text only if all of it is a number that fits 32 bits; otherwise returns nullopt and
// leaves it to the caller to try another reading or to report.
std::optional<std::uint32_t> ParseUnsigned(const std::string& text, int base) {
    if (text.empty())
        return std::nullopt;
    // strtoull sets errno on overflow but does not reset it on success, so an old value would make
    // a good number look bad.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, base);
    // Each test catches a different case: errno a value beyond 64 bits, *end trailing characters
    // as in 12a, and the limit a value such as 4294967296. The sign tests are needed because
    // strtoull accepts "-1" and wraps it to a huge unsigned number.
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Tries the notations in a fixed order: 0x hexadecimal, decimal, then four characters. The order
// decides ambiguous ids: 1234 is the number 1234, while '1234' in single quotes is the code
// 0x31323334.
std::uint32_t ParseId(const std::string& text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (auto v = ParseUnsigned(text.substr(2), 16))
            return *v;
        // The 0x prefix settles the notation, so a bad digit is an error here and the text is not
        // tried as a four-character code.
        throw ManifestError("bad hexadecimal image id \"" + text + "\"");
    }
    if (auto v = ParseUnsigned(text, 10))
        return *v;
    std::string code = text;
    // Six characters are the code plus its two single quotes. SplitFields gives single quotes no
    // meaning, so they arrive here as part of the field.
    if (code.size() == 6 && code.front() == '\'' && code.back() == '\'')
        code = code.substr(1, 4);
    if (code.size() == 4) {
        std::uint32_t v = 0;
        for (char c : code) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                throw ManifestError("four-character code \"" + text + "\" is not printable");
            // The first character ends up in the highest byte: ABCD becomes 0x41424344.
            v = v << 8 | static_cast<unsigned char>(c);
        }
        return v;
    }
    throw ManifestError("image id \"" + text +
                        "\" is neither a number, 0x hexadecimal nor a four-character code");
}

std::uint32_t ParseFrameCount(const std::string& text, const char* what) {
    auto v = ParseUnsigned(text, 10);
    // Zero is refused because the counts later divide the picture's size.
    if (!v || *v == 0 || *v > 32767)
        throw ManifestError(std::string("frame ") + what + " \"" + text +
                            "\" must be a whole number from 1 to 32767");
    return *v;
}

ManifestLine ParseLine(const std::vector<std::string>& fields) {
    if (fields.size() != 4)
        throw ManifestError("expected 4 fields (id, picture file, frame rows, frame columns), "
                            "found " +
                            std::to_string(fields.size()));
    return {ParseId(fields[0]), fields[1], ParseFrameCount(fields[2], "rows"),
            ParseFrameCount(fields[3], "columns")};
}

// Reads the whole file as raw bytes. Binary mode and the stream buffer iterators keep line ends
// and blanks unchanged, which picture data needs.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ManifestError("cannot open picture \"" + path.string() + "\"");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the command line asked for. An unset doubleOf means an ordinary bundle, and the 1x
// comparisons are skipped.
struct Options {
    std::optional<std::string> doubleOf;
    bool unfiltered = false;
};

// libpng's write callback: the io pointer is the vector that EncodeUnfiltered passed to
// png_set_write_fn, and each chunk of output is appended to it.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Blue, green, red, alpha pixels as an RGBA PNG whose rows carry no filter.
std::vector<std::uint8_t> EncodeUnfiltered(const XGDecodedImage& picture) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in any later png_ call
    // also ends in this branch. The empty result is the failure signal that Unfiltered tests for.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Without this call libpng chooses the row filters itself, which is what this function has to
    // prevent.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // The pixels are in blue, green, red order in memory while the PNG stores red first; libpng
    // swaps them as it writes each row.
    png_set_bgr(png);
    const std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
    for (std::int32_t y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.pixels.data() + stride * y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The picture stored without filters, checked to decode to exactly the same pixels.
std::vector<std::uint8_t> Unfiltered(const std::vector<std::uint8_t>& bytes,
                                     const std::filesystem::path& path) {
    XGDecodedImage original, recoded;
    std::vector<std::uint8_t> png;
    if (TvSucceeded(XGImageDecoder::Decode(bytes.data(), bytes.size(), original)))
        png = EncodeUnfiltered(original);
    // An empty png covers both a picture that could not be decoded and a failed encoding. The new
    // bytes are then decoded again and compared, so a recoding that alters a pixel stops the
    // bundle from being written.
    if (png.empty() || TvFailed(XGImageDecoder::Decode(png.data(), png.size(), recoded)) ||
        recoded.pixels != original.pixels)
        throw ManifestError("\"" + path.string() + "\" cannot be stored without filters");
    return png;
}

// Pixel size and frame grid of a picture, from the manifest or from an existing bundle, in one
// form so that CheckDouble can compare the two.
struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t rows = 1;
    std::uint32_t columns = 1;
};

std::string SizeText(std::int32_t width, std::int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Checks the picture decodes as the program will decode it, and that the grid fits.
PictureSize CheckPicture(const std::vector<std::uint8_t>& bytes, const ManifestLine& line,
                         const std::filesystem::path& path) {
    XGDecodedImage decoded;
    if (TvFailed(XGImageDecoder::Decode(bytes.data(), bytes.size(), decoded)))
        throw ManifestError("\"" + path.string() + "\" is not a readable PNG or BMP picture");
    // Each frame needs at least one pixel in both directions, so a picture 4 pixels high can hold
    // at most 4 rows.
    if (line.rows > static_cast<std::uint32_t>(decoded.height) ||
        line.columns > static_cast<std::uint32_t>(decoded.width))
        throw ManifestError("\"" + path.string() + "\" (" +
                            SizeText(decoded.width, decoded.height) + ") is too small for " +
                            std::to_string(line.rows) + " rows and " +
                            std::to_string(line.columns) + " columns of frames");
    // An uneven grid only warns and the picture is still packed: 100 pixels in 3 rows leave a
    // remainder of 1.
    if (decoded.height % line.rows != 0 || decoded.width % line.columns != 0)
        std::cerr << "imb-pack: warning: \"" << path.string()
                  << "\" does not divide evenly into its frames\n";
    return {decoded.width, decoded.height, line.rows, line.columns};
}

// The size and grid of every picture of a bundle, by id.
using BundleSizes = std::map<std::uint32_t, PictureSize>;

// Decodes every picture of the bundle to learn its size. A single unreadable one fails the whole
// call, after its own message, so the caller need only test for nullopt.
std::optional<BundleSizes> ReadBundleSizes(const std::string& path) {
    std::vector<XGImageBundle::Entry> entries;
    if (TvFailed(XGImageBundle::ReadIndex(path, entries))) {
        std::cerr << "imb-pack: cannot read the bundle \"" << path << "\"\n";
        return std::nullopt;
    }
    BundleSizes sizes;
    for (const XGImageBundle::Entry& e : entries) {
        std::vector<std::uint8_t> bytes;
        XGDecodedImage decoded;
        if (TvFailed(XGImageBundle::ReadData(path, e.dataOffset, e.dataSize, bytes)) ||
            TvFailed(XGImageDecoder::Decode(bytes.data(), bytes.size(), decoded))) {
            std::cerr << "imb-pack: the picture of id " << e.id << " in \"" << path
                      << "\" cannot be read\n";
            return std::nullopt;
        }
        // A stored frame count of 0 is taken as 1. The manifest cannot express 0, so without this
        // such a picture could not match any HiDPI grid.
        sizes[e.id] = {decoded.width, decoded.height, std::max<std::uint32_t>(e.frameRows, 1),
                       std::max<std::uint32_t>(e.frameColumns, 1)};
    }
    return sizes;
}

// A HiDPI picture must stand in for its 1x picture exactly.
void CheckDouble(const PictureSize& picture, const ManifestLine& line, const BundleSizes& base) {
    const auto found = base.find(line.id);
    if (found == base.end())
        throw ManifestError("image id " + std::to_string(line.id) + " is not in the 1x bundle");
    const PictureSize& small = found->second;
    // Both directions must be exactly double: a 40x20 picture needs 80x40, and 80x41 is refused.
    if (picture.width != 2 * small.width || picture.height != 2 * small.height)
        throw ManifestError("picture is " + SizeText(picture.width, picture.height) +
                            ", not twice the 1x " + SizeText(small.width, small.height) + " (" +
                            SizeText(2 * small.width, 2 * small.height) + ")");
    if (picture.rows != small.rows || picture.columns != small.columns)
        throw ManifestError("frame grid " + std::to_string(picture.rows) + "x" +
                            std::to_string(picture.columns) + " differs from the 1x picture's " +
                            std::to_string(small.rows) + "x" + std::to_string(small.columns));
}

// Handles the manifest line by line, collecting pictures in the writer, and writes the bundle only
// at the end. Returns the process exit code: 0 when written, 1 for any failure.
int Pack(const std::filesystem::path& manifestPath, const std::string& outputPath,
         const Options& options, const std::optional<BundleSizes>& doubleOf) {
    std::ifstream manifest(manifestPath);
    if (!manifest) {
        std::cerr << "imb-pack: cannot open manifest \"" << manifestPath.string() << "\"\n";
        return 1;
    }
    const std::filesystem::path base = manifestPath.parent_path();
    XGImageBundleWriter writer;
    std::set<std::uint32_t> ids;
    std::string text;
    int lineNumber = 0, errors = 0;
    while (std::getline(manifest, text)) {
        // Counted before parsing, so blank and comment lines are included and messages show the
        // line an editor shows.
        ++lineNumber;
        try {
            const std::vector<std::string> fields = SplitFields(text);
            if (fields.empty())
                continue;
            const ManifestLine line = ParseLine(fields);
            // The id is recorded before the picture is checked. A line whose picture then fails
            // still counts as listed, which spares it the missing HiDPI warning below.
            if (!ids.insert(line.id).second)
                throw ManifestError("image id " + fields[0] + " is listed twice");
            std::filesystem::path picture(line.file);
            // Relative names start at the manifest's folder, so the result does not depend on the
            // directory the tool is run from.
            if (picture.is_relative())
                picture = base / picture;
            std::vector<std::uint8_t> bytes = ReadFile(picture);
            const PictureSize size = CheckPicture(bytes, line, picture);
            if (doubleOf)
                CheckDouble(size, line, *doubleOf);
            // Recoding comes after the checks, which work on the file as read, and before Add,
            // which takes over the bytes.
            if (options.unfiltered)
                bytes = Unfiltered(bytes, picture);
            writer.Add(line.id, std::move(bytes), line.rows, line.columns);
        } catch (const ManifestError& e) {
            // The loop continues after an error, so one run reports the faulty lines together.
            std::cerr << manifestPath.string() << ":" << lineNumber << ": " << e.what() << "\n";
            ++errors;
        }
    }
    if (doubleOf) {
        for (const auto& [id, size] : *doubleOf) {
            if (!ids.count(id))
                std::cerr << "imb-pack: warning: image id " << id
                          << " has no HiDPI picture; HiDPI screens magnify the 1x one\n";
        }
    }
    // A single bad line withholds the whole bundle; nothing has been written to the output path by
    // this point.
    if (errors > 0) {
        std::cerr << "imb-pack: " << errors << " error(s); no bundle written\n";
        return 1;
    }
    if (TvFailed(writer.WriteFile(outputPath))) {
        std::cerr << "imb-pack: cannot write \"" << outputPath << "\"\n";
        return 1;
    }
    std::cout << "imb-pack: " << writer.GetCount() << " image(s) written to " << outputPath << "\n";
    return 0;
}

// Options first, then the manifest and the output; false on anything else.
bool ParseArguments(std::vector<std::string> args, Options& options,
                    std::vector<std::string>& files) {
    // rfind with position 0 tests only for a prefix. The loop stops at the first other argument,
    // so an option placed after the manifest counts as a file and breaks the count of two.
    while (!args.empty() && args.front().rfind("--", 0) == 0) {
        if (args.front() == "--unfiltered") {
            options.unfiltered = true;
            // Consumed arguments are erased, so what remains after the loop is the list of files.
            args.erase(args.begin());
        } else if (args.front() == "--double-of" && args.size() > 1) {
            options.doubleOf = args[1];
            args.erase(args.begin(), args.begin() + 2);
        } else {
            // Reached by an unknown option and also by --double-of as the last argument, with no
            // bundle name after it.
            return false;
        }
    }
    files = std::move(args);
    return files.size() == 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> files;
    if (!ParseArguments(std::vector<std::string>(argv + 1, argv + argc), options, files)) {
        std::cerr << "usage: imb-pack [--double-of <bundle.imb>] [--unfiltered] <manifest> "
                     "<output.imb>\n";
        return 2;
    }
    // Read before the manifest, so an unreadable 1x bundle ends the run at once. Bad usage exits
    // with 2, other failures with 1.
    std::optional<BundleSizes> doubleOf;
    if (options.doubleOf) {
        doubleOf = ReadBundleSizes(*options.doubleOf);
        if (!doubleOf)
            return 1;
    }
    return Pack(files[0], files[1], options, doubleOf);
}
