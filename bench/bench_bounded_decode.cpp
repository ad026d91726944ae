// What an accepted photo can cost the desktop side: each case is checked as an upload is,
// then, if accepted, pasted (decoded, converted and written as the clipboard's PNG) and made
// into a thumbnail, each step in a process of its own so that its peak memory is its own. Every
// case is printed as a ratio to a plain photo of the same pixel count in the same run; a refused
// case costs only its check.
// The HEIC rows compare with the plain HEIC they were built from.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/checksum.hpp"
#include "bench/heic_files.hpp"
#include "bench/photo_data.hpp"
#include "imaging/clipboard_png.hpp"
#include "imaging/png_writer.hpp"
#include "imaging/thumbnail.hpp"
#include "receiver/photo_store.hpp"

// After <cstdio>: libjpeg's header needs FILE.
#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

QByteArray write(const QImage& image, const char* format, bool progressive = false,
                 int quality = -1) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

// An 8-bit or 16-bit RGBA picture of `width` x `height` in large flat blocks, half-
// transparent at the top: it compresses to a few MB, within the upload limit, as a
// screenshot or a drawing does.
QImage blocks_rgba(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y,
                                QColor::fromRgba64(static_cast<quint16>(x / 500 * 3000),
                                                   static_cast<quint16>(y / 500 * 4000), 20000,
                                                   y < height / 4 ? 32768 : 65535));
    return image;
}

// A smooth colour JPEG with full-resolution chroma (4:4:4, as cameras write at their best
// quality), baseline or progressive, made a row at a time with libjpeg.
QByteArray jpeg_444(int width, int height, bool progressive) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    for (int c = 0; c < 3; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(3 * static_cast<std::size_t>(width));
    while (info.next_scanline < info.image_height) {
        const auto y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<unsigned char>(x * 255 / width);
            row[3 * x + 1] = static_cast<unsigned char>(y * 255 / height);
            row[3 * x + 2] = static_cast<unsigned char>(((x + y) / 64) & 255);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return out;
}

// `count` empty refinement scans of the first component before the end marker: each is a pass
// over the whole image for the decoder.
QByteArray with_empty_scans(QByteArray jpeg, int count) {
    QByteArray scans;
    for (int i = 0; i < count; ++i) scans.append("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00", 10);
    jpeg.insert(jpeg.size() - 2, scans);
    return jpeg;
}

QImage grey_wide(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) row[x] = qRgb(x & 255, (x >> 8) & 255, y * 40);
    }
    return image;
}

QByteArray be32(std::uint32_t v) {
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>(v >> shift));
    return out;
}

QByteArray png_chunk(const char* type, const QByteArray& payload) {
    const QByteArray typed = QByteArray(type, 4) + payload;
    return be32(static_cast<std::uint32_t>(payload.size())) + typed +
           be32(zantrel::png_crc32(std::string_view(typed.constData(), typed.size())));
}

// zTXt chunks of `bytes` spaces each: a few KiB in the file, `bytes` once inflated.
QByteArray ztxt_chunks(int count, int bytes) {
    const QByteArray one =
        png_chunk("zTXt", QByteArray("Comment\0\0", 9) + qCompress(QByteArray(bytes, ' ')).mid(4));
    QByteArray out;
    for (int i = 0; i < count; ++i) out += one;
    return out;
}

// `png` with `chunks` after IHDR (before the image data) or just before IEND (after it).
QByteArray with_chunks(QByteArray png, const QByteArray& chunks, bool after_data) {
    return after_data ? png.insert(png.size() - 12, chunks) : png.insert(8 + 25, chunks);
}

