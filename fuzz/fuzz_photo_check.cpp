// Identification and integrity check of an upload, as save_photo runs them before storing
// anything: check_photo on the whole input, and every format's walker on it as well, so that
// each walker sees data that another format's header led to.

#include <QCoreApplication>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/failures.hpp"
#include "receiver/image_check/image_check.hpp"
#include "receiver/photo_store.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static int argc = 1;
    static char name[] = "fuzz_photo_check";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // Qt's image readers warn about every damaged file; the fuzzer needs none of it.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // HEIF joins the formats when the plugin beside the program loads, as in the application.
    zantrel::init_receiver();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        const std::string extension = zantrel::check_photo(input);
        bool known = false;
        for (const auto& [format, ext] : zantrel::FORMATS()) known = known || ext == extension;
        if (!known) std::abort();
    } catch (const zantrel::InvalidPhotoError&) {
        // Refused: the expected outcome for almost every input.
    }
    for (const auto& [format, ext] : zantrel::FORMATS()) (void)zantrel::check_image(format, input);
    return 0;
}
