// Identification and integrity check of an upload (check_photo: everything save_photo does
// before writing), per format, in bytes per second; the two steps apart; and the time to
// refuse headers that claim 100,000 x 100,000 pixels; and, as the baseline, decoding each photo.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <cstdio>
#include <map>
#include <string>

#include "base/checksum.hpp"
#include "base/failures.hpp"
#include "bench/photo_data.hpp"
#include "receiver/image_check/image_check.hpp"
#include "receiver/photo_store.hpp"

namespace {

using namespace zantrel;

std::map<std::string, std::string> samples;

void put_be32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void put_png_chunk(std::string& out, const char* type, const std::string& body) {
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    const std::string typed = std::string(type, 4) + body;
    out += typed;
    put_be32(out, png_crc32(typed));
}

// A PNG whose header claims `side` x `side` pixels, with a token IDAT: all its CRCs right.
std::string huge_png(std::uint32_t side) {
    std::string out("\x89PNG\r\n\x1a\n", 8), ihdr;
    put_be32(ihdr, side);
    put_be32(ihdr, side);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    put_png_chunk(out, "IHDR", ihdr);
    put_png_chunk(out, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    put_png_chunk(out, "IEND", "");
    return out;
}

// A little-endian TIFF with one IFD: width, height, 8-bit RGB, one tiny strip.
std::string huge_tiff(std::uint32_t side) {
    std::string out("II*\0\x08\0\0\0", 8);
    auto le16 = [&](std::uint16_t v) {
        out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8);
    };
    auto le32 = [&](std::uint32_t v) {
        le16(v & 0xFFFF), le16(static_cast<std::uint16_t>(v >> 16));
    };
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t v) {
        le16(tag), le16(type), le32(count), le32(v);
    };
    le16(7);
    entry(256, 4, 1, side);                // width
    entry(257, 4, 1, side);                // height
    entry(258, 3, 1, 8);                   // bits per sample
    entry(259, 3, 1, 8);                   // deflate
    entry(262, 3, 1, 1);                   // black is zero
    entry(273, 4, 1, 8 + 2 + 7 * 12 + 4);  // strip offset
    entry(279, 4, 1, 4);                   // strip byte count
    le32(0);
    out += std::string(4, '\0');
    return out;
}

// A GIF of a whole picture whose LZW stream only ever sends literal codes, with a clear code
// often enough that the codes stay 9 bits wide: large, and valid for any decoder.
std::string literal_gif(int width, int height) {
    std::string out("GIF89a", 6);
    auto le16 = [&](int v) {
        out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8);
    };
    le16(width);
    le16(height);
    out += std::string("\xF7\x00\x00", 3);  // global table of 256 colours
    for (int i = 0; i < 256; ++i) out += std::string(3, static_cast<char>(i));
    out += '\x2C';
    le16(0), le16(0), le16(width), le16(height);
    out += '\0';
    out += '\x08';
    std::string codes;
    std::uint32_t bits = 0;
    int count = 0;
    auto put = [&](std::uint32_t code) {
        bits |= code << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            codes += static_cast<char>(bits & 0xFF);
    };
    unsigned noise = 7;
    const long pixels = static_cast<long>(width) * height;
    for (long i = 0; i < pixels; ++i) {
        if (i % 254 == 0) put(256);
        noise = noise * 1103515245u + 12345u;
        put((noise >> 16) & 0xFF);
    }
    put(257);
    if (count > 0) codes += static_cast<char>(bits & 0xFF);
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
        out += static_cast<char>(n);
        out.append(codes, at, n);
    }
    out += '\0';
    out += '\x3B';
    return out;
}

std::string to_string(const QByteArray& data) {
    return {data.constData(), static_cast<std::size_t>(data.size())};
}

void make_samples() {
    // 12 megapixels, a phone photo's size; the PNG is smaller so that it stays under 25 MiB.
    const QImage photo = bench::grainy_picture(4000, 3000);
    const QImage smaller = bench::grainy_picture(2400, 1800, 2);
    samples["JPEG"] = to_string(bench::encoded(photo, "jpeg", 92));
    samples["PNG"] = to_string(bench::encoded(smaller, "png"));
    samples["WEBP"] = to_string(bench::encoded(photo, "webp", 90));
    samples["TIFF"] = to_string(bench::encoded(smaller, "tiff"));
    samples["GIF"] = literal_gif(2400, 1800);
    if (FORMATS().count("HEIF") != 0) samples["HEIF"] = bench::heic_of(photo);
    for (auto it = samples.begin(); it != samples.end();)
        it = it->second.empty() ? samples.erase(it) : std::next(it);
}

void check_photo_case(benchmark::State& state, const std::string& format) {
    const std::string& data = samples.at(format);
    for (auto _ : state) benchmark::DoNotOptimize(check_photo(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["MB"] = static_cast<double>(data.size()) / 1e6;
}

void identify_case(benchmark::State& state, const std::string& format) {
    const std::string& data = samples.at(format);
    for (auto _ : state) benchmark::DoNotOptimize(identify_image(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void walk_case(benchmark::State& state, const std::string& format) {
    const std::string& data = samples.at(format);
    for (auto _ : state) benchmark::DoNotOptimize(check_image(format, data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// The baseline of the same run: decoding the same photo, which the check must stay well under.
void decode_case(benchmark::State& state, const std::string& format) {
    const QByteArray data = QByteArray::fromStdString(samples.at(format));
    for (auto _ : state) benchmark::DoNotOptimize(QImage::fromData(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void refuse_case(benchmark::State& state, const std::string& data) {
    for (auto _ : state) {
        try {
            check_photo(data);
            state.SkipWithError("the huge header was accepted");
            break;
        } catch (const InvalidPhotoError&) {
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    init_receiver(ZANTREL_PLUGIN_ROOT);
    benchmark::Initialize(&argc, argv);
    make_samples();
    for (const auto& [format, data] : samples) {
        benchmark::RegisterBenchmark(("check_photo/" + format).c_str(), check_photo_case, format)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("identify/" + format).c_str(), identify_case, format)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("walk/" + format).c_str(), walk_case, format)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode/" + format).c_str(), decode_case, format)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("refuse_100000x100000/PNG", refuse_case, huge_png(100'000))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("refuse_100000x100000/TIFF", refuse_case, huge_tiff(100'000))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