// An animated WebP whose canvas is `w` x `h` and whose one frame is a 16 x 16 lossless image.
QByteArray animated_webp(std::uint32_t w, std::uint32_t h) {
    const auto le = [](std::uint32_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i) out.append(static_cast<char>(v >> (8 * i)));
        return out;
    };
    const auto chunk = [&](const char* tag, const QByteArray& payload) {
        QByteArray out = QByteArray(tag, 4) + le(static_cast<std::uint32_t>(payload.size()), 4);
        out += payload;
        if (payload.size() % 2) out.append('\0');
        return out;
    };
    QImage frame(16, 16, QImage::Format_ARGB32);
    frame.fill(Qt::red);
    QByteArray image;
    QBuffer buffer(&image);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(100);
    writer.write(frame);
    QByteArray body = chunk("VP8X", QByteArray("\x02\0\0\0", 4) + le(w - 1, 3) + le(h - 1, 3));
    body += chunk("ANIM", QByteArray(6, '\0'));
    body += chunk("ANMF", QByteArray(6, '\0') + le(15, 3) + le(15, 3) + le(100, 3) +
                              QByteArray(1, '\0') + image.mid(12));
    return "RIFF" + le(static_cast<std::uint32_t>(body.size() + 4), 4) + "WEBP" + body;
}

// The second scan's spectral selection made Ss > Se: the decoder gives up in that scan.
QByteArray with_bad_second_scan(QByteArray jpeg) {
    const qsizetype sos = jpeg.indexOf("\xff\xda", jpeg.indexOf("\xff\xda") + 2);
    const qsizetype params = sos + 5 + 2 * static_cast<unsigned char>(jpeg[sos + 4]);
    jpeg[params + 1] = static_cast<char>(jpeg[params] - 1);
    return jpeg;
}

// An uncompressed little-endian TIFF of `w` x `h` with `samples` samples of `bits` bits, one
// strip per plane when `planar`: the layouts Qt's reader takes only the first plane of.
QByteArray raw_tiff(std::uint32_t w, std::uint32_t h, int bits, int samples, bool planar) {
    const auto le = [](std::uint32_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i) out.append(static_cast<char>(v >> (8 * i)));
        return out;
    };
    const std::uint32_t strips = planar ? samples : 1;
    const std::uint32_t strip_bytes = w * h * bits / 8 * (planar ? 1 : samples);
    // After the IFD: the strips' offsets and byte counts when there are several, the bits of
    // each sample when there are several, then the pixels.
    const std::uint32_t entries = 11, arrays = 8 + 2 + entries * 12 + 4;
    const std::uint32_t bits_at = arrays + (strips > 1 ? 8 * strips : 0);
    const std::uint32_t data = bits_at + (samples > 1 ? 2 * samples : 0);
    QByteArray offsets, counts, bits_array;
    for (std::uint32_t i = 0; i < strips; ++i) {
        offsets += le(data + i * strip_bytes, 4);
        counts += le(strip_bytes, 4);
    }
    for (int i = 0; i < samples; ++i) bits_array += le(static_cast<std::uint32_t>(bits), 2);
    const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count,
                           std::uint32_t value) {
        return le(tag, 2) + le(type, 2) + le(count, 4) + le(value, 4);
    };
    QByteArray out = QByteArray("II*\0", 4) + le(8, 4) + le(entries, 2);
    out += entry(256, 4, 1, w) + entry(257, 4, 1, h);
    out += entry(258, 3, samples, samples == 1 ? bits : bits_at);
    out += entry(259, 3, 1, 1) + entry(262, 3, 1, samples == 1 ? 1 : 2);
    out += entry(273, 4, strips, strips == 1 ? data : arrays);
    out += entry(277, 3, 1, samples) + entry(278, 4, 1, h);
    out += entry(279, 4, strips, strips == 1 ? strip_bytes : arrays + 4 * strips);
    out += entry(284, 3, 1, planar ? 2 : 1) + entry(339, 3, 1, 1) + le(0, 4);
    if (strips > 1) out += offsets + counts;
    if (samples > 1) out += bits_array;
    QByteArray pixels(static_cast<qsizetype>(strip_bytes) * strips, '\0');
    for (qsizetype i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 7 >> 3);
    return out + pixels;
}

QByteArray bytes(const std::string& data) {
    return QByteArray::fromStdString(data);
}

// HEICs as phones write them, and hostile ones built from the same coded tiles.
using zantrel::bench::HeicLayout;
using zantrel::bench::HevcPicture;

std::vector<HevcPicture> tiles_of(const QImage& image, int side) {
    std::vector<HevcPicture> tiles;
    for (int y = 0; y < image.height(); y += side)
        for (int x = 0; x < image.width(); x += side)
            tiles.push_back(zantrel::bench::hevc_picture(image.copy(x, y, side, side), 60));
    return tiles;
}

