#pragma once

#include <QByteArray>
#include <QImageIOHandler>
#include <memory>

struct heif_context;
struct heif_image_handle;

namespace zantrel {

// Reads the primary image of a HEIF file. The size comes from the container alone; read()
// decodes with libheif, which applies the container's rotation and mirroring as the format
// requires, and tags the image with its colour space. EXIF orientation is left to the caller.
class HeifHandler : public QImageIOHandler {
public:
    HeifHandler();
    ~HeifHandler() override;

    bool canRead() const override;
    bool read(QImage* image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;

    // A HEIF brand in the 'ftyp' box at the device's position; the device isn't moved.
    static bool can_read(QIODevice* device);

private:
    // Parses the container once; false when libheif refuses it or it has no primary image.
    bool open() const;

    mutable QByteArray data_;
    mutable std::unique_ptr<heif_context, void (*)(heif_context*)> context_;
    mutable std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> primary_;
    mutable bool tried_ = false;
};

}  // namespace zantrel
