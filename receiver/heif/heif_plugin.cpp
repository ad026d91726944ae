/*
 * Offers the HEIF handler to Qt's image readers, by format name or, when no name is given, by the
 * brands at the device's position.
 */
#include "receiver/heif/heif_plugin.hpp"

#include "receiver/heif/heif_handler.hpp"

namespace zantrel {

QImageIOPlugin::Capabilities HeifPlugin::capabilities(QIODevice* device,
                                                      const QByteArray& format) const {
    if (format == "heif" || format == "heic") return CanRead;
    // Another format name is refused without looking at the data.
    if (!format.isEmpty() || device == nullptr || !device->isReadable()) return {};
    return HeifHandler::can_read(device) ? Capabilities(CanRead) : Capabilities();
}

QImageIOHandler* HeifPlugin::create(QIODevice* device, const QByteArray& format) const {
    auto* handler = new HeifHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("heif") : format);
    return handler;
}

}  // namespace zantrel
