// zantrel-icon-image: writes the application's logo at one size to one file.
//
//   zantrel-icon-image SIZE FILE
//   zantrel-icon-image ico FILE
//
// The format follows FILE's extension (.png for the icon theme; .jpg gives a real photo
// for upload checks). The build uses it to fill the hicolor icon theme from the same
// drawing the program shows, so the installed icons never drift from it. The second form
// writes the Windows icon file with every size, exactly as the program writes its own
// app.ico; packaging/windows/app.ico, built into zantrel.exe, is made by it.

#include <QImage>
#include <QPainter>
#include <QString>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "imaging/app_icon.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: zantrel-icon-image SIZE FILE | zantrel-icon-image ico FILE\n", stderr);
        return 2;
    }
    const std::string_view size_text(argv[1]);
    if (size_text == "ico") {
        const std::string bytes = zantrel::icon_file_bytes();
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "zantrel-icon-image: could not write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    int size = 0;
    const auto [end, ec] =
        std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    if (ec != std::errc() || end != size_text.data() + size_text.size() || size < 1 ||
        size > 1024) {
        std::fputs("zantrel-icon-image: SIZE must be a whole number from 1 to 1024\n", stderr);
        return 2;
    }
    QImage image = zantrel::app_icon(size);
    const QString file = QString::fromLocal8Bit(argv[2]);
    // Formats without transparency get the logo on white rather than on black.
    if (!file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    if (!image.save(file)) {
        std::fprintf(stderr, "zantrel-icon-image: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
