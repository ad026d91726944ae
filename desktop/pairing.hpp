#pragma once

#include <QImage>
#include <string>
#include <string_view>

namespace zantrel {

// Side of the QR code image in the window, in pixels.
inline constexpr int QR_SIZE = 216;
// Quiet zone around the symbol, in modules, as the QR standard asks for.
inline constexpr int QR_BORDER = 4;

// "http://" + address + ":" + port + "/?token=" + token, with no escaping.
std::string pairing_link(std::string_view address, std::uint16_t port, std::string_view token);

// One QR Code symbol holding `text` exactly, black modules on white with its quiet zone, as
// an image of QR_SIZE × QR_SIZE pixels at `device_ratio` device pixels per pixel. Every
// module is the same whole number of device pixels, so that the symbol stays sharp at any
// scale of the screen; what the modules leave of the square is white around the quiet zone.
// A null image when the text is too long for any symbol.
QImage qr_code_image(const std::string& text, qreal device_ratio = 1.0);

}  // namespace zantrel
