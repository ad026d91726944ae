/*
 * Raises Qt's process-wide image allocation limit, at most once however many threads call.
 */
#include "receiver/image_check/photo_reader.hpp"

#include <mutex>

#include <QImageReader>

namespace zantrel {

void allow_photo_allocations() {
    static std::once_flag raised;
    std::call_once(raised, [] {
        const int now = QImageReader::allocationLimit();  // 0 means no limit
        // Only ever raises: a larger limit stays, and so does 0, which a plain comparison would
        // take for the smallest.
        if (now != 0 && now < PHOTO_ALLOCATION_LIMIT_MB)
            QImageReader::setAllocationLimit(PHOTO_ALLOCATION_LIMIT_MB);
    });
}

}  // namespace zantrel
