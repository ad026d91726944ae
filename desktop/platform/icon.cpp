#include "desktop/platform/icon.hpp"

#include <string>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/failures.hpp"
#include "base/thread_annotations.hpp"
#include "desktop/platform/locations.hpp"

namespace zantrel {

namespace {

namespace fs = std::filesystem;

// Held while a file is looked for and written, so that a second caller on another thread
// waits for the first one's file instead of drawing and writing it again. What it guards is
// the file in the settings folder, not data in memory, so nothing is marked GUARDED_BY it.
Mutex file_lock;

// The path of `name` in APP_DIR, written with `make` unless something is already there.
template <typename Make>
fs::path ensure_file(const char* name, Make make) {
    const MutexLock lock(file_lock);
    const fs::path path = APP_DIR() / name;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return path;
    fs::create_directories(APP_DIR(), ec);
    if (ec) throw OsError(ec.message());
    write_file_atomic(path, make(), {.temp_prefix = ".icon-"});
    return path;
}

}  // namespace

fs::path ensure_icon_file() {
    return ensure_icon_file([](const std::vector<QImage>&) {});
}

fs::path ensure_icon_file(const std::function<void(const std::vector<QImage>&)>& drawn) {
    return ensure_file("app.ico", [&] {
        const std::vector<QImage> images = icon_file_images();
        drawn(images);
        return icon_file_bytes(images);
    });
}

fs::path _icon_png() {
    return ensure_file("app.png", [] { return icon_png_bytes(app_icon(256)); });
}

}  // namespace zantrel
