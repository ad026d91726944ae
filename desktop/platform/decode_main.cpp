// zantrel-decode: decodes one stored photo for the application and writes one result to its
// standard output, then ends. It runs under the limits the application set before it
// started (decode_helper.hpp); whatever a photo does to the decoders stays in here.
//
//   zantrel-decode png            the clipboard's PNG
//   zantrel-decode dib            an 8-byte little-endian size, then the packed DIB
//   zantrel-decode thumbnail N    "ZTH1", width, height (LE32), ARGB32 premultiplied rows
//
// The photo is the standard input, opened by the application; on Windows, the file named by
// a last word `--file PATH`.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>

#include "imaging/clipboard_png.hpp"
#endif
#include "base/sanitizers.hpp"
#include "desktop/platform/decode_helper.hpp"
#include "imaging/clipboard_image.hpp"
#include "imaging/photo_allocation.hpp"
#include "imaging/thumbnail.hpp"

namespace {

using zantrel::DECODE_EXIT_OUT_OF_MEMORY;
using zantrel::DECODE_EXIT_UNREADABLE;
using zantrel::DECODE_EXIT_USAGE;

// Standard output closed by the application (it stopped waiting): nothing more to do.
struct OutputClosed {};

void write_out(std::string_view data) {
    if (data.empty()) return;
    if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size()) throw OutputClosed{};
}

void write_le(std::uint64_t value, int bytes) {
    char out[8];
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>(value >> (8 * i));
    write_out({out, static_cast<std::size_t>(bytes)});
}

void write_thumbnail(const std::filesystem::path& photo, int side) {
    const QImage image =
        zantrel::make_thumbnail(photo, side).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw std::runtime_error("no thumbnail");
    write_out("ZTH1");
    write_le(static_cast<std::uint32_t>(image.width()), 4);
    write_le(static_cast<std::uint32_t>(image.height()), 4);
    for (int y = 0; y < image.height(); ++y)
        write_out({reinterpret_cast<const char*>(image.constScanLine(y)),
                   static_cast<std::size_t>(image.width()) * 4});
}

void write_dib(const std::filesystem::path& photo) {
    const zantrel::StoredPhoto stored = zantrel::read_stored_photo(photo);
    std::vector<std::uint8_t> dib(zantrel::dib_size(stored));
    zantrel::write_dib(stored, dib.data());
    write_le(dib.size(), 8);
    write_out({reinterpret_cast<const char*>(dib.data()), dib.size()});
}

// Qt splits large conversions and scalings onto a thread pool of its own and waits for the
// parts; a pool thread that can't be created, once the photo has taken most of the memory
// limit, would leave that wait hanging until the wall limit. So the pool's threads are made
// now, while memory is plenty, by a conversion large enough to be split across them all (a
// few milliseconds).
void start_pool_threads() {
    QImage warm(1024, 1024, QImage::Format_ARGB32);
    warm.fill(0);
    warm.convertTo(QImage::Format_RGB888);
}

int run(const std::vector<std::string>& words) {
    std::filesystem::path photo = "/dev/stdin";
    std::vector<std::string> mode = words;
    if (mode.size() >= 2 && mode[mode.size() - 2] == "--file") {
        photo = std::filesystem::u8path(mode.back());
        mode.resize(mode.size() - 2);
    }
#ifdef _WIN32
    if (photo == "/dev/stdin") return DECODE_EXIT_USAGE;
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Qt's own limit on one image is raised to what the largest accepted photo needs only
    // here, where the system's limits stand behind it.
    zantrel::allow_photo_allocations();
    // Beside the decoding, which takes far longer than this before it can fill the memory.
    const std::jthread warm(start_pool_threads);
    if (mode.size() == 1 && mode[0] == "dib") {
        write_dib(photo);
#ifndef _WIN32
    } else if (mode.size() == 1 && mode[0] == "png") {
        const zantrel::StoredPhoto stored = zantrel::read_stored_photo(photo);
        zantrel::write_clipboard_png(stored, write_out);
#endif
    } else if (mode.size() == 2 && mode[0] == "thumbnail") {
        const int side = std::stoi(mode[1]);
        if (side <= 0 || side > 4096) return DECODE_EXIT_USAGE;
        write_thumbnail(photo, side);
    } else {
        return DECODE_EXIT_USAGE;
    }
    if (std::fflush(stdout) != 0) throw OutputClosed{};
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Output in large writes into a large pipe: the application reads it in as few wake-ups
    // as the PNG's bands allow.
    static char out_buffer[1 << 20];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
#ifdef F_SETPIPE_SZ
    fcntl(1, F_SETPIPE_SZ, 1 << 20);
#endif
    // No event loop and no display: the application object only finds the image plugins,
    // Qt's and ours in plugins/ beside this program.
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/plugins"));
    std::vector<std::string> words;
    for (const QString& arg : QCoreApplication::arguments().mid(1))
        words.push_back(arg.toStdString());
    int status = DECODE_EXIT_UNREADABLE;
    try {
        status = run(words);
    } catch (const std::bad_alloc&) {
        status = DECODE_EXIT_OUT_OF_MEMORY;
    } catch (const OutputClosed&) {
        status = DECODE_EXIT_UNREADABLE;
    } catch (const std::exception&) {
        status = DECODE_EXIT_UNREADABLE;
    }
    // The output is complete and nothing else is kept: ending at once spares the paste the
    // teardown of Qt, its thread pool and the image plugins, which the application waits for.
    // The sanitizer builds end as usual, for their checks at the end.
    std::fflush(stdout);
    if (!zantrel::SANITIZED_BUILD) std::_Exit(status);
    return status;
}
