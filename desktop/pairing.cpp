#include "desktop/pairing.hpp"

#include <algorithm>
#include <cmath>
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

QImage qr_code_image(const std::string& text, qreal device_ratio) {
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
    const int modules = code.getSize() + 2 * QR_BORDER;
    const int side = std::max(1, static_cast<int>(std::lround(QR_SIZE * device_ratio)));
    const int module_side = std::max(1, side / modules);
    const int offset = std::max(0, (side - modules * module_side) / 2) + QR_BORDER * module_side;
    QImage image(std::max(side, modules * module_side), std::max(side, modules * module_side),
                 QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code.getSize(); ++y) {
        for (int row = 0; row < module_side; ++row) {
            uchar* line = image.scanLine(offset + y * module_side + row);
            for (int x = 0; x < code.getSize(); ++x) {
                if (code.getModule(x, y))
                    std::fill_n(line + offset + x * module_side, module_side, uchar(0));
            }
        }
    }
    image.setDevicePixelRatio(device_ratio);
    return image;
}

}  // namespace zantrel
