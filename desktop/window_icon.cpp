/*
 * Reads the PNG entries of an icon file into images and builds a QIcon from them. The job does the
 * file work on its own thread, which passes the images once through a promise; take() blocks on
 * that promise's future and makes the pixmaps on the calling thread. The destructor waits for the
 * thread, because the thread writes into the job's members.
 */
#include "desktop/window_icon.hpp"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

#include "desktop/platform/icon.hpp"
#include "desktop/qt_text.hpp"

namespace zantrel {

namespace {

constexpr qsizetype ICO_HEADER = 6, ICO_ENTRY = 16;

// Reads an unsigned little-endian number: bytes 00 01 give 256. It checks no bounds, so the caller
// must know that `at + bytes` lies within the data.
std::uint32_t le(const QByteArray& data, qsizetype at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(data[at + i]);
    return value;
}

// One entry's image, read as PNG by name (Qt's ICO reader would guess).
QImage png_entry(const QByteArray& file, qsizetype offset, qsizetype size) {
    // Shares the file's memory without a copy, so `file` must stay alive until the image is read.
    QByteArray bytes = QByteArray::fromRawData(file.constData() + offset, size);
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QIcon icon_from_images(const std::vector<QImage>& images) {
    QIcon icon;
    for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

}  // namespace

std::vector<QImage> images_from_ico_file(const std::filesystem::path& path) {
    QFile file(path_to_qstring(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    std::vector<QImage> images;
    if (data.size() < ICO_HEADER || le(data, 0, 2) != 0 || le(data, 2, 2) != 1) return images;
    const qsizetype count = le(data, 4, 2);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = ICO_HEADER + i * ICO_ENTRY;
        if (entry + ICO_ENTRY > data.size()) break;
        const qsizetype size = le(data, entry + 8, 4), offset = le(data, entry + 12, 4);
        // Subtracting keeps the test from overflowing: with 100 bytes, offset 90 and size 20, 20 >
        // 10 skips this entry and the next is tried.
        if (offset < 0 || size <= 0 || offset > data.size() || size > data.size() - offset)
            continue;
        QImage image = png_entry(data, offset, size);
        if (!image.isNull()) images.push_back(std::move(image));
    }
    return images;
}

QIcon icon_from_ico_file(const std::filesystem::path& path) {
    return icon_from_images(images_from_ico_file(path));
}

WindowIconJob::WindowIconJob()
    : thread_(QThread::create([this] {
          bool handed = false;
          const auto hand = [&](std::vector<QImage> images) {
              images_.set_value(std::move(images));
              handed = true;
          };
          try {
              const auto path =
                  ensure_icon_file([&](const std::vector<QImage>& drawn) { hand(drawn); });
              if (!handed) hand(images_from_ico_file(path));
          } catch (...) {
              // No window icon then, or none written; the start goes on.
          }
          // The promise must be fulfilled even after a failure, or take() would wait forever;
          // `handed` prevents a second set_value, which would throw.
          if (!handed) hand({});
      })) {
    thread_->start();
}

WindowIconJob::~WindowIconJob() {
    thread_->wait();
}

QIcon WindowIconJob::take() {
    // A future can be fetched from a promise only once, so a second call must stop here.
    if (taken_) return {};
    taken_ = true;
    return icon_from_images(images_.get_future().get());
}

}  // namespace zantrel
