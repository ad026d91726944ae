#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QLibrary>

#include "receiver/image_check/image_check.hpp"

namespace zantrel {

namespace {

// The plugin's file name without prefix or suffix, and the entry point it exports.
constexpr const char* PLUGIN_NAME = "zantrel_heif";
constexpr const char* CHECK_SYMBOL = "zantrel_heif_check";

QString to_qstring(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.generic_u16string());
}

// Whether Qt's image reader now has a reader for HEIF. Only the plugin that names the format
// is asked: listing the supported formats would load every image-format plugin with its
// libraries (WebP, TIFF, MNG and more), a large part of the start-up's work.
bool qt_reads_heif() {
    QBuffer empty;
    if (!empty.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&empty, "heif");
    reader.setAutoDetectImageFormat(false);
    // A reader exists when the empty data is only refused, not the format.
    return reader.canRead() || reader.error() != QImageReader::UnsupportedFormatError;
}

}  // namespace

std::filesystem::path default_plugin_root() {
    if (QCoreApplication::instance() == nullptr) return {};
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()) /
           "plugins";
}

void add_plugin_root(const std::filesystem::path& plugin_root) {
    if (plugin_root.empty() || !QDir(to_qstring(plugin_root / "imageformats")).exists()) return;
    // Qt returns at once, without re-reading anything, for a folder it already has.
    QCoreApplication::addLibraryPath(to_qstring(plugin_root));
}

HeifChecker load_heif_plugin(const std::filesystem::path& plugin_root) {
    if (plugin_root.empty()) return nullptr;
    const QDir formats_dir(to_qstring(plugin_root / "imageformats"));
    if (!formats_dir.exists()) return nullptr;
    add_plugin_root(plugin_root);
    if (!qt_reads_heif()) return nullptr;
    // The same module Qt just loaded; resolving loads nothing new. It stays loaded for the
    // rest of the run (a QLibrary going out of scope doesn't unload).
    QLibrary plugin(formats_dir.filePath(QString::fromLatin1(PLUGIN_NAME)));
    return reinterpret_cast<HeifChecker>(plugin.resolve(CHECK_SYMBOL));
}

}  // namespace zantrel
