#pragma once

#include <cstdint>
#include <mutex>

// Header-only: the library of this folder links no Qt; only the parts that read images
// (the receiver and the paste) include this, and an inline function has one once-flag
// for the whole program, whichever of them calls it first.
#include <QImageReader>

namespace zantrel {

// The most MiB that Qt's image readers may allocate for one image once
// allow_photo_allocations() has run: the largest photo accepted (80,000,000 pixels) at the
// widest pixel format a reader gives (8 bytes, 16 bits per channel with alpha). Our own
// pixel limit is what refuses larger photos; Qt's guard sits above it.
inline constexpr int PHOTO_ALLOCATION_LIMIT_MB =
    static_cast<int>((std::int64_t{80'000'000} * 8 + (1 << 20) - 1) >> 20);

// Every reader that opens a photo calls this first. Qt refuses to allocate an image above
// its allocation limit, 256 MiB by default, less than an 80-megapixel photo needs at 4
// bytes a pixel. Qt 6.4 keeps that limit for the whole process only
// (QImageReader::setAllocationLimit is static, and its image handlers check it in
// QImageIOHandler::allocateImage), so a limit per reader can't be had: the limit is raised
// here once, from whichever thread comes first, and never lowered, so that opening a photo
// doesn't depend on which other code ran before and no two threads ever write it at once.
inline void allow_photo_allocations() {
    static std::once_flag raised;
    std::call_once(raised, [] {
        const int now = QImageReader::allocationLimit();  // 0 means no limit
        if (now != 0 && now < PHOTO_ALLOCATION_LIMIT_MB)
            QImageReader::setAllocationLimit(PHOTO_ALLOCATION_LIMIT_MB);
    });
}

}  // namespace zantrel
