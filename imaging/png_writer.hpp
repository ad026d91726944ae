#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QImage>
#include <QImageIOHandler>

#include "imaging/band_deflate.hpp"

namespace zantrel {

// Takes the PNG's bytes in order as they are made.
using PngSink = std::function<void(std::string_view)>;

struct PngOptions {
    DeflateLibrary library = deflate_libraries().front();
    // Threads that compress bands; 0 for one per core.
    unsigned threads = 0;
};

// Writes the image as an 8-bit RGB PNG without alpha, for the clipboard. `turn` is applied
// on the way, as Qt applies an EXIF orientation, so a sideways photo needs no turned copy.
// Rows carry the Up filter and are compressed in bands of about 1 MiB on all cores, each
// band one IDAT chunk, joined into one zlib stream; the sink gets each band as soon as it
// and those before it are done, so at most a few bands wait in memory. A sink that throws
// stops the writing; the exception reaches the caller.
void write_png_rgb(const QImage& image, QImageIOHandler::Transformations turn, const PngSink& sink,
                   const PngOptions& options = {});

// The same PNG in one string.
std::string png_rgb(const QImage& image,
                    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone,
                    const PngOptions& options = {});

}  // namespace zantrel
