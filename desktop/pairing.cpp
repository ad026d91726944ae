#include "desktop/pairing.hpp"

#include <optional>

#include <qrcodegen.hpp>

namespace zantrel {

std::string pairing_link(std::string_view address, std::uint16_t port, std::string_view token) {
    std::string link = "http://";
    link += address;
    link += ':';
    link += std::to_string(port);
    link += "/?token=";
    link += token;
    return link;
}

QImage qr_code_image(const std::string& text) {
    // The lowest error-correction level gives the largest modules; the encoder raises it
    // by itself when that fits in the same symbol size.
    std::optional<qrcodegen::QrCode> encoded;
    try {
        encoded = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::LOW);
    } catch (const qrcodegen::data_too_long&) {
        // A hand-edited token too long for any symbol: the link is still shown as text.
        return {};
    }
    const auto& code = *encoded;
    const int side = code.getSize() + 2 * QR_BORDER;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code.getSize(); ++y) {
        uchar* row = image.scanLine(y + QR_BORDER);
        for (int x = 0; x < code.getSize(); ++x) {
            if (code.getModule(x, y)) row[x + QR_BORDER] = 0;
        }
    }
    return image.scaled(QR_SIZE, QR_SIZE, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace zantrel