HeicLayout layout(int rows, int columns, int side) {
    HeicLayout out;
    out.rows = rows;
    out.columns = columns;
    out.width = columns * side;
    out.height = rows * side;
    return out;
}

QByteArray heic_grid(int rows, int columns, int side, int hidden_items = 0) {
    HeicLayout grid = layout(rows, columns, side);
    grid.hidden_items = hidden_items;
    return bytes(zantrel::bench::heic_file(
        tiles_of(zantrel::bench::grainy_picture(columns * side, rows * side), side), grid));
}

// One 64 x 64 tile in every place of a `places` x `places` grid.
QByteArray heic_one_tile(int places) {
    HeicLayout grid = layout(places, places, 64);
    grid.one_tile = true;
    return bytes(zantrel::bench::heic_file(
        {zantrel::bench::hevc_picture(zantrel::bench::grainy_picture(64, 64), 60)}, grid));
}

// An 8 x 8 grid of 64 x 64 tiles, each coded at `coded` x `coded` as one flat colour, which
// takes the encoder a few hundred bytes.
QByteArray heic_tiles_coded_at(int coded) {
    HeicLayout grid = layout(8, 8, 64);
    grid.tile_declared = 64;
    QImage flat(coded, coded, QImage::Format_RGB32);
    flat.fill(qRgb(90, 140, 200));
    const HevcPicture tile = zantrel::bench::hevc_picture(flat, 60);
    return bytes(zantrel::bench::heic_file(std::vector<HevcPicture>(64, tile), grid));
}

// One picture of `side` x `side`, cropped by a 'clap' to 16 x 16 when `cropped`.
QByteArray heic_picture(int side, bool cropped) {
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    const std::string clap_body =
        be32(16) + be32(1) + be32(16) + be32(1) + be32(0) + be32(1) + be32(0) + be32(1);
    const std::string clap = be32(8 + clap_body.size()) + "clap" + clap_body;
    return bytes(zantrel::bench::heic_file(
        {zantrel::bench::hevc_picture(zantrel::bench::grainy_picture(side, side), 60)},
        std::nullopt, cropped ? clap : std::string()));
}

