// fuzz_seed_images DIR: writes small valid images of every accepted format (and a few that
// are refused) into DIR, as seeds for fuzz_photo_check.

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "receiver/test_photo_store_images.hpp"

namespace {

void put(const std::filesystem::path& dir, const char* name, const std::string& data) {
    if (data.empty()) return;  // e.g. no HEVC encoder on this system
    std::ofstream(dir / name, std::ios::binary) << data;
}

// `png` with text-like chunks before its image data and after it, each kind the decoder
// keeps: tEXt, zTXt, iTXt (compressed and not), iCCP.
std::string text_chunks(std::string png) {
    namespace img = zantrel::test_images;
    const auto deflated = [](const std::string& text) {
        return qCompress(QByteArray::fromStdString(text)).mid(4).toStdString();
    };
    const std::string before =
        img::png_chunk("tEXt", std::string("Title\0Beach", 11)) +
        img::png_chunk("iCCP", std::string("ICC\0\0", 5) + deflated(std::string(200, 'p'))) +
        img::png_chunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + "<x/>");
    const std::string after =
        img::png_chunk("zTXt", std::string("Comment\0\0", 9) + deflated("taken at noon")) +
        img::png_chunk("iTXt", std::string("Author\0\1\0vi\0\0", 13) + deflated("Lan"));
    png.insert(png.size() - 12, after);
    return png.insert(8 + 25, before);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_images DIR\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    namespace img = zantrel::test_images;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    put(dir, "small.jpg", img::encode("jpeg", 16, 12));
    put(dir, "progressive.jpg", img::encode("jpeg", 24, 17, 60, true));
    put(dir, "small.png", img::encode("png", 9, 7));
    put(dir, "alpha.png", img::encode("png", 8, 8, -1, false, true));
    put(dir, "huge-header.png", img::png_with_header(10'000, 8'001));
    put(dir, "text-chunks.png", text_chunks(img::encode("png", 9, 7)));
    put(dir, "small.webp", img::encode("webp", 12, 10));
    put(dir, "alpha.webp", img::encode("webp", 12, 10, 80, false, true));  // VP8X, ALPH, VP8
    put(dir, "animated.webp", img::webp_animated(40, 30, {{0, 0}, {24, 14}}));
    put(dir, "lossless.webp", img::encode("webp", 12, 10, 100, false, true));
    put(dir, "small.tif", img::encode("tiff", 6, 5));
    put(dir, "big-endian.tif", img::tiff_big_endian());
    put(dir, "still.gif", img::gif_still());
    put(dir, "animated.gif", img::gif_animated());
    put(dir, "small.bmp", img::encode("bmp", 4, 3));
    put(dir, "small.heic", img::heif(32, 24));
    return 0;
}
