// From an accepted upload to what the desktop does with it: check_photo as save_photo runs it,
// then, for a photo that passes, the paste's decode, orientation, conversion and PNG write, and
// the recent-photos thumbnail. The pixel limit bounds what a photo may cost; an input that
// passes the check and then takes far longer or far more memory than its pixel count explains
// is what this target looks for (run it with -timeout and -rss_limit_mb). The fuzzer's
// inputs are kept at 1 megapixel or less, so that such costs stand out.

#include <QCoreApplication>
#include <QtGlobal>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "imaging/clipboard_png.hpp"
#include "imaging/png_writer.hpp"
#include "imaging/thumbnail.hpp"
#include "receiver/image_check/image_check.hpp"
#include "receiver/photo_store.hpp"

namespace {

constexpr std::int64_t MAX_FUZZ_PIXELS = 1'000'000;

std::filesystem::path stored_path() {
    static const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                              ("zantrel-fuzz-stored-" + std::to_string(getpid()));
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static int argc = 1;
    static char name[] = "fuzz_stored_photo";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    zantrel::init_receiver();
    // Made before the clean-up is registered, so that it is destroyed only after it ran.
    (void)stored_path();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove(stored_path(), ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto header = zantrel::identify_image(input);
    if (!header || header->width * header->height > MAX_FUZZ_PIXELS) return 0;
    try {
        zantrel::check_photo(input);
    } catch (const std::exception&) {
        return 0;
    }
    std::ofstream(stored_path(), std::ios::binary | std::ios::trunc)
        .write(input.data(), static_cast<std::streamsize>(input.size()));
    try {
        const zantrel::StoredPhoto photo = zantrel::read_stored_photo(stored_path());
        zantrel::PngOptions options;
        options.threads = 1;
        (void)zantrel::png_rgb(photo.image, photo.turn, options);
    } catch (const std::exception&) {
        // Accepted but not pasted: the paste reports "not pasted" and goes on.
    }
    (void)zantrel::make_thumbnail(stored_path(), 72);
    return 0;
}
