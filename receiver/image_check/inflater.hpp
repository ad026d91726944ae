#pragma once

#include <zlib.h>

#include <string_view>

namespace zantrel::image_bytes {

// A zlib inflate stream that ends itself; the walkers that decompress (PNG's image data and
// text chunks, TIFF's Deflate strips) feed it pieces of the upload, which it only reads.
class Inflater {
public:
    Inflater() : ok_(inflateInit(&stream_) == Z_OK) {}
    ~Inflater() {
        if (ok_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // False when zlib couldn't set the stream up.
    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

    void feed(std::string_view input) {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream_.avail_in = static_cast<uInt>(input.size());
    }

private:
    z_stream stream_{};
    bool ok_;
};

}  // namespace zantrel::image_bytes
