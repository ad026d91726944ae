// Accepted means usable: every generated photo is either refused by the upload check, or,
// once stored, pasted by the decode helper (its clipboard PNG opens) and given a real
// thumbnail. A photo that is saved and then can't be pasted or shown is the third outcome
// that must never happen.
//
// One row is a name, the photo's bytes and what is expected of it. Rows for new refusals go
// at the end of the table, as `refused`.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <string>
#include <vector>

#include "base/failures.hpp"
#include "desktop/platform/decode_helper.hpp"
#include "receiver/photo_store.hpp"
#include "receiver/test_photo_store_images.hpp"
#include "support/temp_dir.hpp"

namespace zantrel {
namespace {

using namespace zantrel::test_images;

enum class Expect {
    usable,   // an ordinary photo: accepted, pasted, shown
    refused,  // refused at the check
    either,   // hostile: refused, or else fully usable
};

struct Row {
    std::string name;
    std::function<std::string()> bytes;
    Expect expect;
};

// A JPEG cut off after its first half.
std::string truncated_jpeg() {
    const std::string jpeg = encode("jpeg", 64, 48);
    return jpeg.substr(0, jpeg.size() / 2);
}

// A PNG of Qt's with `chunk` placed before its IEND.
std::string png_ending_with(const std::string& chunk) {
    std::string png = encode("png", 48, 32);
    return png.insert(png.size() - 12, chunk);
}

// A PNG whose image data is whole but whose zlib checksum (Adler-32) is wrong; its chunk's CRC
// is right, so only the checksum tells.
std::string png_with_wrong_adler() {
    std::string png = encode("png", 48, 32);
    const std::size_t idat = png.find("IDAT") - 4;
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(png[idat + i]);
    const std::size_t last = idat + 8 + length - 1;
    png[last] = static_cast<char>(png[last] ^ 0x5A);
    return png.replace(idat + 8 + length, 4,
                       png_chunk("IDAT", png.substr(idat + 8, length)).substr(8 + length, 4));
}

// `data` with one byte inverted in the middle.
std::string flipped(std::string data) {
    data[data.size() / 2] = static_cast<char>(~data[data.size() / 2]);
    return data;
}

std::vector<Row> rows() {
    std::vector<Row> table = {
        {"jpeg", [] { return encode("jpeg", 640, 480, 90); }, Expect::usable},
        {"jpeg progressive", [] { return encode("jpeg", 333, 200, 85, true); }, Expect::usable},
        {"png", [] { return encode("png", 300, 200); }, Expect::usable},
        {"png with alpha", [] { return encode("png", 120, 90, -1, false, true); }, Expect::usable},
        {"png tiny", [] { return png_with_header(1, 1, 1); }, Expect::usable},
        {"gif still", gif_still, Expect::usable},
        {"gif animated", gif_animated, Expect::usable},
        {"webp", [] { return encode("webp", 200, 150, 80); }, Expect::usable},
        {"webp with alpha", [] { return encode("webp", 64, 64, 80, false, true); }, Expect::usable},
        {"tiff", [] { return encode("tiff", 100, 70); }, Expect::usable},
        {"tiff big-endian strip", tiff_big_endian, Expect::usable},
        // Hostile and broken.
        {"empty", [] { return std::string(); }, Expect::refused},
        {"not a photo", [] { return std::string("<html>hello</html>"); }, Expect::refused},
        {"jpeg cut short", truncated_jpeg, Expect::refused},
        {"png larger than the pixel limit", [] { return png_with_header(10000, 8001, 1); },
         Expect::refused},
        {"png with its rows missing", [] { return png_with_header(400, 400, 3); }, Expect::refused},
        {"png with a damaged byte", [] { return flipped(encode("png", 64, 64)); }, Expect::either},
        {"jpeg with a damaged byte", [] { return flipped(encode("jpeg", 64, 64)); },
         Expect::either},
        {"jpeg with bytes after its end", [] { return padded(encode("jpeg", 64, 64), 20000); },
         Expect::either},
        {"png with a wrong Adler-32", png_with_wrong_adler, Expect::refused},
        {"png with a text chunk after its data",
         [] { return png_ending_with(png_chunk("tEXt", std::string("Comment\0hello", 13))); },
         Expect::either},
        {"animated webp whose frame leaves most of the canvas undefined",
         [] {
             return webp_animated(128, 128, {{0, 0, 16, 16}});
         },
         Expect::either},
        {"animated webp with a frame outside its canvas",
         [] {
             return webp_animated(32, 32, {{24, 24, 16, 16}});
         },
         Expect::refused},
    };
    if (!heif(64, 64).empty())
        table.push_back({"heif", [] { return heif(256, 192); }, Expect::usable});
    return table;
}

// The clipboard PNG that the helper makes of the stored photo; a null image when it fails.
QImage helper_paste(const std::filesystem::path& stored) {
    try {
        DecodeHelper helper(DecodeRequest::of(stored, DecodeOutput::clipboard_png));
        std::string png;
        char piece[1 << 16];
        while (const std::size_t got = helper.read_some(piece, sizeof piece))
            png.append(piece, got);
        helper.finish();
        QImage image;
        image.loadFromData(QByteArray::fromStdString(png), "PNG");
        return image;
    } catch (const std::exception&) {
        return {};
    }
}

TEST(AcceptedMeansUsable, EveryPhotoIsRefusedOrPastedAndShown) {
    ensure_qt_app();
    init_receiver(plugin_root());
    test::TempDir dir;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        std::filesystem::path stored;
        try {
            stored = save_photo(row.bytes(), "image/jpeg", dir.path());
        } catch (const InvalidPhotoError&) {
            EXPECT_NE(row.expect, Expect::usable) << "refused";
            continue;
        }
        EXPECT_NE(row.expect, Expect::refused) << "accepted";
        const QImage pasted = helper_paste(stored);
        EXPECT_FALSE(pasted.isNull()) << "accepted, but not pasted";
        EXPECT_GT(pasted.width(), 0);
        EXPECT_FALSE(decode_thumbnail(stored, 72).isNull()) << "accepted, but no thumbnail";
    }
}

}  // namespace
}  // namespace zantrel
