#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zantrel {

// The deflate libraries the clipboard PNG can be compressed with. Each band of rows is
// compressed on its own and ends on a byte boundary with an empty stored block (a sync
// flush, as parallel gzip tools do), so that bands compressed on different cores join into
// one valid deflate stream; only the last band ends the stream.
enum class DeflateLibrary {
    isal,  // Intel's ISA-L (igzip) at level 1: the fastest at a size close to zlib's level 6
    zlib,  // zlib at level 1
};

// The libraries this build was made with, the preferred one first.
std::vector<DeflateLibrary> deflate_libraries();

// Compresses one band, fed in pieces. Not thread-safe; one per band.
class BandDeflater {
public:
    virtual ~BandDeflater() = default;
    // Adds `n` bytes to the band; `last_piece` closes it (with a sync flush, or with the
    // end of the stream when `final_band`).
    virtual void add(const std::uint8_t* data, std::size_t n, bool last_piece) = 0;
    // The compressed band so far.
    std::string_view output() const { return {buffer_.get(), size_}; }

protected:
    // Room for `n` more bytes at the end of the output, left uninitialised.
    char* room(std::size_t n);
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0, capacity_ = 0;
};

std::unique_ptr<BandDeflater> make_band_deflater(DeflateLibrary library, bool final_band,
                                                 std::size_t expected_bytes);

// Adler-32 of `n` bytes continuing from `adler` (1 to start).
std::uint32_t adler32_of(std::uint32_t adler, const std::uint8_t* data, std::size_t n);
// The Adler-32 of two pieces joined, from theirs and the second's length.
std::uint32_t adler32_join(std::uint32_t first, std::uint32_t second, std::size_t second_length);

}  // namespace zantrel
