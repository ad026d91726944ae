/*
 * Compresses bands of data to raw deflate with ISA-L or zlib, whichever the build includes, and
 * computes and joins Adler-32 checksums. A deflater serves one band: its pieces go through add()
 * in order, the last one flagged, and the output gathers in a single growing buffer. Bands other
 * than the final one end in a flush instead of an end of stream, so separately compressed bands
 * can be put one after another, and adler32_join() does the same for their checksums.
 */
#include "imaging/band_deflate.hpp"

#include "base/checksum.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(ZANTREL_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#endif
#if defined(ZANTREL_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace zantrel {

namespace {

constexpr std::uint32_t ADLER_MOD = Adler32::ADLER_MOD;

// Room for a band that doesn't compress: stored blocks add 5 bytes per 64 KiB, and the
// flush another 5 plus a few bits.
std::size_t worst_case(std::size_t n) {
    return n + n / 8192 + 1024;
}

#if defined(ZANTREL_HAVE_ISAL)
class IsalDeflater final : public BandDeflater {
public:
    IsalDeflater(bool final_band, std::size_t expected) : final_(final_band) {
        // Sets the stream's defaults, so the fields below must be set after it.
        isal_deflate_init(&stream_);
        // The compressor's working memory, which it sets up itself.
        level_buffer_.reset(new std::uint8_t[ISAL_DEF_LVL1_DEFAULT]);
        stream_.level = 1;
        stream_.level_buf = level_buffer_.get();
        stream_.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
        stream_.gzip_flag = IGZIP_DEFLATE;
        room(worst_case(expected));
    }
    void add(const std::uint8_t* data, std::size_t n, bool last_piece) override {
        stream_.next_in = const_cast<std::uint8_t*>(data);
        // The count is 32 bits wide, so a piece must stay below 4 GiB.
        stream_.avail_in = static_cast<std::uint32_t>(n);
        // A sync flush ends the band on a whole byte, so the next band's output can follow
        // directly; only the final band closes the stream.
        stream_.flush = last_piece && !final_ ? SYNC_FLUSH : NO_FLUSH;
        stream_.end_of_stream = last_piece && final_ ? 1 : 0;
        for (;;) {
            // Never less than a whole piece's worst case free, so one call takes it all.
            const std::size_t free = worst_case(n);
            // room() may move the buffer, so the output pointer is fetched anew each time round.
            stream_.next_out = reinterpret_cast<std::uint8_t*>(room(free));
            stream_.avail_out = static_cast<std::uint32_t>(free);
            if (isal_deflate(&stream_) != COMP_OK) throw std::runtime_error("deflate failed");
            const bool room_left = stream_.avail_out != 0;
            size_ += free - stream_.avail_out;
            // With input used up and room to spare, everything asked for has been written.
            if (final_ && last_piece ? stream_.internal_state.state == ZSTATE_END
                                     : stream_.avail_in == 0 && room_left)
                return;
        }
    }

private:
    isal_zstream stream_{};
    std::unique_ptr<std::uint8_t[]> level_buffer_;
    bool final_;
};
#endif

#if defined(ZANTREL_HAVE_ZLIB)
class ZlibDeflater final : public BandDeflater {
public:
    ZlibDeflater(bool final_band, std::size_t expected) : final_(final_band) {
        // Raw deflate (negative window bits): the zlib header and check are the PNG's.
        if (deflateInit2(&stream_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflate failed");
        room(worst_case(expected));
    }
    ~ZlibDeflater() override { deflateEnd(&stream_); }
    void add(const std::uint8_t* data, std::size_t n, bool last_piece) override {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(n);
        const int flush = !last_piece ? Z_NO_FLUSH : final_ ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            const std::size_t free = worst_case(n);
            stream_.next_out = reinterpret_cast<Bytef*>(room(free));
            stream_.avail_out = static_cast<uInt>(free);
            const int result = deflate(&stream_, flush);
            // Z_BUF_ERROR only says that no progress was possible, as when the previous call
            // filled the output exactly and nothing is left to flush.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                throw std::runtime_error("deflate failed");
            const bool room_left = stream_.avail_out != 0;
            size_ += free - stream_.avail_out;
            // A full output buffer may hide waiting bytes, so the loop goes round again even with
            // all input taken.
            if (result == Z_STREAM_END || (room_left && stream_.avail_in == 0)) return;
        }
    }

private:
    // Zeroed, because deflateInit2 reads the allocator pointers, and null ones select zlib's own.
    z_stream stream_{};
    bool final_;
};
#endif

}  // namespace

// Makes n bytes free behind the output and returns their start; the caller advances size_ by what
// it writes. With 2024 bytes of capacity, 1500 used and 2024 wanted, the new capacity is max(3524,
// 3036) = 3524. Growing makes earlier pointers invalid.
char* BandDeflater::room(std::size_t n) {
    if (capacity_ - size_ < n) {
        const std::size_t capacity = std::max(size_ + n, capacity_ + capacity_ / 2);
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (size_ > 0) std::memcpy(bigger.get(), buffer_.get(), size_);
        buffer_ = std::move(bigger);
        capacity_ = capacity;
    }
    return buffer_.get() + size_;
}

// ISA-L comes first when both are built in; the list is empty when neither is.
std::vector<DeflateLibrary> deflate_libraries() {
    std::vector<DeflateLibrary> libraries;
#if defined(ZANTREL_HAVE_ISAL)
    libraries.push_back(DeflateLibrary::isal);
#endif
#if defined(ZANTREL_HAVE_ZLIB)
    libraries.push_back(DeflateLibrary::zlib);
#endif
    return libraries;
}

std::unique_ptr<BandDeflater> make_band_deflater(DeflateLibrary library, bool final_band,
                                                 std::size_t expected_bytes) {
    switch (library) {
#if defined(ZANTREL_HAVE_ISAL)
        case DeflateLibrary::isal:
            return std::make_unique<IsalDeflater>(final_band, expected_bytes);
#endif
#if defined(ZANTREL_HAVE_ZLIB)
        case DeflateLibrary::zlib:
            return std::make_unique<ZlibDeflater>(final_band, expected_bytes);
#endif
        default:
            throw std::invalid_argument("deflate library not built in");
    }
}

std::uint32_t adler32_of(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
#if defined(ZANTREL_HAVE_ISAL)
    return isal_adler32(adler, p, n);
#else
    Adler32 sum{adler & 0xFFFF, adler >> 16};
    sum.add(p, n);
    return sum.value();
#endif
}

// For the joined data, A = A1 + A2 - 1 and B = B1 + B2 + length2 * (A1 - 1), modulo 65521:
// every byte of the second piece adds the first piece's sum once more to B.
std::uint32_t adler32_join(std::uint32_t first, std::uint32_t second, std::size_t length) {
    const std::uint64_t rem = length % ADLER_MOD;
    const std::uint64_t a1 = first & 0xFFFF, b1 = first >> 16;
    const std::uint64_t a2 = second & 0xFFFF, b2 = second >> 16;
    // Adding ADLER_MOD before subtracting 1 keeps the unsigned sums from going below zero. For the
    // bytes 97 and 98 as two pieces, A is 98 + 99 - 1 = 196 and B is 98 + 99 + 1 * 97 = 294, the
    // same as in one pass.
    const std::uint64_t a = (a1 + a2 + ADLER_MOD - 1) % ADLER_MOD;
    const std::uint64_t b = (b1 + b2 + rem * ((a1 + ADLER_MOD - 1) % ADLER_MOD)) % ADLER_MOD;
    return static_cast<std::uint32_t>(b << 16 | a);
}

}  // namespace zantrel
