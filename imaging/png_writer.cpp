#include "imaging/png_writer.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "base/checksum.hpp"
#include "base/thread_annotations.hpp"
#include "imaging/upright_rows.hpp"

namespace zantrel {

namespace {

// About this many bytes of rows go into one band: enough that restarting the compressor's
// history at each band costs little, small enough that the bands spread over the cores.
constexpr std::size_t BAND_TARGET_BYTES = 1 << 20;
constexpr std::uint8_t FILTER_UP = 2;

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Length, type, body and the CRC over type and body.
void put_chunk(const PngSink& sink, const char* type, std::string_view body) {
    sink(be32(static_cast<std::uint32_t>(body.size())) + type);
    sink(body);
    sink(be32(png_crc32(body, png_crc32(std::string_view(type, 4)))));
}

struct Band {
    std::unique_ptr<BandDeflater> deflater;  // holds the compressed rows
    std::uint32_t crc = 0;
    std::uint32_t adler = 1;
    std::size_t raw = 0;
    bool done = false;
    std::exception_ptr error;
};

class BandWriter {
public:
    BandWriter(const QImage& image, QImageIOHandler::Transformations turn,
               const PngOptions& options)
        : rows_(image, turn), options_(options) {
        row_bytes_ = 1 + 3 * static_cast<std::size_t>(rows_.width());
        // Rows are made a chunk at a time, and a band is whole chunks. Both are sized in
        // bytes: a photo a few pixels tall and millions wide has rows of many megabytes,
        // of which a chunk holds as few as one.
        const auto per_band = std::max<std::size_t>(1, BAND_TARGET_BYTES / row_bytes_);
        chunk_rows_ = static_cast<int>(std::min<std::size_t>(UprightRows::BAND, per_band));
        rows_per_band_ = static_cast<int>((per_band + chunk_rows_ - 1) / chunk_rows_ * chunk_rows_);
        bands_.resize(std::max<std::size_t>(
            1, (static_cast<std::size_t>(rows_.height()) + rows_per_band_ - 1) / rows_per_band_));
    }

    int width() const { return rows_.width(); }
    int height() const { return rows_.height(); }

    void write_bands(const PngSink& sink) {
        unsigned threads =
            options_.threads ? options_.threads : std::thread::hardware_concurrency();
        threads = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(bands_.size()));
        // Workers may run this far ahead of the band being written, which bounds memory.
        window_ = 2 * threads;
        std::vector<std::thread> workers;
        try {
            // A thread that can't start (the system is out of them) throws here; the ones
            // already running are stopped and joined below, and the photo isn't pasted.
            for (unsigned i = 0; i < threads; ++i) workers.emplace_back([this] { work(); });
            std::uint32_t adler = 1;
            for (std::size_t k = 0; k < bands_.size(); ++k) {
                Band& band = wait_for(k);
                if (band.error) std::rethrow_exception(band.error);
                const std::string_view data = band.deflater->output();
                sink(be32(static_cast<std::uint32_t>(data.size())) + "IDAT");
                sink(data);
                sink(be32(band.crc));
                adler = adler32_join(adler, band.adler, band.raw);
                release(k);
            }
            for (auto& worker : workers) worker.join();
            put_chunk(sink, "IDAT", be32(adler));
        } catch (...) {
            stop();
            for (auto& worker : workers)
                if (worker.joinable()) worker.join();
            throw;
        }
    }

private:
    void work() {
        for (;;) {
            std::size_t k;
            {
                const MutexLock lock(mutex_);
                while (!stopped_ && next_ >= written_ + window_) changed_.wait(mutex_);
                if (stopped_ || next_ >= bands_.size()) return;
                k = next_++;
            }
            Band& band = bands_[k];
            try {
                compress(k, band);
            } catch (...) {
                band.error = std::current_exception();
            }
            {
                const MutexLock lock(mutex_);
                band.done = true;
            }
            changed_.notify_all();
        }
    }

    Band& wait_for(std::size_t k) {
        const MutexLock lock(mutex_);
        while (!bands_[k].done) changed_.wait(mutex_);
        return bands_[k];
    }

    void release(std::size_t k) {
        {
            const MutexLock lock(mutex_);
            bands_[k].deflater.reset();
            written_ = k + 1;
        }
        changed_.notify_all();
    }