struct Case {
    const char* name;
    const char* baseline;  // the plain photo of the same pixel count; null for a baseline
    std::function<QByteArray()> make;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"progressive JPEG 2400x1600", nullptr,
         [] { return write(zantrel::bench::grainy_picture(2400, 1600), "jpeg", true); }},
        {"  + 90 empty scans (accepted)", "progressive JPEG 2400x1600",
         [] {
             return with_empty_scans(
                 write(zantrel::bench::grainy_picture(2400, 1600), "jpeg", true), 90);
         }},
        {"  + 10000 empty scans (refused)", "progressive JPEG 2400x1600",
         [] {
             return with_empty_scans(
                 write(zantrel::bench::grainy_picture(2400, 1600), "jpeg", true), 10000);
         }},
        {"  Ss > Se in the 2nd scan (refused)", "progressive JPEG 2400x1600",
         [] {
             return with_bad_second_scan(
                 write(zantrel::bench::grainy_picture(2400, 1600), "jpeg", true));
         }},
        {"PNG 2000x2000", nullptr, [] { return write(grey_wide(2000, 2000), "png"); }},
        {"  + 8 zTXt of 100 KB (accepted)", "PNG 2000x2000",
         [] {
             return with_chunks(write(grey_wide(2000, 2000), "png"), ztxt_chunks(8, 100'000), true);
         }},
        {"  + 150 zTXt after IDAT (refused)", "PNG 2000x2000",
         [] {
             return with_chunks(write(grey_wide(2000, 2000), "png"), ztxt_chunks(150, 8'000'000),
                                true);
         }},
        {"  + 40 zTXt before IDAT (refused)", "PNG 2000x2000",
         [] {
             return with_chunks(write(grey_wide(2000, 2000), "png"), ztxt_chunks(40, 7'500'000),
                                false);
         }},
        {"  tEXt declaring 2 GiB (refused)", "PNG 2000x2000",
         [] {
             return write(grey_wide(2000, 2000), "png").left(8 + 25) +
                    QByteArray("\x7f\xff\xff\xf0tEXt", 8);
         }},
        {"  wrong Adler-32 (refused)", "PNG 2000x2000",
         [] {
             QByteArray png = write(grey_wide(2000, 2000), "png");
             // The checksum ends the last IDAT's data, just before its CRC and the IEND.
             const qsizetype last_idat_end = png.size() - 12 - 4;
             png[last_idat_end - 1] = static_cast<char>(png[last_idat_end - 1] ^ 1);
             const qsizetype start = png.lastIndexOf("IDAT");
             const QByteArray typed = png.mid(start, last_idat_end - start);
             png.replace(
                 last_idat_end, 4,
                 be32(zantrel::png_crc32(std::string_view(typed.constData(), typed.size()))));
             return png;
         }},
        {"  thin PNG 4x1000000", "PNG 2000x2000",
         [] { return write(grey_wide(4, 1000000), "png"); }},
        {"  wide PNG 1000000x4", "PNG 2000x2000",
         [] { return write(grey_wide(1000000, 4), "png"); }},
        {"RGBA PNG 10000x8000", nullptr,
         [] { return write(blocks_rgba(10000, 8000, QImage::Format_ARGB32), "png"); }},
        {"  16-bit RGBA PNG 10000x8000", "RGBA PNG 10000x8000",
         [] { return write(blocks_rgba(10000, 8000, QImage::Format_RGBA64), "png"); }},
        {"4:4:4 JPEG 10000x8000", nullptr, [] { return jpeg_444(10000, 8000, false); }},
        {"  progressive 4:4:4 JPEG 10000x8000", "4:4:4 JPEG 10000x8000",
         [] { return jpeg_444(10000, 8000, true); }},
        {"TIFF 2000x2000", nullptr, [] { return write(grey_wide(2000, 2000), "tiff"); }},
        {"  16-bit RGB in planes (refused)", "TIFF 2000x2000",
         [] { return raw_tiff(2000, 2000, 16, 3, true); }},
        {"  12-bit grey (refused)", "TIFF 2000x2000",
         [] { return raw_tiff(2000, 2000, 12, 1, false); }},
        {"  wide TIFF 4000000x1", "TIFF 2000x2000",
         [] { return write(grey_wide(4000000, 1), "tiff"); }},
        {"WebP 2000x2000", nullptr, [] { return write(grey_wide(2000, 2000), "webp"); }},
        {"  animated, 150 MP canvas (refused)", "WebP 2000x2000",
         [] { return animated_webp(12'500, 12'000); }},
        {"HEIC 2048x1536, 512x512 tiles", nullptr, [] { return heic_grid(3, 4, 512); }},
        {"  + 19970 hidden items (refused)", "HEIC 2048x1536, 512x512 tiles",
         [] { return heic_grid(3, 4, 512, 19970); }},
        {"  1 tile in 2304 places (refused)", "HEIC 2048x1536, 512x512 tiles",
         [] { return heic_one_tile(48); }},
        {"HEIC 512x512, 64x64 tiles", nullptr, [] { return heic_grid(8, 8, 64); }},
        {"  tiles coded at 2048x2048 (refused)", "HEIC 512x512, 64x64 tiles",
         [] { return heic_tiles_coded_at(2048); }},
        {"HEIC 4096x4096", nullptr, [] { return heic_picture(4096, false); }},
        {"  clap 16x16, counted as 4096x4096", "HEIC 4096x4096",
         [] { return heic_picture(4096, true); }},
    };
    return all;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::filesystem::path case_path(std::size_t index, const std::string& folder) {
    return std::filesystem::path(folder) / ("case-" + std::to_string(index));
}

// In a child of its own, so that making a large photo doesn't count towards its cost.
int make_case(std::size_t index, const std::string& folder) {
    const QByteArray data = cases()[index].make();
    std::ofstream(case_path(index, folder), std::ios::binary).write(data.constData(), data.size());
    return data.isEmpty() ? 1 : 0;
}

// In the child: check and paste one case, printing "accepted paste_ms"; or, with `thumb`,
// make its thumbnail, printing "1 thumb_ms".
int run_case(std::size_t index, const std::string& folder, bool thumb) {
    const auto path = case_path(index, folder);
    const auto start = Clock::now();
    if (thumb) {
        const QImage picture = zantrel::make_thumbnail(path, 72);
        std::printf("1 %.1f\n", ms_since(start));
        return picture.isNull() ? 1 : 0;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), {}};
    try {
        zantrel::check_photo(data);
    } catch (const std::exception&) {
        std::printf("0 %.1f\n", ms_since(start));
        return 0;
    }
    const auto paste = Clock::now();
    const zantrel::StoredPhoto photo = zantrel::read_stored_photo(path);
    const std::string png = zantrel::png_rgb(photo.image, photo.turn);
    std::printf("1 %.1f\n", ms_since(paste));
    return png.empty() ? 1 : 0;
}

