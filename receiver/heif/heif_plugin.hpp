#pragma once

#include <QImageIOPlugin>

namespace zantrel {

// Makes HEIF/HEIC photos readable through QImageReader everywhere in the process.
class HeifPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "heif.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override;
};

}  // namespace zantrel