    void stop() {
        {
            const MutexLock lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

    // Rows are made BAND at a time with the row above them in front, for the Up filter.
    void compress(std::size_t k, Band& band) const {
        const int first = static_cast<int>(k) * rows_per_band_;
        const int last = std::min(rows_.height(), first + rows_per_band_);
        const std::size_t pixels = row_bytes_ - 1;
        const auto stride = static_cast<std::ptrdiff_t>(pixels);
        std::vector<std::uint8_t> raw((static_cast<std::size_t>(chunk_rows_) + 1) * pixels, 0);
        std::vector<std::uint8_t> filtered(static_cast<std::size_t>(chunk_rows_) * row_bytes_);
        auto deflater = make_band_deflater(options_.library, k + 1 == bands_.size(),
                                           static_cast<std::size_t>(last - first) * row_bytes_);
        if (first > 0) rows_.fill(first - 1, 1, raw.data(), stride);
        for (int y = first; y < last || (y == first && last == first);) {
            const int n = std::min(chunk_rows_, last - y);
            if (n > 0) rows_.fill(y, n, raw.data() + pixels, stride);
            for (int r = 0; r < n; ++r) {
                const std::uint8_t* above = raw.data() + r * pixels;
                const std::uint8_t* row = above + pixels;
                std::uint8_t* out = filtered.data() + r * row_bytes_;
                out[0] = FILTER_UP;
                for (std::size_t i = 0; i < pixels; ++i)
                    out[1 + i] = static_cast<std::uint8_t>(row[i] - above[i]);
            }
            const std::size_t bytes = static_cast<std::size_t>(n) * row_bytes_;
            y += std::max(n, 1);
            deflater->add(filtered.data(), bytes, y >= last);
            band.adler = adler32_of(band.adler, filtered.data(), bytes);
            band.raw += bytes;
            // The last row made is the row above the next ones.
            if (n > 0) std::memcpy(raw.data(), raw.data() + n * pixels, pixels);
        }
        band.crc = png_crc32(deflater->output(), png_crc32("IDAT"));
        band.deflater = std::move(deflater);
    }

    UprightRows rows_;
    PngOptions options_;
    std::size_t row_bytes_ = 0;
    int chunk_rows_ = 1;
    int rows_per_band_ = 0;
    std::vector<Band> bands_;
    std::size_t window_ = 2;

    // Guards the hand-over of bands between the workers and the writer: which band is next,
    // how far the writing is, each band's `done`, and the stop.
    Mutex mutex_;
    std::condition_variable_any changed_;
    std::size_t next_ GUARDED_BY(mutex_) = 0;
    std::size_t written_ GUARDED_BY(mutex_) = 0;
    bool stopped_ GUARDED_BY(mutex_) = false;
};

}  // namespace

void write_png_rgb(const QImage& source, QImageIOHandler::Transformations turn, const PngSink& sink,
                   const PngOptions& options) {
    const QImage image =
        UprightRows::takes(source.format()) ? source : source.convertToFormat(QImage::Format_RGB32);
    BandWriter writer(image, turn, options);
    sink("\x89PNG\r\n\x1A\n");
    std::string header = be32(static_cast<std::uint32_t>(writer.width())) +
                         be32(static_cast<std::uint32_t>(writer.height()));
    header.append("\x08\x02\x00\x00\x00",
                  5);  // 8 bits, RGB, deflate, adaptive filters, no interlace
    put_chunk(sink, "IHDR", header);
    // zlib header: deflate with a 32 KiB window, fastest level, no dictionary.
    put_chunk(sink, "IDAT", "\x78\x01");
    writer.write_bands(sink);
    put_chunk(sink, "IEND", {});
}

std::string png_rgb(const QImage& image, QImageIOHandler::Transformations turn,
                    const PngOptions& options) {
    std::string png;
    // Roughly what photos compress to, so that the string seldom grows.
    png.reserve(static_cast<std::size_t>(image.width()) * image.height() * 3 / 2 + 1024);
    write_png_rgb(
        image, turn, [&](std::string_view bytes) { png.append(bytes); }, options);
    return png;
}

}  // namespace zantrel