struct Step {
    bool done = false;
    double ms = 0, peak_mb = 0;
};

// Runs `self` with `words` in a child and reads what run_case printed and its peak memory.
Step run_child(const char* self, const std::vector<std::string>& words) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(127);
    }
    close(out[1]);
    char text[128] = {};
    std::size_t got = 0;
    for (ssize_t n; (n = read(out[0], text + got, sizeof text - 1 - got)) > 0;)
        got += static_cast<std::size_t>(n);
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Step step;
    int done = 0;
    std::sscanf(text, "%d %lf", &done, &step.ms);
    step.done = done != 0;
    step.peak_mb = usage.ru_maxrss / 1024.0;
    return step;
}

struct Result {
    double file_mb = 0;
    Step paste, thumb;
};

Result measure(const char* self, std::size_t index, const std::string& folder) {
    const std::string arg = std::to_string(index);
    run_child(self, {"--make", arg, folder});
    Result r;
    std::error_code error;
    r.file_mb = static_cast<double>(std::filesystem::file_size(case_path(index, folder), error)) /
                (1 << 20);
    r.paste = run_child(self, {"--case", arg, folder});
    // A refused photo is never stored, so it has no thumbnail.
    if (r.paste.done) r.thumb = run_child(self, {"--thumb", arg, folder});
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        QCoreApplication app(argc, argv);
        return make_case(std::stoul(argv[2]), argv[3]);
    }
    if (argc == 4 &&
        (std::strcmp(argv[1], "--case") == 0 || std::strcmp(argv[1], "--thumb") == 0)) {
        QCoreApplication app(argc, argv);
        zantrel::init_receiver(ZANTREL_PLUGIN_ROOT);
        return run_case(std::stoul(argv[2]), argv[3], std::strcmp(argv[1], "--thumb") == 0);
    }
    char folder[] = "/tmp/zantrel-bounded-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    std::vector<Result> results;
    // Paste and thumbnail each run in a child of their own: each peak is its own.
    std::printf("%-38s %7s %8s %9s %9s %8s %8s %7s %7s %7s\n", "case", "file MB", "accepted",
                "paste ms", "thumb ms", "paste MB", "thumb MB", "time x", "paste x", "thumb x");
    for (std::size_t i = 0; i < cases().size(); ++i) {
        const Result r = measure(argv[0], i, folder);
        results.push_back(r);
        double time_ratio = 1, paste_memory = 1, thumb_memory = 1;
        if (const char* base = cases()[i].baseline) {
            for (std::size_t b = 0; b < i; ++b) {
                if (std::strcmp(cases()[b].name, base) != 0) continue;
                const Result& o = results[b];
                time_ratio = (r.paste.ms + r.thumb.ms) / (o.paste.ms + o.thumb.ms);
                paste_memory = r.paste.peak_mb / o.paste.peak_mb;
                thumb_memory = r.thumb.done ? r.thumb.peak_mb / o.thumb.peak_mb : 0;
            }
        }
        std::printf("%-38s %7.1f %8s %9.1f %9.1f %8.0f %8.0f %7.2f %7.2f %7.2f\n", cases()[i].name,
                    r.file_mb, r.paste.done ? "yes" : "no", r.paste.ms, r.thumb.ms, r.paste.peak_mb,
                    r.thumb.peak_mb, time_ratio, paste_memory, thumb_memory);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
